#pragma once

// One polygon of an indexed face set: its nodes in ring order, as numbers or
// as full node records, and an id. A polygon has at most 255 nodes.

#include "KWTypes.h"

class KWIntArray;
class KWNode;

class KWPolygon {
public:
    KWPolygon();
    KWPolygon(const KWPolygon& other);
    KWPolygon& operator=(const KWPolygon& other);
    ~KWPolygon();

    // The record count when records are held, else the count of the node
    // numbers (its low eight bits), else 0.
    KWubyte GetNodeCount() const;

    // The node numbers become n0 followed by each later one that is not
    // negative.
    void Set(int n0, int n1 = -1, int n2 = -1, int n3 = -1, int n4 = -1, int n5 = -1);
    // The node numbers become exactly the n given.
    void SetNodeIndices(const int* nodes, KWubyte n);
    void SetNodeIndices(const KWIntArray& nodes);
    // Adopts an array from array new of n records.
    void TakeNodes(KWNode* nodes, KWubyte n);
    // Copies n records; none for n = 0.
    void SetNodes(const KWNode* nodes, KWubyte n);
    void SetId(int id) { m_id = id; }

    // Owned; may be null.
    KWIntArray* m_nodeIndices;
    // Owned (array new); may be null.
    KWNode* m_nodes;
    // Length of m_nodes.
    KWubyte m_numNodes;
    // -1 = none.
    int m_id;

private:
    void DropNodeIndices();
    void DropNodes();
};
