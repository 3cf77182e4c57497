/*
 * Provides exact comparison, identity filling and linear search for an array of matrices; no
 * tolerance applies, so a matrix holding NaN is never found.
 */
#include "KWMatrix4Array.h"

bool KWMatrix4Array::operator==(const KWMatrix4Array& other) const
{
    return EqualValues(other, [](const KWMatrix4& a, const KWMatrix4& b) { return a == b; });
}

void KWMatrix4Array::SetAllIdentity()
{
    if (m_iCapacity < 1)
        return;
    KWMatrix4 identity;
    identity.SetIdentity();
    SetAll(identity);
}

int KWMatrix4Array::Find(const KWMatrix4& m) const
{
    if (!m_pData)
        return -1;
    for (int i = 0; i < m_iCount; ++i) {
        if (m_pData[i] == m)
            return i;
    }
    return -1;
}
