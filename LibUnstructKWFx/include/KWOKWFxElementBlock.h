#pragma once

// The element block: the elements of one part as groups of one element type
// each, with connectivity into one node block (by node index or node ID),
// optional element IDs and indices, beam cross-section data and, for
// polyhedra, their face description.

#include "KWFxPointerArray.h"
#include "KWIntArray.h"
#include "KWOKWFxBlocks.h"
#include "KWVectorFloatArray.h"

class KWDataFEMElements;

// One group: elements of one type.
struct KWFxElementBlockGroup {
    KWFxElementBlockGroup();

    bool HasIDs() const { return m_elementIDs.GetNum() > 0; }

    // Index into the element-type table; NULL (22) until set.
    int m_elementType;
    int m_numElements;
    // The type's node count per element; polyhedra concatenate their lists.
    KWIntArray m_connectivity;
    KWIntArray m_elementIDs;
    // Per element its index in the block's element numbering, or empty.
    KWIntArray m_elementIndices;
    KWIntArray m_polyhedronElementNodeCounts;
    KWIntArray m_polyhedronFaceCounts;
    KWIntArray m_polyhedronFaceLocalNodes;
    KWIntArray m_polyhedronFaceNodeCounts;
    // Beam elements: element to cross section, directions, eccentricities.
    KWIntArray m_expansionMapping;
    KWVectorFloatArray m_directions;
    KWVectorFloatArray m_eccentricities;
};

class KWFxElementBlock : public KWFxBlock {
public:
    KWFxElementBlock(KWFxDatabase* database, KWint id);
    ~KWFxElementBlock() override;

    // A failed read leaves the block unread with the groups it held before.
    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // Deletes groups and property arrays; the header fields stay.
    void FreeData() override;

    // Unread and empty: the sum of the documented element counts.
    int GetNumElements();
    int GetNumElementNodes() const;
    int GetNodeBlockID() const { return m_nodeBlockID; }
    void SetNodeBlockID(int id) { m_nodeBlockID = id; }
    int GetNodeBlockIDFromXml();
    int GetCrossSectionsID() const { return m_crossSectionsID; }
    void SetCrossSectionsID(int id) { m_crossSectionsID = id; }
    int GetNumEccPerElement() const { return m_numEccPerElement; }
    void SetNumEccPerElement(int n) { m_numEccPerElement = n; }
    bool HasElementIDs() const { return m_withIDs; }
    bool GetMapToNodeIDs() const { return m_mapToNodeIDs; }
    void SetMapToNodeIDs(bool map) { m_mapToNodeIDs = map; }
    bool GetSkipVolumeElements() const { return m_skipVolumeElements; }
    void SetSkipVolumeElements(bool skip) { m_skipVolumeElements = skip; }

    int GetNumElementGroups() const { return m_groups.GetNum(); }
    KWFxElementBlockGroup* GetElementGroup(int index) const { return m_groups[index]; }
    // Takes the group over; false (group not taken) when its having IDs
    // differs from the groups already held.
    bool AddElementGroup(KWFxElementBlockGroup* group);
    // The block-wide position of the element with that ID, or -1.
    int GetElementIndex(int elementID) const;
    bool GetElementIDs(KWIntArray* ids);
    // Element indices become 0, 1, ... across the groups, lengths kept.
    void RenumberElementIndices();

    int GetNumProperties() const { return m_properties.GetNum(); }
    KWIntArray* GetProperties(int index) const { return m_properties[index]; }
    bool AddProperties(const KWIntArray& values);

    // A new element store (caller owns it), or null when the groups do not
    // describe a consistent numbering.
    KWDataFEMElements* CreateFEMElements();

private:
    void DeleteGroupsFrom(int first);
    void DeletePropertiesFrom(int first);
    // Reads one ElementGroup; null group with true when it is skipped.
    bool ReadGroup(const wvk::XmlElement* element, KWFxElementBlockGroup** group);
    bool WriteGroup(wvk::XmlElement* root, const KWString& base, int number, const KWFxElementBlockGroup& group);

    int m_nodeBlockID;
    int m_crossSectionsID;
    int m_numEccPerElement;
    bool m_withIDs;
    bool m_mapToNodeIDs;
    bool m_skipVolumeElements;
    KWFxPointerArray<KWFxElementBlockGroup> m_groups;
    KWFxPointerArray<KWIntArray> m_properties;
};
