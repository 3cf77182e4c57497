/*
 * Keeps the records that describe a data set, namely states, parts, geometries and results,
 * together with the lookups on them. A state lists the IDs of its results by kind, and
 * SetResultIDs sorts a mixed list into these kinds using the database metadata. Part records sit
 * in an array that also maps IDs to positions; FindByID tries that map first, and the methods that
 * change the array keep it in step. Results are found by a text key, either stored in the record
 * or built from its name and mapping.
 */
#include "KWODataMetaData.h"

#include "KWDatabaseMetaData.h"
#include "wvk/Assert.h"

#include <unordered_set>

namespace {

const char* const kAssertSource = "LibUnstructGrid/KWODataMetaData";

const KWString& EmptyText()
{
    // Static, because FindAttribute hands it out by reference and it must outlive the call.
    static const KWString empty(L"");
    return empty;
}

// The reference points into the map and is valid only while that entry exists. A missing name and
// an attribute with empty text look the same to the caller.
const KWString& FindAttribute(const KWDataAttributeMap& map, const KWString& name)
{
    const KWDataAttributeMap::const_iterator it = map.find(name);
    return it != map.end() ? it->second : EmptyText();
}

KWStringArray AttributeNames(const KWDataAttributeMap& map)
{
    KWStringArray names;
    if (!map.empty())
        names.Alloc(static_cast<int>(map.size()), -1, false);
    for (const auto& entry : map)
        names.Add(entry.first);
    return names;
}

// The IDs of the non-null records of a result list.
std::unordered_set<int> ResultIDs(const KWDataResultInfoINPArray& list)
{
    std::unordered_set<int> ids;
    for (int i = 0; i < list.GetSize(); ++i) {
        if (list[i])
            ids.insert(list[i]->GetID());
    }
    return ids;
}

} // namespace

// ---------------------------------------------------------------------------
// KWDataStateInfo

KWDataStateInfo::KWDataStateInfo()
    : m_iID(-1), m_iParentID(-1), m_bGroup(false), m_dReferenceValue(0.0), m_iReferenceValueType(REFERENCE_TIME),
      m_pScalarResultIDs(nullptr), m_pVectorResultIDs(nullptr), m_pDisplacementResultIDs(nullptr),
      m_pTensorResultIDs(nullptr), m_pElementResultIDs(nullptr), m_pVisibilityResultIDs(nullptr)
{
}

// Delegating to the default constructor sets the six list pointers to null first. The assignment
// reads them through SetList, which would otherwise delete or write through uninitialized
// pointers.
KWDataStateInfo::KWDataStateInfo(const KWDataStateInfo& other) : KWDataStateInfo()
{
    *this = other;
}

// The result lists are copied as separate arrays, so the two states share none of them and each
// destructor deletes its own. A list that is null in the source becomes null here too.
KWDataStateInfo& KWDataStateInfo::operator=(const KWDataStateInfo& other)
{
    if (&other == this)
        return *this;
    m_iID = other.m_iID;
    m_iParentID = other.m_iParentID;
    m_bGroup = other.m_bGroup;
    m_name = other.m_name;
    m_dReferenceValue = other.m_dReferenceValue;
    m_iReferenceValueType = other.m_iReferenceValueType;
    SetList(m_pScalarResultIDs, other.m_pScalarResultIDs);
    SetList(m_pVectorResultIDs, other.m_pVectorResultIDs);
    SetList(m_pDisplacementResultIDs, other.m_pDisplacementResultIDs);
    SetList(m_pTensorResultIDs, other.m_pTensorResultIDs);
    SetList(m_pElementResultIDs, other.m_pElementResultIDs);
    SetList(m_pVisibilityResultIDs, other.m_pVisibilityResultIDs);
    m_modelIDs = other.m_modelIDs;
    m_geometryIDs = other.m_geometryIDs;
    return *this;
}

KWDataStateInfo::~KWDataStateInfo()
{
    delete m_pScalarResultIDs;
    delete m_pVectorResultIDs;
    delete m_pDisplacementResultIDs;
    delete m_pTensorResultIDs;
    delete m_pElementResultIDs;
    delete m_pVisibilityResultIDs;
}

KWString KWDataStateInfo::GetReferenceValueTypeName() const
{
    switch (m_iReferenceValueType) {
    case REFERENCE_TIME:
        return KWString(L"Time");
    case REFERENCE_FREQUENCY:
        return KWString(L"Frequency");
    case REFERENCE_LOAD_CASE:
        return KWString(L"Load case");
    default:
        return KWString();
    }
}

