#pragma once

// One element as the FEM element containers hand it out: type, ids, three
// attributes and its nodes, either as numbers (indices into a node set, or
// node ids, as the filler chose) or as full node records. At most one of the
// two node stores is present after any operation that sets nodes.

#include "KWElementType.h"
#include "KWTypes.h"

class KWIntArray;
class KWNode;
class KWNodes;

class KWElement {
public:
    KWElement();
    // Copies follow Set/SetNodes: a source whose node numbers do not match
    // its type copies only the attributes.
    KWElement(const KWElement& other);
    KWElement& operator=(const KWElement& other);
    ~KWElement();

    // Attribute 0, 1 or 2; any other number reads -1 and writes nothing.
    int GetAttribute(int which) const;
    void SetAttribute(int which, int value);

    // The node count of the type from the element-type table; 0 for a type
    // outside the table.
    int GetNumNodes() const { return NodeCountOfType(m_type); }

    // False, element unchanged, when the count differs from the type's node
    // count. The attributes stay.
    KWbool Set(int type, const KWIntArray& nodes, int id, int userId);
    // No count check: the node numbers become exactly the n given.
    KWbool Set(int type, const int* nodes, int n, int id, int userId);
    // Copies the first node-count-of-type records.
    KWbool SetNodes(int type, const KWNode* nodes, int id, int userId);
    // Type and ids unchanged.
    void SetNodeIndices(const KWIntArray& nodes);
    // Adopts an array from array new, sized to the node count of the type.
    void TakeNodes(KWNode* nodes);
    // Reads the node numbers as node ids and turns them into positions in
    // the node set; false, element unchanged, when an id is missing.
    KWbool ConvertNodeIdsToIndices(const KWNodes& nodes);

    static int NodeCountOfType(int type)
    {
        return (type >= 0 && type < KWFEM_NUM_ELEMENT_TYPES) ? KWElementTypeTable[type].numNodes : 0;
    }

    // Element type number; KWFEM_NULL when unset.
    int m_type;
    // -1 = none.
    int m_id;
    int m_userId;
    int m_attributes[3];
    // Owned; may be null.
    KWIntArray* m_nodeIndices;
    // Owned (array new); may be null. Its length is the node count of m_type.
    KWNode* m_nodes;

private:
    void DropNodeIndices();
    void DropNodes();
};
