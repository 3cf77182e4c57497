#pragma once

// The geometry info block: per geometry index of the geometry block the
// descriptive records of its parts. Only a document, no data files.

#include "KWOKWFxBlocks.h"

#include <vector>

struct KWFxGeometryInfoPart {
    KWFxGeometryInfoPart() : m_partID(-1), m_parentPartID(-1), m_boundaryCondition(false) {}

    int m_partID;
    // -1: no parent part.
    int m_parentPartID;
    KWString m_partName;
    bool m_boundaryCondition;
};

typedef std::vector<KWFxGeometryInfoPart> KWFxGeometryInfoPartList;

class KWFxGeometryInfoBlock : public KWFxBlock {
public:
    KWFxGeometryInfoBlock(KWFxDatabase* database, KWint id);
    ~KWFxGeometryInfoBlock() override;

    // A failed read leaves the block unread with the lists it held before.
    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // Drops every list (the count becomes 0).
    void FreeData() override;

    // New lists are empty; lists beyond n are dropped.
    void SetGeometryCountPerState(int n);
    int GetGeometryCountPerState() const { return static_cast<int>(m_parts.size()); }
    // Indices and positions are not range checked.
    KWFxGeometryInfoPartList GetParts(int geometryIndex) const { return m_parts[geometryIndex]; }
    void SetParts(int geometryIndex, const KWFxGeometryInfoPartList& parts) { m_parts[geometryIndex] = parts; }
    // The list itself: read and appended to without copying it.
    const KWFxGeometryInfoPartList& GetPartList(int geometryIndex) const { return m_parts[geometryIndex]; }
    KWFxGeometryInfoPartList& GetPartList(int geometryIndex) { return m_parts[geometryIndex]; }
    static int GetNumParts(const KWFxGeometryInfoPartList& parts) { return static_cast<int>(parts.size()); }
    static KWFxGeometryInfoPart GetPart(const KWFxGeometryInfoPartList& parts, int position) { return parts[position]; }
    static void SetPart(KWFxGeometryInfoPartList& parts, int position, const KWFxGeometryInfoPart& part) {
        parts[position] = part;
    }
    static void AddPart(KWFxGeometryInfoPartList& parts, int partID, int parentPartID, const KWString& name,
                        bool boundaryCondition);

private:
    std::vector<KWFxGeometryInfoPartList> m_parts;
};
