/*
 * Finds values by binary search through a permutation that lists positions in sorted order,
 * leaving the values themselves where they are. One class is an array that carries its own
 * permutation and drops it whenever its storage is reallocated or freed; the other keeps a
 * permutation for an array or raw buffer it merely refers to. Both build it on the first search if
 * needed and then reuse it without checking the values, so after values change it has to be built
 * again.
 */
#include "KWIntIndexArray.h"

#include "KWIntValueIndex.h"
#include "KWSorter.h"

#include <algorithm>

namespace {

// Position in values of an element equal to value through the permutation
// perm of n entries, else -1.
int FindThrough(const int* values, const int* perm, int n, int value)
{
    // The search yields a place in perm, not in values: for values {30, 10, 20} and perm {1, 2,
    // 0}, looking up 20 gives p = 1 and the result 2.
    const int p = KWBinarySearchIndexed(values, perm, value, 0, n - 1, nullptr);
    return p < 0 ? -1 : perm[p];
}

} // namespace

// ---------------------------------------------------------------------------
// KWIntIndexArray

KWIntIndexArray::KWIntIndexArray(const KWIntIndexArray& source)
    : KWIntArray(source), m_pIndex(nullptr), m_iIndexCount(0)
{
    CopyIndexFrom(source);
}

KWIntIndexArray& KWIntIndexArray::operator=(const KWIntIndexArray& source)
{
    // Without this test a self-assignment would drop the index before copying it.
    if (&source != this) {
        KWIntArray::operator=(source);
        CopyIndexFrom(source);
    }
    return *this;
}

KWIntIndexArray::~KWIntIndexArray()
{
    DropIndex();
}

void KWIntIndexArray::Alloc(int n, int growBy, bool setCount)
{
    DropIndex();
    KWIntArray::Alloc(n, growBy, setCount);
}

void KWIntIndexArray::Realloc(int n, int growBy, bool setCount)
{
    DropIndex();
    KWIntArray::Realloc(n, growBy, setCount);
}

void KWIntIndexArray::Free()
{
    DropIndex();
    KWIntArray::Free();
}

bool KWIntIndexArray::BuildIndex()
{
    DropIndex();
    if (m_iCount == 0)
        return false;
    // This object owns the returned array and releases it in DropIndex.
    m_pIndex = GetSortedIndices(true);
    m_iIndexCount = m_iCount;
    return true;
}

int KWIntIndexArray::FindIndexed(int value)
{
    if (!m_pIndex && m_iCount > 0)
        BuildIndex();
    return FindIndexedIfBuilt(value);
}

int KWIntIndexArray::FindIndexedIfBuilt(int value) const
{
    if (!m_pIndex)
        return -1;
    // A stale index may be shorter than the values now held.
    return FindThrough(m_pData, m_pIndex, std::min(m_iCount, m_iIndexCount), value);
}

void KWIntIndexArray::DropIndex()
{
    delete[] m_pIndex;
    m_pIndex = nullptr;
    m_iIndexCount = 0;
}

void KWIntIndexArray::CopyIndexFrom(const KWIntIndexArray& source)
{
    DropIndex();
    if (!source.m_pIndex)
        return;
    // The copied length is that of the source's index, not its value count, so a stale index stays
    // bounded in the copy as well.
    m_pIndex = new int[source.m_iIndexCount];
    std::copy(source.m_pIndex, source.m_pIndex + source.m_iIndexCount, m_pIndex);
    m_iIndexCount = source.m_iIndexCount;
}

// ---------------------------------------------------------------------------
// KWIntValueIndex

KWIntValueIndex::KWIntValueIndex(const KWIntArray* array)
    : m_pArray(array), m_pPermutation(nullptr), m_pWrapper(nullptr), m_iPermutationCount(0)
{
}

KWIntValueIndex::KWIntValueIndex(const int* values, int n)
    : m_pArray(nullptr), m_pPermutation(nullptr), m_pWrapper(new KWIntArray), m_iPermutationCount(0)
{
    // The buffer is borrowed and read again on each search, so it has to outlive this object.
    m_pWrapper->SetSharedDataPtr(const_cast<int*>(values), n);
    m_pArray = m_pWrapper;
}

KWIntValueIndex::~KWIntValueIndex()
{
    if (m_pWrapper) {
        // Detached first, so that deleting the wrapper leaves the caller's buffer alone.
        m_pWrapper->DetachDataPtr();
        delete m_pWrapper;
    }
    delete[] m_pPermutation;
}

void KWIntValueIndex::Rebuild()
{
    delete[] m_pPermutation;
    m_pPermutation = nullptr;
    m_iPermutationCount = 0;
    if (!m_pArray || m_pArray->GetCapacity() <= 0)
        return;
    m_pPermutation = new int[m_pArray->GetCapacity()];
    const int n = m_pArray->GetNum();
    // Sorted values need no sort: the identity permutation already describes them.
    if (m_pArray->IsSorted()) {
        for (int i = 0; i < n; ++i)
            m_pPermutation[i] = i;
    } else {
        KWSortIndices(m_pArray->GetDataPtr(), m_pPermutation, n);
    }
    m_iPermutationCount = n;
}

int KWIntValueIndex::Find(int value)
{
    if (!m_pPermutation)
        Rebuild();
    if (!m_pPermutation)
        return -1;
    // A permutation built before the array grew covers only its old values.
    const int n = std::min(m_pArray->GetNum(), m_iPermutationCount);
    return FindThrough(m_pArray->GetDataPtr(), m_pPermutation, n, value);
}