// Makes list a private copy of ids; the array behind ids stays with the caller. Null and empty
// differ: null ids delete the list, while an empty array leaves an allocated list without entries.
// An existing array is reused, so pointers to it stay valid unless ids is null.
void KWDataStateInfo::SetList(KWIntArray*& list, const KWIntArray* ids)
{
    if (!ids) {
        delete list;
        list = nullptr;
        return;
    }
    if (!list)
        list = new KWIntArray;
    if (list != ids)
        *list = *ids;
}

void KWDataStateInfo::AddToList(KWIntArray*& list, int id)
{
    // A missing list is started rather than dereferenced.
    if (!list)
        list = new KWIntArray;
    list->AddUnique(id);
}

// Splits a mixed list of result IDs into the six lists by kind. Suppose 7 is known as scalar and
// vector, and 9 as tensor: {9, 7} puts 7 in the scalar list and 9 in the tensor list, and the
// other four become empty, not null. Null ids remove all six lists. An ID of no known kind is
// reported and left out, and the rest are still stored.
void KWDataStateInfo::SetResultIDs(const KWDatabaseMetaData& metaData, const KWIntArray* ids)
{
    // The order must match that of infos below, because the same k selects the record list to
    // search and the member to fill.
    KWIntArray** lists[] = {&m_pScalarResultIDs, &m_pVectorResultIDs,  &m_pDisplacementResultIDs,
                            &m_pTensorResultIDs, &m_pElementResultIDs, &m_pVisibilityResultIDs};
    const int kinds = 6;
    if (!ids) {
        for (int k = 0; k < kinds; ++k)
            SetList(*lists[k], nullptr);
        return;
    }
    // Looked up in this order; an ID of several kinds goes to the first.
    const KWDataResultInfoINPArray* infos[] = {&metaData.m_scalarResultInfos,       &metaData.m_vectorResultInfos,
                                               &metaData.m_displacementResultInfos, &metaData.m_tensorResultInfos,
                                               &metaData.m_elementResultInfos,      &metaData.m_visibilityResultInfos};
    // Sets are built once per kind, so that each ID costs a few hash lookups instead of a scan of
    // the record lists.
    std::unordered_set<int> known[kinds];
    for (int k = 0; k < kinds; ++k)
        known[k] = ResultIDs(*infos[k]);

    // Collected in local arrays first, since ids may be one of this state's own lists, which must
    // not change while it is being read.
    KWIntArray sorted[kinds];
    for (int i = 0; i < ids->GetNum(); ++i) {
        const int id = (*ids)[i];
        int k = 0;
        while (k < kinds && known[k].find(id) == known[k].end())
            ++k;
        if (k == kinds) {
            wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, nullptr, "Unhandled condition");
            continue;
        }
        sorted[k].Add(id);
    }
    for (int k = 0; k < kinds; ++k)
        SetList(*lists[k], &sorted[k]);
}

// ---------------------------------------------------------------------------
// KWDataFEMPartInfo

KWDataFEMPartInfo::KWDataFEMPartInfo() : m_iID(-1), m_bBoundaryCondition(false), m_iParentPartID(-1)
{
    for (float& value : m_afValues)
        value = -1.0f;
}

const KWString& KWDataFEMPartInfo::GetAttribute(const KWString& name) const
{
    return FindAttribute(m_attributes, name);
}

// emplace inserts only when the name is absent, so the first value given for a name stays.
void KWDataFEMPartInfo::SetAttribute(const KWString& name, const KWString& value)
{
    m_attributes.emplace(name, value);
}

KWStringArray KWDataFEMPartInfo::GetAttributeNames() const
{
    return AttributeNames(m_attributes);
}

// ---------------------------------------------------------------------------
// KWDataFEMPartInfoINPArray

KWDataFEMPartInfoINPArray::~KWDataFEMPartInfoINPArray()
{
    m_idIndex.clear();
}

// With repeated IDs the latest call wins: records with ID 5 added at positions 0 and 2 leave 5
// mapped to 2. Null entries have no ID and are not mapped.
void KWDataFEMPartInfoINPArray::Index(KWDataFEMPartInfo* info, int index)
{
    if (info)
        m_idIndex[info->GetID()] = index;
}

