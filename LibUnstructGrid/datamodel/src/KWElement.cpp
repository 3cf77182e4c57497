/*
 * Stores one element: its type, two IDs, three attributes, and its nodes either as an array of
 * node numbers or as an owned array of node records. Each setter frees the form it does not fill,
 * so at most one of the two is present. Node numbers may start as IDs; ConvertNodeIdsToIndices
 * turns them into positions in a node set.
 */
#include "KWElement.h"

#include "KWIntArray.h"
#include "KWNode.h"
#include "KWNodes.h"

#include <vector>

namespace {

// The array holds exactly the n numbers; the buffer is kept when it is large
// enough, so a record refilled element after element does not reallocate.
void AssignExactly(KWIntArray& array, const int* values, int n)
{
    if (n > 0)
        array.SetData(values, n, 0);
    // Cuts the tail left by a longer earlier list: after 8 numbers, a refill with 4 removes
    // everything from index 4 on. A negative n empties the array.
    if (array.GetNum() > n)
        array.Remove(n < 0 ? 0 : n, -1);
}

} // namespace

KWElement::KWElement()
    : m_type(KWFEM_NULL), m_id(-1), m_userId(-1), m_attributes{-1, -1, -1}, m_nodeIndices(nullptr), m_nodes(nullptr)
{
}

KWElement::KWElement(const KWElement& other) : KWElement()
{
    *this = other;
}

KWElement& KWElement::operator=(const KWElement& other)
{
    if (&other == this)
        return *this;
    if (other.m_nodeIndices)
        Set(other.m_type, *other.m_nodeIndices, other.m_id, other.m_userId);
    else if (other.m_nodes)
        SetNodes(other.m_type, other.m_nodes, other.m_id, other.m_userId);
    for (int i = 0; i < 3; ++i)
        m_attributes[i] = other.m_attributes[i];
    return *this;
}

KWElement::~KWElement()
{
    DropNodeIndices();
    DropNodes();
}

int KWElement::GetAttribute(int which) const
{
    return (which >= 0 && which < 3) ? m_attributes[which] : -1;
}

void KWElement::SetAttribute(int which, int value)
{
    if (which >= 0 && which < 3)
        m_attributes[which] = value;
}

KWbool KWElement::Set(int type, const KWIntArray& nodes, int id, int userId)
{
    // A list that does not fit the type is refused before anything changes. The overload taking a
    // pointer stores n numbers without this test.
    if (nodes.GetNum() != NodeCountOfType(type))
        return false;
    DropNodes();
    if (!m_nodeIndices)
        m_nodeIndices = new KWIntArray();
    *m_nodeIndices = nodes;
    m_type = type;
    m_id = id;
    m_userId = userId;
    return true;
}

KWbool KWElement::Set(int type, const int* nodes, int n, int id, int userId)
{
    DropNodes();
    if (!m_nodeIndices)
        m_nodeIndices = new KWIntArray();
    AssignExactly(*m_nodeIndices, nodes, n);
    m_type = type;
    m_id = id;
    m_userId = userId;
    return true;
}

KWbool KWElement::SetNodes(int type, const KWNode* nodes, int id, int userId)
{
    DropNodeIndices();
    // The length is not passed in: nodes must hold as many records as the type has nodes.
    const int n = NodeCountOfType(type);
    // Copied before the old records go: nodes may be this element's own.
    KWNode* copy = nullptr;
    if (n > 0) {
        copy = new KWNode[static_cast<size_t>(n)];
        for (int i = 0; i < n; ++i)
            copy[i] = nodes[i];
    }
    DropNodes();
    m_nodes = copy;
    m_type = type;
    m_id = id;
    m_userId = userId;
    return true;
}

void KWElement::SetNodeIndices(const KWIntArray& nodes)
{
    DropNodes();
    if (!m_nodeIndices)
        m_nodeIndices = new KWIntArray();
    *m_nodeIndices = nodes;
}

// The element becomes the owner and later frees the array with delete[], so it must come from
// new[]. Type and IDs stay as they are.
void KWElement::TakeNodes(KWNode* nodes)
{
    DropNodeIndices();
    // Handing back the element's own array must not free it.
    if (nodes != m_nodes)
        DropNodes();
    m_nodes = nodes;
}

KWbool KWElement::ConvertNodeIdsToIndices(const KWNodes& nodes)
{
    if (!m_nodeIndices)
        return false;
    const int n = m_nodeIndices->GetNum();
    // Elements are converted one after another: no heap use for the usual
    // node counts.
    int local[64];
    std::vector<int> large;
    int* positions = local;
    if (n > 64) {
        large.resize(static_cast<size_t>(n));
        positions = large.data();
    }
    // Positions collect in a side buffer, so an ID that is not found leaves the element with all
    // its IDs. After success the numbers are positions, and a second call would look them up as
    // IDs.
    for (int i = 0; i < n; ++i) {
        const int position = nodes.FindNode((*m_nodeIndices)[i]);
        if (position < 0)
            return false;
        positions[i] = position;
    }
    DropNodes();
    AssignExactly(*m_nodeIndices, positions, n);
    return true;
}

void KWElement::DropNodeIndices()
{
    delete m_nodeIndices;
    m_nodeIndices = nullptr;
}

void KWElement::DropNodes()
{
    delete[] m_nodes;
    m_nodes = nullptr;
}
