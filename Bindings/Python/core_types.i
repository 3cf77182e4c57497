// The core library types that the binding modules share through SWIG's
// type table. _kwfx imports these declarations; the core test module wraps them.

%{
#include "qen/CoreComponent.h"
#include "qen/RefCountedObject.h"
#include "qen/Str.h"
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

}