// Forgets the mapping of the entry at index, unless the ID names another
// position (a later record with the same ID).
void KWDataFEMPartInfoINPArray::Unindex(int index)
{
    const KWDataFEMPartInfo* info = m_pData[index];
    if (!info)
        return;
    const std::map<int, int>::iterator it = m_idIndex.find(info->GetID());
    if (it != m_idIndex.end() && it->second == index)
        m_idIndex.erase(it);
}

int KWDataFEMPartInfoINPArray::Add(KWDataFEMPartInfo* info)
{
    const int index = KWTemplateINPArray_NRP<KWDataFEMPartInfo*>::Add(info);
    Index(info, index);
    return index;
}

// Replaces the record at an existing position. The old record is deleted only on request;
// otherwise the caller must still hold a pointer to it.
bool KWDataFEMPartInfoINPArray::SetAt(int index, KWDataFEMPartInfo* info, bool deleteOld)
{
    if (index < 0 || index >= m_iCount)
        return false;
    KWDataFEMPartInfo* old = m_pData[index];
    if (old != info) {
        // Must come before the slot is overwritten and the old record deleted, because Unindex
        // reads the ID through the slot.
        Unindex(index);
        m_pData[index] = info;
        if (deleteOld)
            delete old;
    }
    // Runs for an unchanged pointer as well, so setting the same record again maps an ID that was
    // changed in the meantime.
    Index(info, index);
    return true;
}

bool KWDataFEMPartInfoINPArray::SetAtGrow(int index, KWDataFEMPartInfo* info, bool deleteOld)
{
    if (index < 0)
        return false;
    if (index < m_iCount)
        return SetAt(index, info, deleteOld);
    // Positions from the current count upward are left to the base array to grow into. No record
    // is replaced there, so deleteOld plays no part.
    if (!KWOArray<KWDataFEMPartInfo*>::SetAtGrow(index, info))
        return false;
    Index(info, index);
    return true;
}

bool KWDataFEMPartInfoINPArray::RemoveAt(int index)
{
    if (index < 0 || index >= m_iCount)
        return false;
    // Unindex needs the record still in place. Afterwards the later positions drop by one: with
    // IDs 10, 20, 30 at 0, 1, 2, removing position 1 erases 20 and moves 30 from 2 to 1.
    Unindex(index);
    KWTemplateINPArray_NRP<KWDataFEMPartInfo*>::RemoveAt(index);
    for (auto& entry : m_idIndex) {
        if (entry.second > index)
            --entry.second;
    }
    return true;
}

void KWDataFEMPartInfoINPArray::RemoveAll()
{
    m_idIndex.clear();
    KWTemplateINPArray_NRP<KWDataFEMPartInfo*>::RemoveAll();
}

int KWDataFEMPartInfoINPArray::FindIndexByID(int id) const
{
    const std::map<int, int>::const_iterator it = m_idIndex.find(id);
    if (it == m_idIndex.end())
        return -1;
    // The plain storage operations can move or drop an indexed record: a
    // position that no longer holds that ID is not reported.
    const int index = it->second;
    // The tests run in this order so that the slot is read only inside the array and the ID only
    // from a non-null record.
    if (index >= m_iCount || !m_pData[index] || m_pData[index]->GetID() != id)
        return -1;
    return index;
}

// Tries the ID map first, then either the base class search or, if positions are given, just those
// positions. The positions do not restrict a hit in the map, which is returned even when its
// position is not listed. The later steps matter because a miss in the map does not prove absence:
// removing the later of two records with the same ID drops the mapping while the earlier one
// remains.
const KWDataFEMPartInfo* KWDataFEMPartInfoINPArray::FindByID(int id, const KWIntArray* positions) const
{
    const int indexed = FindIndexByID(id);
    if (indexed >= 0)
        return m_pData[indexed];
    if (!positions)
        return KWTemplateINPArray_NRP<KWDataFEMPartInfo*>::FindByID(id);
    for (int i = 0; i < positions->GetNum(); ++i) {
        const int p = (*positions)[i];
        if (p >= 0 && p < m_iCount && m_pData[p] && m_pData[p]->GetID() == id)
            return m_pData[p];
    }
    return nullptr;
}

KWDataFEMPartInfo* KWDataFEMPartInfoINPArray::FindByID(int id, const KWIntArray* positions)
{
    // The cast to const selects the const overload; without it this method would call itself
    // endlessly. Casting const away again is valid because this array is not const here.
    return const_cast<KWDataFEMPartInfo*>(static_cast<const KWDataFEMPartInfoINPArray*>(this)->FindByID(id, positions));
}

