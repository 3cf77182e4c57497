/*
 * Compares byte arrays and sets, clears or gathers bit masks over a range of elements, where a
 * negative n means from start to the end of the array.
 */
#include "KWUbyteArray.h"

#include <cstring>

bool KWUbyteArray::operator==(const KWUbyteArray& other) const
{
    if (m_iCount != other.m_iCount)
        return false;
    return m_iCount == 0 || std::memcmp(m_pData, other.m_pData, static_cast<size_t>(m_iCount)) == 0;
}

// The range must lie inside the array, as neither start nor n is checked against the count.
void KWUbyteArray::SetBits(KWubyte mask, int start, int n)
{
    if (n < 0)
        n = m_iCount - start;
    for (int i = start; i < start + n; ++i)
        m_pData[i] = static_cast<KWubyte>(m_pData[i] | mask);
}

void KWUbyteArray::ClearBits(KWubyte mask, int start, int n)
{
    if (n < 0)
        n = m_iCount - start;
    const KWubyte keep = static_cast<KWubyte>(~mask);
    for (int i = start; i < start + n; ++i)
        m_pData[i] = static_cast<KWubyte>(m_pData[i] & keep);
}

KWubyte KWUbyteArray::GetBits(int start, int n) const
{
    if (m_iCount == 0)
        return 0;
    if (n < 0)
        n = m_iCount - start;
    // ORs the range together, so 0x01 and 0x04 give 0x05: a set bit means that at least one
    // element has it.
    KWubyte bits = 0;
    for (int i = start; i < start + n; ++i)
        bits = static_cast<KWubyte>(bits | m_pData[i]);
    return bits;
}

void KWUbyteArray::GrowCount(int n, const KWubyte* source, bool keep)
{
    if (!source || keep)
        return;
    if (n > m_iCapacity)
        Realloc(n, m_iGrowBy, false);
    // The count only rises here; a smaller n leaves it unchanged.
    if (m_iCount < n)
        m_iCount = n;
}
