/*
 * Holds the record of one selected mesh entity and the owning list of such records that a pick
 * fills. An item stores indices and IDs side by side, and a type argument tells its getters,
 * setters, validity test and text methods which of these fields to use. The list stores copies,
 * each created as a KWPickItem by Add, and deletes them itself. The nearest-only additions build
 * on Add and RemoveAll and compare with the first item alone, so they rely on the items already
 * held sharing one distance. After a pick, the bulk setters stamp part, frame or model data on the
 * items held.
 */
#include "KWOSelection.h"

#include "KWRealArray.h"

#include "wvk/Assert.h"

#include <cmath>

namespace {

const char* const kAssertSource = "LibUnstructGrid/KWOSelection";

// Marks an index or ID as not set. In a wildcard match the same value, when found in the other
// item, means "any".
const int kUnsetInt = -1;
// The byte fields are unsigned and cannot hold -1, so their top value stands for unset. The
// largest usable sub-index is therefore 254.
const unsigned char kUnsetByte = 255;

// One coordinate above 1e308 is enough to make the whole point count as undefined.
bool IsPointDefined(const KWVector& v)
{
    return !(v.x > 1e308 || v.y > 1e308 || v.z > 1e308);
}

// An unset value of other (the wildcard) matches anything.
bool WildInt(int mine, int other)
{
    return other == kUnsetInt || other == mine;
}

bool WildByte(unsigned char mine, unsigned char other)
{
    return other == kUnsetByte || other == mine;
}

// Picks the byte that belongs to an element sub-type. Callers must pass one of the three
// sub-types, because any other type falls through to the face node byte.
unsigned char SubByte(const KWSelectItem& item, KWSelectItemType type)
{
    switch (type) {
    case KWSelectItem::ElementNode:
        return item.m_elementNode;
    case KWSelectItem::ElementFace:
        return item.m_elementFace;
    default:
        return item.m_elementFaceNode;
    }
}

} // namespace

// ---------------------------------------------------------------------------

KWSelectItem::KWSelectItem()
    : m_partType(0), m_partTypeItem(-1, -1), m_partItemVersion(-1), m_geometryId(-1), m_femModelId(-1), m_part(-1, -1),
      m_frame(-1, -1), m_element(-1, -1), m_node(-1, -1), m_polygonIndex(-1), m_polygonEdgeIndex(-1),
      m_elementNode(kUnsetByte), m_elementFace(kUnsetByte), m_elementFaceNode(kUnsetByte),
      m_intersectionPoint(KW_VECTOR_UNDEFINED), m_intersectionNormal(KW_VECTOR_UNDEFINED)
{
}

KWSelectItem::~KWSelectItem() {}

// Compares every stored field, the frame pair included, which the typed comparisons in IsMatch
// leave out. IsMatch uses this when its type is None.
bool KWSelectItem::operator==(const KWSelectItem& o) const
{
    return m_partType == o.m_partType && m_partTypeItem == o.m_partTypeItem &&
           m_partItemVersion == o.m_partItemVersion && m_geometryId == o.m_geometryId &&
           m_femModelId == o.m_femModelId && m_part == o.m_part && m_frame == o.m_frame && m_element == o.m_element &&
           m_node == o.m_node && m_polygonIndex == o.m_polygonIndex && m_polygonEdgeIndex == o.m_polygonEdgeIndex &&
           m_elementNode == o.m_elementNode && m_elementFace == o.m_elementFace &&
           m_elementFaceNode == o.m_elementFaceNode && m_intersectionPoint.IsEqual(o.m_intersectionPoint) &&
           m_intersectionNormal.IsEqual(o.m_intersectionNormal);
}

// The element sub-types share the element's own index; their position within the element comes
// from GetSubIndex. A type with no index gives -1, the same value as an index that was never set.
int KWSelectItem::GetIndex(KWSelectItemType type) const
{
    switch (type) {
    case Node:
        return m_node.first;
    case Polygon:
        return m_polygonIndex;
    case PolygonEdge:
        return m_polygonEdgeIndex;
    case Element:
    case ElementNode:
    case ElementFace:
    case ElementFaceNode:
        return m_element.first;
    case Part:
        return m_part.first;
    default:
        return -1;
    }
}

