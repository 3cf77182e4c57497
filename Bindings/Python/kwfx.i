// The _kwfx extension module: flat functions over the public qen::kwfx
// interface. SWIG's generated kwfx.py serves as the proxy module.
%module kwfx

%{
#include "qen/Color3f.h"
#include "qen/Color4f.h"
#include "qen/Image.h"
#include "qen/Mat4d.h"
#include "qen/PropertySet.h"
#include "qen/SymmetricTensor.h"
#include "qen/Variant.h"
#include "qen/Vec2d.h"
#include "qen/Vec2f.h"
#include "qen/Vec3d.h"
#include "qen/Vec3f.h"
#include "qen/kwfx/Case.h"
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

%include "common.i"
%include "str.i"
// Core types: declarations only; the core binding module wraps them. The
// proxy classes do not derive from its classes, so kwfx.py stays importable
// without it (handles still convert to their bases through the type table).
%import "core_types.i"
%warnfilter(401) qen::kwfx::Case;
%warnfilter(401) qen::kwfx::File;
%warnfilter(401) qen::kwfx::Block;
%warnfilter(401) qen::kwfx::Database;
%nodefaultctor qen::kwfx::Block;

#define QEN_KWFX_EXPORT
#define QEN_KWFX_INTERNAL

// The container and iterator functions carry no signature, except their
// destructors.
%feature("autodoc", "1") swig::SwigPyIterator::~SwigPyIterator;
%feature("autodoc", "1") std::vector::~vector;
%feature("autodoc", "1") std::map::~map;
%include "containers.i"
// Everything from here on documents its calling form.
%feature("autodoc", "1");

// The snapshot and texture images a case reads are new images the caller
// owns: the handle owns them, with one reference added as for a
// constructed object, so dropping it frees the image.
%newobject qen::kwfx::Case::snapshot;
%newobject qen::kwfx::Case::image;
// Fetched blocks are owned by their handles, typed as the block base.
%newobject qen::kwfx::Database::blockByIndex;
%newobject qen::kwfx::Database::blockById;

// A handle an accessor lends out is borrowed: it adds no reference to its
// object. Its proxy object keeps the owner's object alive (the file from its
// databases, cases and settings, the case from its properties, the set block
// from its item groups, the settings from their string members), whatever
// becomes of the owner's handle, so that dropping or replacing that handle
// does not free what a kept handle still uses (common.i).
%qen_kept_with_owner(qen::kwfx::Database *, qen::kwfx::Case const *, qen::kwfx::FileSettings const &,
                     qen::PropertySetCollection *, qen::kwfx::SetItemGroup *, qen::kwfx::SetItemGroup const *)

// File, its settings, the case, the block base, the database and the
// component are declared here in the order of
// the module's method table; the compiler checks every call against the
// real headers. The library's own access functions stay out.
namespace qen {
namespace kwfx {

%qen_kept_with_owner(qen::Str *)
struct FileSettings {
    FileSettings();
    bool binary;
    int compressionLevel;
    Str vendorName;
    Str applicationName;
    Str password;
};
%typemap(out) qen::Str *;
%typemap(ret) qen::Str *;

class Database;
class File;

// Only the constructor for a new case: those of an opened file come from
// the file.
class Case : public RefCountedObject {
public:
    Case(File* file, const Str& name, int caseId, int databaseId);
    ~Case();
    int id() const;
    int databaseId() const;
    Str name() const;
    void setName(const Str& name);
    Str description() const;
    void setDescription(const Str& descriptionHtml);
    const Image* snapshot() const;
    void setSnapshot(Image* image);
    size_t imageCount() const;
    Str imageName(size_t imageIndex) const;
    const Image* image(size_t imageIndex) const;
    bool addImage(const Str& imageName, Image* image);
    PropertySetCollection* properties() const;
    bool setProperties(PropertySetCollection* propertySetCollection);
    bool derivedResultsDisabled() const;
    void setDerivedResultsDisabled(bool disable);
};

// open and openForAppend take the password of an encrypted archive as a
// further argument. Their dispatchers choose the form by the number of
// arguments alone and each form converts its arguments itself, so a call
// with the file name only behaves as before the password form was added: a
// bytes name is taken, and a wrong argument gets its own argument error.
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER, noblock=1) qen::kwfx::File *self {
    $1 = $input != 0;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING, noblock=1) const qen::Str & filename, const qen::Str & password {
    $1 = $input != 0;
}

class File : public RefCountedObject {
public:
    File();
    ~File();
    %feature("autodoc", "open(Str filename) -> bool") open(const Str&);
    bool open(const Str& filename);
    bool open(const Str& filename, const Str& password);
    bool create(const Str& filename, const FileSettings& fileSettings);
    %feature("autodoc", "openForAppend(Str filename) -> bool") openForAppend(const Str&);
    bool openForAppend(const Str& filename);
    bool openForAppend(const Str& filename, const Str& password);
    bool close();
    size_t userTextFileCount() const;
    Str userTextFileName(size_t textFileIndex) const;
    Str userTextFileContent(size_t textFileIndex) const;
    bool addUserTextFile(const Str& filename, const Str& content);
    size_t databaseCount() const;
    int unusedDatabaseId() const;
    Database* database(size_t databaseIndex);
    size_t fileCaseCount() const;
    int unusedFileCaseId() const;
    const Case* fileCase(size_t caseIndex) const;
    const FileSettings& settings() const;
    static bool isKWFxFile(const Str& filename);
};

%typemap(typecheck) qen::kwfx::File *self, const qen::Str & filename, const qen::Str & password;

class Block : public RefCountedObject {
public:
    enum BlockType {
        NODES = 0,
        ELEMENTS = 1,
        GEOMETRY = 2,
        GEOMETRYINFO = 3,
        RESULT = 4,
        RESULTVALUES = 5,
        TRANSFORMATIONRESULT = 6,
        TRANSFORMATIONRESULTVALUES = 7,
        STATEINFO = 8,
        SET = 9,
        ILLEGAL = 10
    };
    ~Block();
    int blockId() const;
    BlockType blockType() const;
    virtual bool checkValidity() const;
};

// The constructor's dispatcher takes a str or a Str for the name and the
// description, never bytes (its overload error lists the forms); each form
// still converts bytes when called by the ones that pass.
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING, noblock=1) const qen::Str & databaseName,
                                                                const qen::Str & description {
    $1 = (PyUnicode_Check($input) || strcmp(Py_TYPE($input)->tp_name, "Str") == 0) ? 1 : 0;
}

// Only the constructor for a new database: those of an opened file come
// from the file.
class Database : public RefCountedObject {
public:
    enum SimulationType {
        SIMULATION_TYPE_STRUCTURAL = 0,
        SIMULATION_TYPE_THERMAL = 1,
        SIMULATION_TYPE_ELECTRIC = 2,
        SIMULATION_TYPE_MAGNETIC = 3,
        SIMULATION_TYPE_FLUID = 4,
        SIMULATION_TYPE_ACOUSTIC = 5,
        SIMULATION_TYPE_DIFFUSION = 6,
        SIMULATION_TYPE_OTHER = 7
    };
    enum SolutionType {
        SOLUTION_TYPE_STATIC = 0,
        SOLUTION_TYPE_STEADY_STATE = 1,
        SOLUTION_TYPE_VIBRATION = 2,
        SOLUTION_TYPE_BUCKLING = 3,
        SOLUTION_TYPE_TRANSIENT = 4,
        SOLUTION_TYPE_SUPERELEMENT = 5,
        SOLUTION_TYPE_FREQRESPONSE = 6,
        SOLUTION_TYPE_COMPLEXEIGEN = 7,
        SOLUTION_TYPE_QUASISTATIC = 8,
        SOLUTION_TYPE_OUTPUT = 9,
        SOLUTION_TYPE_SINGULAR = 10,
        SOLUTION_TYPE_OTHER = 11
    };
    // The defaults as overloads of their own, each documented and listed in
    // the overload error; the library supplies the default values.
    Database(File* file, const Str& databaseName, int databaseId, SimulationType simulationType,
             SolutionType solutionType, const Str& description);
    Database(File* file, const Str& databaseName, int databaseId, SimulationType simulationType,
             SolutionType solutionType);
    Database(File* file, const Str& databaseName, int databaseId, SimulationType simulationType);
    Database(File* file, const Str& databaseName, int databaseId);
    ~Database();
    int id() const;
    Str name() const;
    bool writeBlock(const Block* block);
    size_t blockCount(Block::BlockType blockType) const;
    %extend {
        // A fetched block is handed over: the one reference of the library's
        // smart pointer becomes the one the owning handle adds.
        Block* blockByIndex(Block::BlockType blockType, size_t blockIndex) {
            qen::kwfx::Block* block = $self->blockByIndex(blockType, blockIndex).detach();
            if (block) block->setRefCountZero();
            return block;
        }
        Block* blockById(Block::BlockType blockType, int blockId) {
            qen::kwfx::Block* block = $self->blockById(blockType, blockId).detach();
            if (block) block->setRefCountZero();
            return block;
        }
    }
};

%typemap(typecheck) const qen::Str & databaseName, const qen::Str & description;

}
}

// Classes whose objects come from the library only.
%nodefaultctor qen::kwfx::KWFxComponent;

// The block classes, in the order of the module's method table.
%include "blocks_model.i"
%include "blocks_result.i"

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
