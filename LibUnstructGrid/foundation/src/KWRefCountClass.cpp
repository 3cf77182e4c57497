#include "KWRefCountClass.h"

KWRefCountClass::~KWRefCountClass() = default;

KWint KWRefCountClass::Release()
{
    // The count comes from the decrement itself: once it is done, another
    // holder's release may already have deleted this object.
    const KWint count = --m_refCount;
    if (count != 0) {
        return count;
    }
    delete this;
    return 0;
}
