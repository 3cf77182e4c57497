#pragma once

// The node block: one point of three floats per node, optionally one integer
// ID per node with a sorted lookup from ID to position.

#include "KWOKWFxBlocks.h"
#include "KWVectorFloatArray.h"

class KWIntArray;
class KWIntValueIndex;
class KWMatrix4;
class KWVectorArray;

class KWFxNodeBlock : public KWFxBlock {
public:
    KWFxNodeBlock(KWFxDatabase* database, KWint id);
    ~KWFxNodeBlock() override;

    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // Drops points, IDs and lookup; the next ReadBlock reads the files again.
    void FreeData() override;

    // The node count; a parsed block not read yet answers from its document
    // (-1 when it states no count, 0 without document or data file).
    int GetNumNodes();
    KWVectorFloatArray& GetNodes() { return m_nodes; }
    const KWVectorFloatArray& GetNodes() const { return m_nodes; }
    KWIntArray* GetNodeIDs() const { return m_nodeIDs; }
    bool HasNodeIDs() const { return m_nodeIDs != nullptr; }
    // The points as doubles; an empty block frees the output.
    void GetNodesAsDoubles(KWVectorArray* out) const;
    void TransformNodes(const KWMatrix4& matrix);
    // The position of the node with that ID, or -1; without IDs the ID is
    // the position (0 .. count-1).
    int GetNodeIndex(int id);

    // Points 0 .. count-1 (the count grows to at least count); null ids
    // removes the IDs, else the IDs become the given ones.
    bool SetNodes(const float* xyz, int count, const int* ids);
    bool SetNodes(const KWVectorFloatArray& nodes, const KWIntArray* ids);
    bool SetNodes(const KWVectorArray& nodes, const KWIntArray* ids);
    // Room for count nodes (and IDs), holding none; false for count < 1.
    bool AllocateNodes(int count, bool withIDs);
    // Appends into the room of AllocateNodes, never growing: false when it
    // is used up. A point whose ID (>= 0) finds no room stays appended.
    bool AddNode(const float xyz[3], int id);

private:
    // After every change of the IDs.
    void DropIndex();

    KWVectorFloatArray m_nodes;
    KWIntArray* m_nodeIDs;
    KWIntValueIndex* m_index;
};