// ---------------------------------------------------------------------------
// KWDataFEMGeometryInfo

KWDataFEMGeometryInfo::KWDataFEMGeometryInfo(const KWDataFEMGeometryInfo& other)
    : m_geometryIDs(other.m_geometryIDs), m_name(other.m_name), m_secondText(other.m_secondText)
{
    CopyParts(other);
}

KWDataFEMGeometryInfo& KWDataFEMGeometryInfo::operator=(const KWDataFEMGeometryInfo& other)
{
    if (&other == this)
        return *this;
    m_geometryIDs = other.m_geometryIDs;
    m_name = other.m_name;
    m_secondText = other.m_secondText;
    // CopyParts appends, so the old entries must go first. The self-assignment check above keeps
    // this from emptying the source.
    m_partInfos.RemoveAll();
    CopyParts(other);
    return *this;
}

// Through Add, so that the copy has its own ID index.
void KWDataFEMGeometryInfo::CopyParts(const KWDataFEMGeometryInfo& other)
{
    // Null entries are dropped, so positions can differ from the source: [A, null, B] is copied as
    // [A, B].
    for (int i = 0; i < other.m_partInfos.GetSize(); ++i) {
        if (other.m_partInfos[i])
            m_partInfos.Add(new KWDataFEMPartInfo(*other.m_partInfos[i]));
    }
}

// An empty ID list means the record applies to any geometry, not to none.
bool KWDataFEMGeometryInfo::IsForGeometry(int geometryId) const
{
    const int n = m_geometryIDs.GetNum();
    if (n == 0)
        return true;
    if (n == 1)
        return m_geometryIDs[0] == geometryId;
    return m_geometryIDs.Find(geometryId) >= 0;
}

// Replaces the content of ids, which must not be null. Each part ID appears once, in order of
// first occurrence: parts 4, 7, 4 give 4, 7.
void KWDataFEMGeometryInfo::GetPartIDs(KWIntArray* ids) const
{
    ids->Free();
    std::unordered_set<int> seen;
    for (int i = 0; i < m_partInfos.GetSize(); ++i) {
        const KWDataFEMPartInfo* info = m_partInfos[i];
        if (info && seen.insert(info->GetID()).second)
            ids->Add(info->GetID());
    }
}

// ---------------------------------------------------------------------------
// KWDataResultInfo

KWDataResultInfo::KWDataResultInfo()
    : m_iID(-1), m_iResultType(KW_RESTYPE_SCALAR), m_iValue1(0), m_iMapping(KWFEM_RESMAPPING_UNKNOWN),
      m_fDefaultScaleFactor(1.0f), m_iValue2(-1), m_iValue3(0), m_iComponent(COMPONENT_NONE), m_calculatorID(L""),
      m_iValue4(0), m_iValue5(-1), m_iLoadFlag(1)
{
}

// The suffix keeps results of the same name apart when they are mapped differently: "Plastic
// strain" gives PLASTIC_STRAIN_N on nodes and PLASTIC_STRAIN_E on elements. An unlisted mapping
// adds no suffix.
KWString KWDataResultInfo::MakeResultKey(const KWString& name, int mapping)
{
    KWString key(name);
    key.MakeUpper();
    key.Replace(KWString(L" "), KWString(L"_"), 0, true);
    switch (mapping) {
    case KWFEM_RESMAPPING_NODES:
        key += L"_N";
        break;
    case KWFEM_RESMAPPING_ELEMENT:
        key += L"_E";
        break;
    case KWFEM_RESMAPPING_ELEMENT_NODES:
        key += L"_EL";
        break;
    case KWFEM_RESMAPPING_ELEMENT_FACES:
        key += L"_ES";
        break;
    case KWFEM_RESMAPPING_UNKNOWN:
        key += L"_UN";
        break;
    default:
        break;
    }
    return key;
}

// The fallback key is built anew on each call, so without a stored key a change of name or mapping
// also changes the key under which the result is found.
KWString KWDataResultInfo::GetKey() const
{
    return m_key.IsBlank() ? MakeResultKey(m_name, m_iMapping) : m_key;
}