// Changes the index alone, so a matching ID must be set separately through SetId. A type without
// an index returns false and leaves the item as it was.
bool KWSelectItem::SetIndex(int value, KWSelectItemType type)
{
    switch (type) {
    case Node:
        m_node.first = value;
        return true;
    case Polygon:
        m_polygonIndex = value;
        return true;
    case PolygonEdge:
        m_polygonEdgeIndex = value;
        return true;
    case Element:
    case ElementNode:
    case ElementFace:
    case ElementFaceNode:
        m_element.first = value;
        return true;
    case Part:
        m_part.first = value;
        return true;
    default:
        return false;
    }
}

// A result of -1 means that the type has no sub-index at all. An unset byte comes back as 255, so
// use IsValid to find out whether a sub-index is present.
int KWSelectItem::GetSubIndex(KWSelectItemType type) const
{
    switch (type) {
    case ElementNode:
    case ElementFace:
    case ElementFaceNode:
        return SubByte(*this, type);
    default:
        return -1;
    }
}

// Polygons, polygon edges and coordinates carry no ID, so they give -1 here even when their index
// or point is set.
int KWSelectItem::GetId(KWSelectItemType type) const
{
    switch (type) {
    case Element:
    case ElementNode:
    case ElementFace:
    case ElementFaceNode:
        return m_element.second;
    case Node:
        return m_node.second;
    case Part:
        return m_part.second;
    default:
        return -1;
    }
}

bool KWSelectItem::SetId(int value, KWSelectItemType type)
{
    switch (type) {
    case Element:
    case ElementNode:
    case ElementFace:
    case ElementFaceNode:
        m_element.second = value;
        return true;
    case Node:
        m_node.second = value;
        return true;
    case Part:
        m_part.second = value;
        return true;
    default:
        return false;
    }
}

// Validity rests on the index and never on the ID: a node stored as (-1, 70) is not valid. An
// element sub-type needs both the element index and its own byte.
bool KWSelectItem::IsValid(KWSelectItemType type) const
{
    switch (type) {
    case Node:
        return m_node.first != kUnsetInt;
    case Polygon:
        return m_polygonIndex != kUnsetInt;
    case PolygonEdge:
        return m_polygonEdgeIndex != kUnsetInt;
    case Element:
        return m_element.first != kUnsetInt;
    case ElementNode:
    case ElementFace:
    case ElementFaceNode:
        return m_element.first != kUnsetInt && SubByte(*this, type) != kUnsetByte;
    case Part:
        return m_part.first != kUnsetInt;
    case Coordinate3D:
        return IsPointDefined(m_intersectionPoint);
    default:
        return false;
    }
}

// In the loose mode only unset values of o act as wildcards, so a.IsMatch(b) and b.IsMatch(a) can
// differ. Both items must first be valid for the type, which means the main index is always
// compared by value. For example, node (5, 70) matches an o of (5, -1), but node (6, 70) does not.
bool KWSelectItem::IsMatch(const KWSelectItem& o, KWSelectItemType type, bool exact) const
{
    if (type == None)
        return *this == o;
    if (!IsValid(type) || !o.IsValid(type))
        return false;

    if (exact) {
        // Items must belong to the same part before their entities are compared, since an index
        // such as node 5 can occur in more than one part. This is also why the Part case below can
        // simply return true.
        if (m_partType != o.m_partType || m_partItemVersion != o.m_partItemVersion ||
            m_partTypeItem != o.m_partTypeItem || m_geometryId != o.m_geometryId || m_femModelId != o.m_femModelId ||
            m_part.second != o.m_part.second || m_part.first != o.m_part.first)
            return false;
        switch (type) {
        case Node:
            return m_node == o.m_node;
        case Polygon:
            return m_polygonIndex == o.m_polygonIndex;
        case PolygonEdge:
            return m_polygonEdgeIndex == o.m_polygonEdgeIndex;
        case Element:
            return m_element == o.m_element;
        case ElementNode:
        case ElementFace:
        case ElementFaceNode:
            return m_element == o.m_element && SubByte(*this, type) == SubByte(o, type);
        case Part:
            return true;
        case Coordinate3D:
            return m_intersectionPoint.IsEqual(o.m_intersectionPoint);
        default:
            break;
        }
    } else {
        // The part type has no wildcard and must be equal in both modes. The FEM model ID is not
        // looked at here, only in the exact mode.
        if (m_partType != o.m_partType || !WildInt(m_partTypeItem.first, o.m_partTypeItem.first) ||
            !WildInt(m_partTypeItem.second, o.m_partTypeItem.second) ||
            !WildInt(m_partItemVersion, o.m_partItemVersion) || !WildInt(m_geometryId, o.m_geometryId) ||
            !WildInt(m_part.second, o.m_part.second) || !WildInt(m_part.first, o.m_part.first))
            return false;
        switch (type) {
        case Node:
            return WildInt(m_node.first, o.m_node.first) && WildInt(m_node.second, o.m_node.second);
        case Polygon:
            return WildInt(m_polygonIndex, o.m_polygonIndex);
        case PolygonEdge:
            return WildInt(m_polygonEdgeIndex, o.m_polygonEdgeIndex);
        case Element:
            return WildInt(m_element.first, o.m_element.first) && WildInt(m_element.second, o.m_element.second);
        case ElementNode:
        case ElementFace:
        case ElementFaceNode:
            return WildInt(m_element.first, o.m_element.first) && WildInt(m_element.second, o.m_element.second) &&
                   WildByte(SubByte(*this, type), SubByte(o, type));
        case Part:
            return true;
        case Coordinate3D:
            return m_intersectionPoint.IsEqual(o.m_intersectionPoint);
        default:
            break;
        }
    }
    // Each type that IsValid accepts has a case in both switches, so control gets here only when a
    // type is added to IsValid but not to them.
    wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, nullptr, "Unhandled item type");
    return false;
}

