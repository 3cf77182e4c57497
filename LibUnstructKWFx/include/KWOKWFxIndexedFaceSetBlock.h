#pragma once

// The indexed face set block: polygons over the nodes of one node block,
// with optional polygon IDs. The data file holds one list: one-based node
// references with the last node of each polygon negated.

#include "KWIntArray.h"
#include "KWOKWFxBlocks.h"

class KWIFS;

class KWFxIndexedFaceSetBlock : public KWFxBlock {
public:
    KWFxIndexedFaceSetBlock(KWFxDatabase* database, KWint id);
    ~KWFxIndexedFaceSetBlock() override;

    // A failed read leaves the block unread and empty.
    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    void FreeData() override;

    int GetNodeBlockID() const { return m_nodeBlockID; }
    void SetNodeBlockID(int id) { m_nodeBlockID = id; }
    int GetNodeBlockIDFromXml();
    bool GetMapToNodeIDs() const { return m_mapToNodeIDs; }
    void SetMapToNodeIDs(bool map) { m_mapToNodeIDs = map; }

    const KWIntArray& GetConnectivity() const { return m_connectivity; }
    const KWIntArray& GetPolygonOffsets() const { return m_polygonOffsets; }
    int GetNumPolygons() const { return m_polygonOffsets.GetNum(); }
    // Null without IDs.
    const KWIntArray* GetPolygonIDs() const { return m_polygonIDs; }

    void SetConnectivity(const KWIntArray& connectivity);
    void SetConnectivity(const int* values, int n);
    void SetPolygonOffsets(const KWIntArray& offsets);
    void SetPolygonOffsets(const int* values, int n);
    bool SetPolygonIDs(const KWIntArray& ids);
    // Room for the polygons, their nodes and (withIDs) their IDs, holding
    // none; withIDs false keeps an ID array as it is.
    bool AllocatePolygons(int numPolygons, int numConnectivity, bool withIDs);
    // Appends into the room of AllocatePolygons, never growing. id < 0 for a
    // block without IDs, id >= 0 for one with IDs.
    bool AddPolygon(const int* nodes, int n, int id);

    // Reads the block and gives a new face set (caller owns it), or null.
    KWIFS* CreateKWIFS();

private:
    void Clear();
    // Every polygon non-empty, in order and within the connectivity.
    bool CheckPolygons() const;
    // Turns the encoded list in the connectivity into nodes and offsets.
    bool DecodePolygons(int numPolygons);

    int m_nodeBlockID;
    KWIntArray m_connectivity;
    KWIntArray m_polygonOffsets;
    KWIntArray* m_polygonIDs;
    bool m_mapToNodeIDs;
};
