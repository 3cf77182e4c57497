#pragma once

// What a user picked or selected: items naming one thing of an FEM model
// (part, element, element face, node, polygon, intersection point) by their
// indices and IDs; pick items add the distance of a ray hit; a selection owns
// a list of pick items with rules for keeping the nearest hits.

#include "KWOArray.h"
#include "KWString.h"
#include "KWValueTypes.h"
#include "KWVector.h"

#include <cstdint>

typedef int KWSelectItemType;

class KWSelectItem {
public:
    enum : int {
        None = 0,
        Node = 1,
        Polygon = 2,
        PolygonEdge = 3,
        Element = 4,
        ElementNode = 5,
        ElementFace = 6,
        ElementFaceNode = 7,
        ElementEdge = 8,
        Part = 9,
        Intersection = 10,
        Coordinate3D = 11,
        Coordinate2D = 12
    };

    KWSelectItem();
    KWSelectItem(const KWSelectItem&) = default;
    KWSelectItem& operator=(const KWSelectItem&) = default;
    virtual ~KWSelectItem();

    // Every field; the vectors within the relative tolerance; pick fields
    // are not compared.
    bool operator==(const KWSelectItem& other) const;
    bool operator!=(const KWSelectItem& other) const { return !(*this == other); }

    int GetIndex(KWSelectItemType type) const;
    bool SetIndex(int value, KWSelectItemType type);
    int GetSubIndex(KWSelectItemType type) const;
    int GetId(KWSelectItemType type) const;
    bool SetId(int value, KWSelectItemType type);
    bool IsValid(KWSelectItemType type) const;
    // Exact: every identifying field equal. Otherwise unset fields of other
    // (-1, 255) match anything and the FEM model ID is ignored.
    bool IsMatch(const KWSelectItem& other, KWSelectItemType type, bool exact) const;
    KWFEMPartID GetFEMPartID() const;

    KWString GetDumpText() const;
    KWString GetItemText(KWSelectItemType type) const;
    KWString GetTypeAndItemText(KWSelectItemType type) const;
    static KWString GetItemTypeName(KWSelectItemType type);
    // The ID when it is 0 or more, else "part:#item", both one-based.
    static KWString FormatItemId(int id, int itemIndex, int partIndex);

    unsigned char m_partType;
    KWIdPair m_partTypeItem;
    int m_partItemVersion;
    int m_geometryId;
    int m_femModelId;
    KWIdPair m_part;
    KWIdPair m_frame;
    KWIdPair m_element;
    KWIdPair m_node;
    int m_polygonIndex;
    int m_polygonEdgeIndex;
    unsigned char m_elementNode;
    unsigned char m_elementFace;
    unsigned char m_elementFaceNode;
    KWVector m_intersectionPoint;
    KWVector m_intersectionNormal;
};

class KWPickItem : public KWSelectItem {
public:
    KWPickItem();
    KWPickItem(const KWPickItem&) = default;
    KWPickItem& operator=(const KWPickItem&) = default;
    ~KWPickItem() override;

    double m_distance;
    // Carried along with the item, not otherwise used.
    unsigned char m_pickFlag;
    int m_pickValue;
    std::uint64_t m_pickData;
};

class KWSelection {
public:
    KWSelection();
    ~KWSelection();
    KWSelection(const KWSelection&) = delete;
    KWSelection& operator=(const KWSelection&) = delete;

    void RemoveAll();
    int GetCount() const { return m_apItems.GetSize(); }
    KWSelectItem* GetFirst() const;
    // Null after a failed range assertion.
    KWSelectItem* GetItem(int iItem);
    const KWSelectItem* GetItem(int iItem) const;

    bool Add(const KWPickItem& item);
    bool Add(const KWSelection& other);
    // Keeps only the nearest hits; equal distances are kept side by side.
    bool AddIfNearest(const KWPickItem& item);
    bool AddNearest(const KWSelection& other);
    void KeepFirstOnly();

    int SetPart(const KWIdPair& part);
    int SetFrameIndex(int index);
    int SetFrameId(int id);
    int SetGeometryId(int id);
    int SetFEMModelId(int id);
    int SetPartTypeItem(const KWIdPair& item);
    int SetPartItemVersion(int version);

    void SortByDistance();

    KWOArray<KWSelectItem*> m_apItems;
    bool m_multipleItems;

private:
    static double DistanceOf(const KWSelectItem* item);
    // Adds every non-null item of other (the first only for a single-item
    // selection).
    void AddAll(const KWSelection& other);
};