// Built from the part's ID, the second half of the pair, and not from its index.
KWFEMPartID KWSelectItem::GetFEMPartID() const
{
    return KWFEMPartID(m_geometryId, m_part.second);
}

// Prints the raw stored values: indices count from 0, unset numbers show as -1 and unset bytes as
// 255. GetItemText, in contrast, counts from 1.
KWString KWSelectItem::GetDumpText() const
{
    KWString text(">>>>KWSelectItem\n");
    text += KWString("  Part type:         %d\n", static_cast<int>(m_partType));
    text += KWString("  partTypeItem:      %d,%d\n", m_partTypeItem.first, m_partTypeItem.second);
    text += KWString("  part item version: %d\n", m_partItemVersion);
    text += KWString("  frame (idx,ID):    %d,%d\n", m_frame.first, m_frame.second);
    text += KWString("  part (idx,ID):     %d,%d\n", m_part.first, m_part.second);
    text += KWString("  geometry ID:       %d\n", m_geometryId);
    text += KWString("  FEMModel ID:       %d\n", m_femModelId);
    text += KWString("  element (idx,ID):  %d,%d\n", m_element.first, m_element.second);
    text += KWString("  element node:      %d\n", static_cast<int>(m_elementNode));
    text += KWString("  element face:      %d\n", static_cast<int>(m_elementFace));
    text += KWString("  element face node: %d\n", static_cast<int>(m_elementFaceNode));
    text += KWString("  node (idx,ID):     %d,%d\n", m_node.first, m_node.second);
    text += KWString("  polygon idx:       %d\n", m_polygonIndex);
    text += KWString("  intersect.point:   <%g,%g,%g>\n", m_intersectionPoint.x, m_intersectionPoint.y,
                     m_intersectionPoint.z);
    text += KWString("  intersect.normal:  <%g,%g,%g>\n", m_intersectionNormal.x, m_intersectionNormal.y,
                     m_intersectionNormal.z);
    return text;
}

// A real ID is shown as it is. Without one, the text falls back on positions counted from 1: id
// -1, item index 4 and part index 0 give "1:#5".
KWString KWSelectItem::FormatItemId(int id, int itemIndex, int partIndex)
{
    if (id >= 0)
        return KWString("%d", id);
    return KWString("%d:#%d", partIndex + 1, itemIndex + 1);
}

KWString KWSelectItem::GetItemText(KWSelectItemType type) const
{
    switch (type) {
    case Node:
        return KWString("%s", FormatItemId(m_node.second, m_node.first, m_part.first).GetNarrowChars());
    case Polygon:
    case PolygonEdge: {
        // Polygons have no ID, so the text is always built from positions: part index 1 and
        // polygon index 6 give "#2:7".
        KWString prefix("#%d:", m_part.first + 1);
        return KWString("%s%d", prefix.GetNarrowChars(), (type == Polygon ? m_polygonIndex : m_polygonEdgeIndex) + 1);
    }
    case Element:
        return FormatItemId(m_element.second, m_element.first, m_part.first);
    case ElementNode:
    case ElementFace:
    case ElementFaceNode:
        // Element ID 120 with a stored byte of 2 gives "120.3". The temporary string lives until
        // the end of the full expression, so its character pointer is still valid while the new
        // string is formatted.
        return KWString("%s.%d", FormatItemId(m_element.second, m_element.first, m_part.first).GetNarrowChars(),
                        static_cast<int>(SubByte(*this, type)) + 1);
    case Part:
        return KWString("%d", m_part.second >= 0 ? m_part.second : m_part.first + 1);
    default:
        return KWString();
    }
}

