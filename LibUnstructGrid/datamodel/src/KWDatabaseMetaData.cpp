/*
 * Holds the description records of a database in one list per kind and answers queries by scanning
 * those lists, skipping null entries. The ID queries empty the caller's array and fill it in
 * record order; except for set IDs, a hash set drops repeats on the way. Section queries do the
 * same with pairs of result ID and section. Lookups by type, part or text return at the first
 * match, and the non-const ones reuse their const twins.
 */
#include "KWDatabaseMetaData.h"

#include <cstdint>
#include <unordered_set>

namespace {

// Appends an ID once, keeping the order of first occurrence; linear in the
// number of IDs.
class UniqueIDs {
public:
    // The output array is emptied at construction, so it must not be null, and a query without
    // hits leaves it empty.
    explicit UniqueIDs(KWIntArray* ids) : m_ids(ids) { m_ids->Free(); }
    void Add(int id)
    {
        // insert reports true only for a value not seen before: IDs 7, 3, 7 give 7, 3.
        if (m_seen.insert(id).second)
            m_ids->Add(id);
    }

private:
    KWIntArray* m_ids;
    std::unordered_set<int> m_seen;
};

// Works for a list of pointers to records that have GetID(); queries that filter records or read
// nested lists use UniqueIDs directly.
template <class List>
void CollectRecordIDs(const List& list, KWIntArray* ids)
{
    UniqueIDs unique(ids);
    for (int i = 0; i < list.GetSize(); ++i) {
        if (list[i])
            unique.Add(list[i]->GetID());
    }
}

void CollectSections(const KWDataResultInfoINPArray& list, KWIntCoord2DArray* keys)
{
    keys->Free();
    std::unordered_set<std::uint64_t> seen;
    auto add = [&](int id, int section) {
        // Both numbers pass through 32-bit unsigned first. Widening a section of -1 directly would
        // set the upper half too and wipe out the ID; this way ID 5 with section -1 packs to
        // 0x00000005FFFFFFFF.
        const std::uint64_t packed =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) << 32) | static_cast<std::uint32_t>(section);
        if (seen.insert(packed).second)
            keys->Add(KWIntCoord2D(id, section));
    };
    for (int i = 0; i < list.GetSize(); ++i) {
        const KWDataResultInfo* info = list[i];
        if (!info)
            continue;
        const int n = info->m_sectionIDs.GetNum();
        // A result without sections still gets one entry, marked by section -1. ID 4 without
        // sections gives (4, -1); with sections 1 and 2 it gives (4, 1) and (4, 2).
        if (n == 0)
            add(info->GetID(), -1);
        for (int s = 0; s < n; ++s)
            add(info->GetID(), info->m_sectionIDs[s]);
    }
}

} // namespace

KWDatabaseMetaData::KWDatabaseMetaData()
{
    // RemoveAll empties the lists but leaves these flags as they are.
    for (bool& flag : m_abFlags)
        flag = false;
}

KWDatabaseMetaData::~KWDatabaseMetaData() = default;

void KWDatabaseMetaData::RemoveAll()
{
    m_femModelInfos.RemoveAll();
    m_stateInfos.RemoveAll();
    m_geometryInfos.RemoveAll();
    m_scalarResultInfos.RemoveAll();
    m_vectorResultInfos.RemoveAll();
    m_tensorResultInfos.RemoveAll();
    m_displacementResultInfos.RemoveAll();
    m_visibilityResultInfos.RemoveAll();
    m_elementResultInfos.RemoveAll();
    m_transformationInfos.RemoveAll();
    m_setInfos.RemoveAll();
    m_resultSectionInfos.RemoveAll();
    m_resultSectionGroupInfos.RemoveAll();
    m_elementPropertyInfos.RemoveAll();
}

void KWDatabaseMetaData::GetStateIDs(KWIntArray* ids) const
{
    UniqueIDs unique(ids);
    for (int i = 0; i < m_stateInfos.GetSize(); ++i) {
        const KWDataStateInfo* info = m_stateInfos[i];
        // Group records are left out, which is why the general CollectRecordIDs does not serve
        // here.
        if (info && !info->m_bGroup)
            unique.Add(info->GetID());
    }
}

void KWDatabaseMetaData::GetFEMModelIDs(KWIntArray* ids) const
{
    CollectRecordIDs(m_femModelInfos, ids);
}

void KWDatabaseMetaData::GetGeometryIDs(KWIntArray* ids) const
{
    UniqueIDs unique(ids);
    for (int i = 0; i < m_geometryInfos.GetSize(); ++i) {
        const KWDataFEMGeometryInfo* info = m_geometryInfos[i];
        if (!info)
            continue;
        // One record can describe several geometries, so the IDs come from its list and not from
        // the record's own ID.
        for (int g = 0; g < info->m_geometryIDs.GetNum(); ++g)
            unique.Add(info->m_geometryIDs[g]);
    }
}

void KWDatabaseMetaData::GetPartIDs(KWIntArray* ids) const
{
    UniqueIDs unique(ids);
    KWIntArray partIDs;
    for (int i = 0; i < m_geometryInfos.GetSize(); ++i) {
        const KWDataFEMGeometryInfo* info = m_geometryInfos[i];
        if (!info)
            continue;
        info->GetPartIDs(&partIDs);
        // A part ID that occurs in several geometry records is listed once, at its first place.
        for (int p = 0; p < partIDs.GetNum(); ++p)
            unique.Add(partIDs[p]);
    }
}

void KWDatabaseMetaData::GetScalarResultIDs(KWIntArray* ids) const
{
    CollectRecordIDs(m_scalarResultInfos, ids);
}

