// The _kwfx extension module: flat functions over the public qen::kwfx
// interface. SWIG's generated kwfx.py serves as the proxy module.
%module kwfx

%{
#include "qen/kwfx/File.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/SetBlock.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "qen/kwfx/KWFxComponent.h"
%}

%feature("autodoc", "1");

%include "common.i"
%include "str.i"
// Core types: declarations only; the core binding module wraps them. The
// proxy classes do not derive from its classes, so kwfx.py stays importable
// without it (handles still convert to their bases through the type table).
%import "core_types.i"
%warnfilter(401) qen::kwfx::File;
%warnfilter(401) qen::kwfx::Block;
%warnfilter(401) qen::kwfx::Database;

#define QEN_KWFX_EXPORT
#define QEN_KWFX_INTERNAL

%include "containers.i"

// File, its settings and the component are declared here in the order of
// the module's method table; the compiler checks every call against the
// real headers. The C++-only overloads of open and openForAppend with a
// password, and the library's own access functions, stay out.
namespace qen {
namespace kwfx {

struct FileSettings {
    FileSettings();
    bool binary;
    int compressionLevel;
    Str vendorName;
    Str applicationName;
    Str password;
};

class File : public RefCountedObject {
public:
    File();
    ~File();
    bool open(const Str& filename);
    bool create(const Str& filename, const FileSettings& fileSettings);
    bool openForAppend(const Str& filename);
    bool close();
    const FileSettings& settings() const;
    static bool isKWFxFile(const Str& filename);
};

}
}

// The library's own entry points stay out of the module.
%ignore qen::kwfx::Database::internal_private;
%ignore qen::kwfx::Database::internal_parse;
%ignore qen::kwfx::StateInfoBlock::StateInfoBlock(KWFxStateInfoBlock*, int);
%ignore qen::kwfx::NodeBlock::NodeBlock(KWFxNodeBlock*, int);
%ignore internal_kwfxBlock;
// Database and block members join the module with their wrappers of their own;
// until then the classes offer their constants, deletion and registration.
%rename("$ignore", %$isfunction, %$not %$isdestructor, regextarget=1, fullname=1) "^qen::kwfx::(Block|Database|StateInfoBlock|ElementBlock|ResultBlock|ResultValuesBlock|SetBlock)::.*";
%rename("$ignore", %$isconstructor, regextarget=1, fullname=1) "^qen::kwfx::(Block|Database|StateInfoBlock|ElementBlock|ResultBlock|ResultValuesBlock|SetBlock)::.*";

// Classes whose objects come from the library only.
%nodefaultctor qen::kwfx::Block;
%nodefaultctor qen::kwfx::Database;
%nodefaultctor qen::kwfx::ElementBlock;
%nodefaultctor qen::kwfx::ResultBlock;
%nodefaultctor qen::kwfx::ResultValuesBlock;
%nodefaultctor qen::kwfx::SetBlock;
%nodefaultctor qen::kwfx::StateInfoBlock;
%nodefaultctor qen::kwfx::KWFxComponent;

%include "qen/kwfx/Block.h"
%include "qen/kwfx/Database.h"
%include "qen/kwfx/ElementBlock.h"
// Element types are plain ints on the Python side, in and out: they are
// values, not handles (SWIG gives their int conversions).
%fragment(SWIG_Traits_frag(qen::kwfx::ElementBlock::ElementType), "header", fragment="StdTraits") {
namespace swig {
template <> struct traits< qen::kwfx::ElementBlock::ElementType > {
    typedef value_category category;
    static const char* type_name() { return "qen::kwfx::ElementBlock::ElementType"; }
};
}
}
%template(ElementTypeArr) std::vector< qen::kwfx::ElementBlock::ElementType >;
%include "qen/kwfx/ResultBlock.h"
%include "qen/kwfx/ResultValuesBlock.h"
%include "qen/kwfx/SetBlock.h"
%include "qen/kwfx/StateInfoBlock.h"

namespace qen {
namespace kwfx {

class KWFxComponent {
public:
    static bool isInitialized();
    static bool initialize(Instance* instance);
    static unsigned int version();
    static Str versionString();
};

}
}
