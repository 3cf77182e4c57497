// The core library types that the binding modules share through SWIG's
// type table. _kwfx imports these declarations; the core module qencore wraps them.

%{
#include "qen/Color3f.h"
#include "qen/Color4f.h"
#include "qen/CoreComponent.h"
#include "qen/Image.h"
#include "qen/LogDestination.h"
#include "qen/LogManager.h"
#include "qen/Mat4d.h"
#include "qen/PropertySet.h"
#include "qen/RefCountedObject.h"
#include "qen/Str.h"
#include "qen/SymmetricTensor.h"
#include "qen/Variant.h"
#include "qen/Vec2d.h"
#include "qen/Vec2f.h"
#include "qen/Vec3d.h"
#include "qen/Vec3f.h"
%}

namespace qen {

%nodefaultctor RefCountedObject;
class RefCountedObject {
public:
    virtual ~RefCountedObject();
    int addRef() const;
    int release() const;
    int refCount() const;
};

class Str {
public:
    Str();
    Str(const Str& other);
    ~Str();
    bool isEmpty() const;
    size_t size() const;
};

%nodefaultctor Instance;
class Instance : public RefCountedObject {
public:
    static int version();
};

class Vec2d {
public:
    Vec2d();
    Vec2d(double x, double y);
    double x() const;
    double y() const;
};

class Vec3d {
public:
    Vec3d();
    Vec3d(double x, double y, double z);
    double x() const;
    double y() const;
    double z() const;
};

class Vec2f {
public:
    Vec2f();
    Vec2f(float x, float y);
    float x() const;
    float y() const;
};

class Vec3f {
public:
    Vec3f();
    Vec3f(float x, float y, float z);
    float x() const;
    float y() const;
    float z() const;
};

class Mat4d {
public:
    Mat4d();
    double rowCol(int row, int column) const;
    void setRowCol(int row, int column, double value);
};

class Color3f {
public:
    Color3f();
    Color3f(float r, float g, float b);
    float r() const;
    float g() const;
    float b() const;
};

class Color4f {
public:
    Color4f();
    Color4f(float r, float g, float b, float a);
    float r() const;
    float g() const;
    float b() const;
    float a() const;
};

class SymmetricTensor {
public:
    SymmetricTensor();
    SymmetricTensor(double xx, double yy, double zz, double xy, double yz, double zx);
    double xx() const;
    double yy() const;
    double zz() const;
    double xy() const;
    double yz() const;
    double zx() const;
};

%nodefaultctor SharedMemorySymmetricTensor;
class SharedMemorySymmetricTensor : public SymmetricTensor {
};

class Variant {
public:
    Variant();
    Variant(int value);
    int getInt() const;
};

class Image : public RefCountedObject {
public:
    Image();
    unsigned int width() const;
    unsigned int height() const;
};

class PropertySet : public RefCountedObject {
public:
    PropertySet(const Str& classType);
    void setValue(const Str& key, Variant value);
};

class PropertySetCollection : public RefCountedObject {
public:
    PropertySetCollection();
    size_t count() const;
    void addPropertySet(PropertySet* propertySet);
};

// Types no flat function of _kwfx takes: they are in its type table as ends
// of conversions only, each converting straight to RefCountedObject.
%nodefaultctor ImageResources;
class ImageResources : public RefCountedObject {
};
%nodefaultctor LogManager;
class LogManager : public RefCountedObject {
};
%nodefaultctor LogDestination;
class LogDestination : public RefCountedObject {
};
%nodefaultctor LogDestinationConsole;
class LogDestinationConsole : public RefCountedObject {
};
%nodefaultctor LogDestinationFile;
class LogDestinationFile : public RefCountedObject {
};

}
