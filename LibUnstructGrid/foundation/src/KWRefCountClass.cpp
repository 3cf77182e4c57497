#include "KWRefCountClass.h"

KWRefCountClass::~KWRefCountClass() = default;

KWint KWRefCountClass::Release()
{
    if (--m_refCount != 0) {
        return m_refCount;
    }
    delete this;
    return 0;
}
