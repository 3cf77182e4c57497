/*
 * Stores a polygon's nodes either as an index array or as an owned array of node records. Each
 * setter drops the other form, so at most one pointer is set; copying duplicates whichever form
 * the source holds.
 */
#include "KWPolygon.h"

#include "KWIntArray.h"
#include "KWNode.h"

namespace {

// The array holds exactly the n numbers; a large enough buffer is kept.
void AssignExactly(KWIntArray& array, const int* values, int n)
{
    if (n > 0)
        array.SetData(values, n, 0);
    // SetData never lowers the count: writing 4 values into an array of 6 leaves 6, and this cuts
    // the tail. With n = 0 it empties the array.
    if (array.GetNum() > n)
        array.Remove(n, -1);
}

} // namespace

KWPolygon::KWPolygon() : m_nodeIndices(nullptr), m_nodes(nullptr), m_numNodes(0), m_id(-1) {}

// The delegated constructor nulls both pointers first, because the assignment deletes whatever
// they hold.
KWPolygon::KWPolygon(const KWPolygon& other) : KWPolygon()
{
    *this = other;
}

KWPolygon& KWPolygon::operator=(const KWPolygon& other)
{
    if (&other == this)
        return *this;
    DropNodeIndices();
    DropNodes();
    m_id = other.m_id;
    if (other.m_nodeIndices)
        m_nodeIndices = new KWIntArray(*other.m_nodeIndices);
    else if (other.m_nodes && other.m_numNodes > 0)
        SetNodes(other.m_nodes, other.m_numNodes);
    return *this;
}

KWPolygon::~KWPolygon()
{
    DropNodeIndices();
    DropNodes();
}

KWubyte KWPolygon::GetNodeCount() const
{
    if (m_nodes)
        return m_numNodes;
    if (m_nodeIndices)
        return static_cast<KWubyte>(m_nodeIndices->GetNum() & 0xff);
    return 0;
}

void KWPolygon::Set(int n0, int n1, int n2, int n3, int n4, int n5)
{
    // n0 is stored even when negative; later negative values are skipped and the rest close up, so
    // (5, 7, -1, 9, -1, -1) stores 5, 7, 9.
    int values[6] = {n0, 0, 0, 0, 0, 0};
    int n = 1;
    for (int v : {n1, n2, n3, n4, n5}) {
        if (v >= 0)
            values[n++] = v;
    }
    SetNodeIndices(values, static_cast<KWubyte>(n));
}

void KWPolygon::SetNodeIndices(const int* nodes, KWubyte n)
{
    DropNodes();
    if (!m_nodeIndices)
        m_nodeIndices = new KWIntArray();
    AssignExactly(*m_nodeIndices, nodes, n);
}

void KWPolygon::SetNodeIndices(const KWIntArray& nodes)
{
    DropNodes();
    if (!m_nodeIndices)
        m_nodeIndices = new KWIntArray();
    *m_nodeIndices = nodes;
}

void KWPolygon::TakeNodes(KWNode* nodes, KWubyte n)
{
    DropNodeIndices();
    // Passing the array already held changes only the count. Ownership moves here, so the buffer
    // must come from array new to match the delete[] in DropNodes.
    if (nodes != m_nodes)
        DropNodes();
    m_nodes = nodes;
    m_numNodes = n;
}

void KWPolygon::SetNodes(const KWNode* nodes, KWubyte n)
{
    DropNodeIndices();
    // Copied before the old records go: nodes may be this polygon's own.
    KWNode* copy = nullptr;
    if (n > 0) {
        copy = new KWNode[n];
        for (int i = 0; i < n; ++i)
            copy[i] = nodes[i];
    }
    DropNodes();
    m_nodes = copy;
    m_numNodes = copy ? n : 0;
}

void KWPolygon::DropNodeIndices()
{
    delete m_nodeIndices;
    m_nodeIndices = nullptr;
}

void KWPolygon::DropNodes()
{
    delete[] m_nodes;
    m_nodes = nullptr;
    m_numNodes = 0;
}