// 0 means there is no fixed number of components. Element results also raise an assert report,
// while other unlisted types return 0 silently.
int KWDataResultInfo::GetNumComponents() const
{
    switch (m_iResultType) {
    case KW_RESTYPE_SCALAR:
        return 1;
    case KW_RESTYPE_VECTOR:
    case KW_RESTYPE_DISPLACEMENT:
        return 3;
    case KW_RESTYPE_TENSOR:
        return 6;
    case KW_RESTYPE_ELEMENT:
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, nullptr, "Unhandled result type");
        return 0;
    default:
        return 0;
    }
}

KWString KWDataResultInfo::ComponentName(int component)
{
    // The position in this table is the component number, so its order must follow the component
    // constants. Positions 12 to 14 and 15 to 17 carry the same texts, so a name alone does not
    // tell these two groups apart.
    static const wchar_t* const kNames[] = {
        L"",
        L"X",
        L"Y",
        L"Z",
        L"All",
        L"XX",
        L"YY",
        L"ZZ",
        L"XY",
        L"YZ",
        L"ZX",
        L"vonMises",
        L"1st Principal",
        L"2nd Principal",
        L"3rd Principal",
        L"1st Principal",
        L"2nd Principal",
        L"3rd Principal",
        L"",
    };
    const int count = static_cast<int>(sizeof(kNames) / sizeof(kNames[0]));
    return KWString(component >= 0 && component < count ? kNames[component] : L"");
}

KWString KWDataResultInfo::GetComponentName() const
{
    return ComponentName(m_iComponent);
}

void KWDataResultInfo::SetNameFromComponent(const KWString& baseName)
{
    // Component "X" and base "Stress" give "X Stress". With no component name the joined text
    // starts with the blank, which the trim removes, leaving "Stress".
    KWString name = GetComponentName() + KWString(L" ") + baseName;
    name.TrimLeft(false);
    m_name = name;
}

// Stores a key that GetKey then returns in place of the built one, without a mapping suffix. Base
// "Stress" with component "1st Principal" gives STRESS.1ST_PRINCIPAL; without a component name the
// dot is left out too.
void KWDataResultInfo::SetKeyFromComponent(const KWString& baseKey)
{
    KWString key(baseKey);
    const KWString component = GetComponentName();
    if (!component.IsEmpty())
        key += KWString(L".") + component;
    key.MakeUpper();
    key.Replace(KWString(L" "), KWString(L"_"), 0, true);
    m_key = key;
}

void KWDataResultInfo::SetResultTypeFromComponent()
{
    // Both tests rely on the numeric order of the component constants. A component outside the two
    // ranges leaves the result type as it was.
    if (m_iComponent >= COMPONENT_X && m_iComponent <= COMPONENT_PRINCIPAL_3)
        m_iResultType = KW_RESTYPE_SCALAR;
    else if (m_iComponent >= COMPONENT_PRINCIPAL_DIRECTION_1 && m_iComponent <= COMPONENT_DISPLACEMENT)
        m_iResultType = KW_RESTYPE_VECTOR;
}

const KWString& KWDataResultInfo::GetAttribute(const KWString& name) const
{
    return FindAttribute(m_attributes, name);
}

void KWDataResultInfo::SetAttribute(const KWString& name, const KWString& value)
{
    m_attributes.emplace(name, value);
}

KWStringArray KWDataResultInfo::GetAttributeNames() const
{
    return AttributeNames(m_attributes);
}

// Compares against GetKey, so records without a stored key are found by their built one. The
// return value is an index into list, even when positions are given. Positions are tried in their
// own order, so {4, 1} yields 4 if both match, and those out of range are skipped.
int KWDataResultInfo::FindResultInfoIndex(const KWDataResultInfoINPArray& list, const KWString& key,
                                          const KWIntArray* positions)
{
    const int count = list.GetSize();
    if (!positions) {
        for (int i = 0; i < count; ++i) {
            if (list[i] && list[i]->GetKey() == key)
                return i;
        }
        return -1;
    }
    for (int i = 0; i < positions->GetNum(); ++i) {
        const int p = (*positions)[i];
        if (p >= 0 && p < count && list[p] && list[p]->GetKey() == key)
            return p;
    }
    return -1;
}

// Returns the list's own record, not a copy, or null if no key matches.
KWDataResultInfo* KWDataResultInfo::FindResultInfo(const KWDataResultInfoINPArray& list, const KWString& key,
                                                   const KWIntArray* positions)
{
    const int i = FindResultInfoIndex(list, key, positions);
    return i >= 0 ? list[i] : nullptr;
}