KWString KWSelectItem::GetTypeAndItemText(KWSelectItemType type) const
{
    return GetItemTypeName(type) + KWString(" ") + GetItemText(type);
}

KWString KWSelectItem::GetItemTypeName(KWSelectItemType type)
{
    // Indexed directly by the enum value, so the order and number of names must follow
    // KWSelectItemType up to Coordinate2D. The range test below guards the lookup.
    static const char* const kNames[] = {"None",           "Node",         "Polygon",      "Polygon Edge",
                                         "Element",        "Element Node", "Element Face", "Element Face Node",
                                         "Element Edge",   "Part",         "Intersection", "3D coordinate",
                                         "A 2D coordinate"};
    if (type < 0 || type > Coordinate2D)
        return KWString("Unknown");
    return KWString(kNames[type]);
}

// ---------------------------------------------------------------------------

KWPickItem::KWPickItem() : m_distance(static_cast<double>(1e30f)), m_pickFlag(1), m_pickValue(0), m_pickData(0) {}

KWPickItem::~KWPickItem() {}

// ---------------------------------------------------------------------------

KWSelection::KWSelection() : m_multipleItems(true) {}

KWSelection::~KWSelection()
{
    RemoveAll();
}

// The selection owns its items, so pointers handed out earlier by GetFirst or GetItem are dangling
// after this call. Null slots need no test because deleting null does nothing.
void KWSelection::RemoveAll()
{
    for (int i = 0; i < m_apItems.GetSize(); ++i)
        delete m_apItems[i];
    m_apItems.Free();
}

KWSelectItem* KWSelection::GetFirst() const
{
    return m_apItems.GetSize() > 0 ? m_apItems.GetAt(0) : nullptr;
}

// An index out of range is reported as a failed assertion and then yields null, so callers still
// have to check the result.
KWSelectItem* KWSelection::GetItem(int iItem)
{
    if (iItem < 0 || iItem >= m_apItems.GetSize()) {
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "iItem >= 0 && iItem < m_apItems.GetSize()", nullptr);
        return nullptr;
    }
    return m_apItems[iItem];
}

const KWSelectItem* KWSelection::GetItem(int iItem) const
{
    return const_cast<KWSelection*>(this)->GetItem(iItem);
}

// Stores a copy, so the caller keeps its own item. In single-item mode the first item is
// overwritten in place, which keeps a pointer from GetFirst usable but changes what it shows.
bool KWSelection::Add(const KWPickItem& item)
{
    if (!m_multipleItems && m_apItems.GetSize() > 0 && m_apItems[0]) {
        *static_cast<KWPickItem*>(m_apItems[0]) = item;
        return true;
    }
    // Reached in single-item mode when slot 0 is null: there is no object to assign to, so the
    // slot gets a new one.
    if (!m_multipleItems && m_apItems.GetSize() > 0) {
        m_apItems[0] = new KWPickItem(item);
        return true;
    }
    m_apItems.Add(new KWPickItem(item));
    return true;
}

void KWSelection::AddAll(const KWSelection& other)
{
    for (int i = 0; i < other.m_apItems.GetSize(); ++i) {
        const KWSelectItem* item = other.m_apItems.GetAt(i);
        if (!item)
            continue;
        Add(*static_cast<const KWPickItem*>(item));
        // In single-item mode the first non-null item is the one to keep. Going on would let each
        // later item overwrite it, and the last would win.
        if (!m_multipleItems)
            return;
    }
}

bool KWSelection::Add(const KWSelection& other)
{
    // Adding a selection to itself would append to the array that AddAll is walking, and in
    // multiple-item mode the loop would never reach its end.
    if (&other != this)
        AddAll(other);
    return true;
}

// The cast holds because Add creates each stored item as a KWPickItem. Anything else placed in the
// array would break it.
double KWSelection::DistanceOf(const KWSelectItem* item)
{
    return static_cast<const KWPickItem*>(item)->m_distance;
}

// Keeps only the items that share the smallest distance. With items at 5.0 held, one at 7.0 is
// ignored, another at 5.0 is appended, and one at 3.0 clears the list first. Equality is exact,
// without tolerance. The result is true even when the item is ignored.
bool KWSelection::AddIfNearest(const KWPickItem& item)
{
    const KWSelectItem* first = GetFirst();
    if (first) {
        const double d0 = DistanceOf(first);
        const double d = item.m_distance;
        // A NaN cannot be ordered, so what is already held stays. An empty selection skips this
        // test and takes the item whatever its distance.
        if (std::isnan(d0) || std::isnan(d) || d0 < d)
            return true;
        if (d0 > d)
            RemoveAll();
    }
    return Add(item);
}