void KWDatabaseMetaData::GetVectorResultIDs(KWIntArray* ids) const
{
    CollectRecordIDs(m_vectorResultInfos, ids);
}

void KWDatabaseMetaData::GetTensorResultIDs(KWIntArray* ids) const
{
    CollectRecordIDs(m_tensorResultInfos, ids);
}

void KWDatabaseMetaData::GetDisplacementResultIDs(KWIntArray* ids) const
{
    CollectRecordIDs(m_displacementResultInfos, ids);
}

void KWDatabaseMetaData::GetVisibilityResultIDs(KWIntArray* ids) const
{
    CollectRecordIDs(m_visibilityResultInfos, ids);
}

void KWDatabaseMetaData::GetElementResultIDs(KWIntArray* ids) const
{
    CollectRecordIDs(m_elementResultInfos, ids);
}

void KWDatabaseMetaData::GetTransformationIDs(KWIntArray* ids) const
{
    CollectRecordIDs(m_transformationInfos, ids);
}

void KWDatabaseMetaData::GetSetIDs(KWIntArray* ids) const
{
    // Unlike the other ID queries this one keeps repeats: two set records with the same ID give
    // two entries. Null records are skipped, so the array can end up shorter than the record list.
    ids->Free();
    const int n = m_setInfos.GetSize();
    if (n > 0)
        ids->Alloc(n, -1, false);
    for (int i = 0; i < n; ++i) {
        if (m_setInfos[i])
            ids->Add(m_setInfos[i]->GetID());
    }
}

void KWDatabaseMetaData::GetScalarResultSections(KWIntCoord2DArray* keys) const
{
    CollectSections(m_scalarResultInfos, keys);
}

void KWDatabaseMetaData::GetVectorResultSections(KWIntCoord2DArray* keys) const
{
    CollectSections(m_vectorResultInfos, keys);
}

void KWDatabaseMetaData::GetDisplacementResultSections(KWIntCoord2DArray* keys) const
{
    CollectSections(m_displacementResultInfos, keys);
}

void KWDatabaseMetaData::GetTensorResultSections(KWIntCoord2DArray* keys) const
{
    CollectSections(m_tensorResultInfos, keys);
}

void KWDatabaseMetaData::GetElementResultSections(KWIntCoord2DArray* keys) const
{
    CollectSections(m_elementResultInfos, keys);
}

// The caller gets the list itself, not a copy, and must be ready for null when the type is none of
// the six handled here.
const KWDataResultInfoINPArray* KWDatabaseMetaData::GetResultInfoList(int resultType) const
{
    switch (resultType) {
    case KW_RESTYPE_SCALAR:
        return &m_scalarResultInfos;
    case KW_RESTYPE_VECTOR:
        return &m_vectorResultInfos;
    case KW_RESTYPE_DISPLACEMENT:
        return &m_displacementResultInfos;
    case KW_RESTYPE_VISIBILITY:
        return &m_visibilityResultInfos;
    case KW_RESTYPE_TENSOR:
        return &m_tensorResultInfos;
    case KW_RESTYPE_ELEMENT:
        return &m_elementResultInfos;
    default:
        return nullptr;
    }
}

KWDataResultInfoINPArray* KWDatabaseMetaData::GetResultInfoList(int resultType)
{
    const KWDatabaseMetaData* self = this;
    // Casting const away is sound because this overload runs only on a non-const object.
    return const_cast<KWDataResultInfoINPArray*>(self->GetResultInfoList(resultType));
}

// Returns the first match in record order, or null. With geometry 3 asked, a record listing 1 and
// 2 is passed over, while a record listing no geometries is still searched for the part.
const KWDataFEMPartInfo* KWDatabaseMetaData::FindPartInfo(const KWFEMPartID& id) const
{
    for (int i = 0; i < m_geometryInfos.GetSize(); ++i) {
        const KWDataFEMGeometryInfo* info = m_geometryInfos[i];
        if (!info)
            continue;
        // A record that lists geometries describes only those; geometry -1
        // asks every record.
        if (id.geometryId != -1 && info->m_geometryIDs.GetNum() > 0 && info->m_geometryIDs.Find(id.geometryId) < 0)
            continue;
        const KWDataFEMPartInfo* part = info->m_partInfos.FindByID(id.partId);
        if (part)
            return part;
    }
    return nullptr;
}

KWDataFEMPartInfo* KWDatabaseMetaData::FindPartInfo(const KWFEMPartID& id)
{
    return const_cast<KWDataFEMPartInfo*>(static_cast<const KWDatabaseMetaData*>(this)->FindPartInfo(id));
}

// Both the text and the key must match. The outputs are optional and written only on a hit, so a
// caller that reads *found must preset it to false.
bool KWDatabaseMetaData::FindScalarResultID(const KWString& text, const KWString& key, bool* found, int* resultId) const
{
    for (int i = 0; i < m_scalarResultInfos.GetSize(); ++i) {
        const KWDataResultInfo* info = m_scalarResultInfos[i];
        if (info && info->m_fifthText == text && info->GetKey() == key) {
            if (found)
                *found = true;
            if (resultId)
                *resultId = info->GetID();
            return true;
        }
    }
    return false;
}

KWString KWDatabaseMetaData::SimulationTypeToString(int type)
{
    return KWFEMSimulationTypeToString(static_cast<KWFEMSimulationType>(type));
}

KWString KWDatabaseMetaData::SolutionTypeToString(int type)
{
    return KWFEMSolutionTypeToString(static_cast<KWFEMSolutionType>(type));
}
