// Python container classes for the vectors and maps the interface passes.
// SWIG's standard wrappers give the sequence and mapping protocols; the
// binding adds element-wise equality.

%include <std_vector.i>
%include <std_map.i>

%define QEN_CONTAINER_EQ(T)
%extend std::vector< T > {
    bool __eq__(const std::vector< T >& other) const { return *$self == other; }
}
%enddef

QEN_CONTAINER_EQ(int)
QEN_CONTAINER_EQ(unsigned int)
QEN_CONTAINER_EQ(unsigned char)
QEN_CONTAINER_EQ(std::vector< unsigned int >)
QEN_CONTAINER_EQ(double)
QEN_CONTAINER_EQ(float)
QEN_CONTAINER_EQ(bool)

%template(IntArr) std::vector< int >;
%template(UIntArr) std::vector< unsigned int >;
%template(SizeTArr) std::vector< size_t >;
%template(UCharArr) std::vector< unsigned char >;
%template(ArrUIntArr) std::vector< std::vector< unsigned int > >;
%template(DoubleArr) std::vector< double >;
%template(FloatArr) std::vector< float >;
%template(ArrDoubleArr) std::vector< std::vector< double > >;
%template(BoolArr) std::vector< bool >;
%template(IntDoubleArrMap) std::map< int, std::vector< double > >;