// Applies the AddIfNearest rule to a whole selection, judging each side by its first item. The
// other selection should therefore hold items of one distance, since all of them are added when
// its first one wins or ties.
bool KWSelection::AddNearest(const KWSelection& other)
{
    if (&other == this || other.GetCount() == 0 || !other.m_apItems.GetAt(0))
        return true;
    const KWSelectItem* first = GetFirst();
    if (m_apItems.GetSize() > 0 && first) {
        const double d0 = DistanceOf(first);
        const double d1 = DistanceOf(other.m_apItems.GetAt(0));
        if (std::isnan(d0) || std::isnan(d1) || d0 < d1)
            return true;
        if (d0 > d1)
            RemoveAll();
    }
    AddAll(other);
    return true;
}

void KWSelection::KeepFirstOnly()
{
    if (m_apItems.GetSize() == 0)
        return;
    for (int i = 1; i < m_apItems.GetSize(); ++i) {
        delete m_apItems[i];
        // Cleared before the array shrinks, so that no slot is left pointing at a deleted item.
        m_apItems[i] = nullptr;
    }
    m_apItems.SetSize(1);
}

// Replaces index and ID together. Like the setters below, it returns the number of slots,
// including null ones that were skipped.
int KWSelection::SetPart(const KWIdPair& part)
{
    for (int i = 0; i < m_apItems.GetSize(); ++i)
        if (m_apItems[i])
            m_apItems[i]->m_part = part;
    return m_apItems.GetSize();
}

// Changes only the index half of the frame pair; SetFrameId sets the other half.
int KWSelection::SetFrameIndex(int index)
{
    for (int i = 0; i < m_apItems.GetSize(); ++i)
        if (m_apItems[i])
            m_apItems[i]->m_frame.first = index;
    return m_apItems.GetSize();
}

int KWSelection::SetFrameId(int id)
{
    for (int i = 0; i < m_apItems.GetSize(); ++i)
        if (m_apItems[i])
            m_apItems[i]->m_frame.second = id;
    return m_apItems.GetSize();
}

int KWSelection::SetGeometryId(int id)
{
    for (int i = 0; i < m_apItems.GetSize(); ++i)
        if (m_apItems[i])
            m_apItems[i]->m_geometryId = id;
    return m_apItems.GetSize();
}

int KWSelection::SetFEMModelId(int id)
{
    for (int i = 0; i < m_apItems.GetSize(); ++i)
        if (m_apItems[i])
            m_apItems[i]->m_femModelId = id;
    return m_apItems.GetSize();
}

int KWSelection::SetPartTypeItem(const KWIdPair& item)
{
    for (int i = 0; i < m_apItems.GetSize(); ++i)
        if (m_apItems[i])
            m_apItems[i]->m_partTypeItem = item;
    return m_apItems.GetSize();
}

int KWSelection::SetPartItemVersion(int version)
{
    for (int i = 0; i < m_apItems.GetSize(); ++i)
        if (m_apItems[i])
            m_apItems[i]->m_partItemVersion = version;
    return m_apItems.GetSize();
}

// Reorders the pointers and not the items, so pointers obtained earlier still refer to the same
// items, though their positions may change.
void KWSelection::SortByDistance()
{
    const int count = m_apItems.GetSize();
    if (count < 2)
        return;
    KWRealArray distances;
    // Each slot must add a value, null or not, to keep distances and slots in step. A null slot
    // uses 1e300, far above the 1e30 that a new pick item starts with.
    for (int i = 0; i < count; ++i)
        distances.Add(m_apItems[i] ? DistanceOf(m_apItems[i]) : 1e300);
    // The returned array belongs to this method and is released at the end. If it is null, the
    // order stays as it was.
    int* order = distances.GetSortedIndices(true);
    if (!order)
        return;
    // A second array is needed because writing straight into m_apItems would overwrite pointers
    // not yet moved. Here order[i] is the old slot of the item that goes to slot i, so {2, 0, 1}
    // puts old slot 2 first.
    KWSelectItem** sorted = new KWSelectItem*[count];
    for (int i = 0; i < count; ++i)
        sorted[i] = m_apItems[order[i]];
    for (int i = 0; i < count; ++i)
        m_apItems[i] = sorted[i];
    delete[] sorted;
    delete[] order;
}
