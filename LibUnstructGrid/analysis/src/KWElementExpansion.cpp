#include "KWElementExpansion.h"

#include <climits>

KWElementExpansionData::KWElementExpansionData(int coordinatesPerElement)
    : m_coordinates(nullptr)
    , m_coordinatesPerElement(coordinatesPerElement)
    , m_sharedExpansion(false)
    , m_flag1(false)
    , m_flag2(false)
{
}

KWElementExpansionData::~KWElementExpansionData()
{
    delete m_coordinates;
    for (KWElementExpansion*& expansion : m_expansions) {
        delete expansion;
        expansion = nullptr;
    }
}

KWbool KWElementExpansionData::Allocate(int numElements, KWbool resetMap)
{
    const int n = numElements > 0 ? numElements : 0;
    m_elementMap.Alloc(n, -1, true);
    m_elementVectors.Alloc(n, -1, true);
    m_elementVectors.SetAll(KW_VECTOR_ZERO);
    delete m_coordinates;
    m_coordinates = nullptr;
    const int k = m_coordinatesPerElement;
    if (k > 0) {
        // A table past the array limit cannot be held.
        if (static_cast<long long>(n) * k > INT_MAX)
            return false;
        m_coordinates = new KWVectorArray();
        m_coordinates->Alloc(n * k, -1, true);
        m_coordinates->SetAll(KW_VECTOR_ZERO);
    }
    if (resetMap)
        m_elementMap.SetAll(-1);
    return true;
}

int KWElementExpansionData::AddExpansion(KWElementExpansion* expansion)
{
    m_expansions.push_back(expansion);
    return static_cast<int>(m_expansions.size()) - 1;
}

int KWElementExpansionData::GetNumExpansions(KWbool includeEmpty) const
{
    int n = 0;
    for (const KWElementExpansion* expansion : m_expansions) {
        if (includeEmpty || expansion)
            ++n;
    }
    return n;
}

KWElementExpansion* KWElementExpansionData::GetExpansion(int index)
{
    return (index >= 0 && index < static_cast<int>(m_expansions.size())) ? m_expansions[index] : nullptr;
}

const KWElementExpansion* KWElementExpansionData::GetExpansion(int index) const
{
    return (index >= 0 && index < static_cast<int>(m_expansions.size())) ? m_expansions[index] : nullptr;
}
