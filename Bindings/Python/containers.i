// Python container classes for the vectors and maps the interface passes.
// SWIG's standard wrappers give the sequence and mapping protocols; the
// binding adds element-wise equality and, for the vectors of core value
// types, appending a whole vector.

%include "iterators.i"
%include <std_vector.i>
%include <std_map.i>

%{
#include <map>
#include <vector>
%}

%define QEN_CONTAINER_EQ(T)
%extend std::vector< T > {
    bool __eq__(const std::vector< T >& other) const { return *$self == other; }
}
%enddef

// append(x) adds one element, append(vector) all of the vector's elements.
%define QEN_CONTAINER_EQ_APPEND(T)
QEN_CONTAINER_EQ(T)
%extend std::vector< T > {
    void append(const std::vector< T >& other) {
        if (&other == $self) {
            // A vector appended to itself: insert() may not read from the
            // vector it grows.
            const std::vector< T > copy(other);
            $self->insert($self->end(), copy.begin(), copy.end());
        } else {
            $self->insert($self->end(), other.begin(), other.end());
        }
    }
}
%enddef

QEN_CONTAINER_EQ(int)
QEN_CONTAINER_EQ(unsigned int)
QEN_CONTAINER_EQ(unsigned char)
QEN_CONTAINER_EQ(std::vector< unsigned int >)
QEN_CONTAINER_EQ(double)
QEN_CONTAINER_EQ(float)
QEN_CONTAINER_EQ(bool)
QEN_CONTAINER_EQ(qen::Str)
QEN_CONTAINER_EQ_APPEND(qen::Vec3d)
QEN_CONTAINER_EQ_APPEND(qen::Vec2f)
QEN_CONTAINER_EQ_APPEND(qen::Vec3f)
QEN_CONTAINER_EQ_APPEND(qen::SymmetricTensor)
QEN_CONTAINER_EQ_APPEND(qen::Mat4d)
QEN_CONTAINER_EQ_APPEND(qen::Color3f)
QEN_CONTAINER_EQ_APPEND(qen::Color4f)
QEN_CONTAINER_EQ_APPEND(qen::Variant)

%template(StrStrMap) std::map< qen::Str, qen::Str >;
%template(IntArr) std::vector< int >;
%template(UIntArr) std::vector< unsigned int >;
%template(SizeTArr) std::vector< size_t >;
%template(UCharArr) std::vector< unsigned char >;
%template(ArrUIntArr) std::vector< std::vector< unsigned int > >;
%template(DoubleArr) std::vector< double >;
%template(FloatArr) std::vector< float >;
%template(ArrDoubleArr) std::vector< std::vector< double > >;
%template(BoolArr) std::vector< bool >;
%template(StrArr) std::vector< qen::Str >;
%template(IntDoubleArrMap) std::map< int, std::vector< double > >;
%template(Vec2dArr) std::vector< qen::Vec2d >;
%template(Vec3dArr) std::vector< qen::Vec3d >;
%template(Vec2fArr) std::vector< qen::Vec2f >;
%template(Vec3fArr) std::vector< qen::Vec3f >;
%template(SymmetricTensorArr) std::vector< qen::SymmetricTensor >;
%template(Mat4dArr) std::vector< qen::Mat4d >;
%template(Color3fArr) std::vector< qen::Color3f >;
%template(Color4fArr) std::vector< qen::Color4f >;
%template(VariantArr) std::vector< qen::Variant >;
%include "image_containers.i"
