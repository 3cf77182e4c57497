/*
 * Copies the specifications that say which finite element data to read, supplies failing defaults
 * for the read calls, and keeps the directory of factories that create data interfaces. The
 * specifications hold reference-counted geometries, so copying, replacing and destroying them must
 * keep the counts balanced. A reader is found in two steps: FindFactoryId asks the registered
 * factories in order whether they can read a source, and CreateDataInterface passes the resulting
 * id to that factory. A query specification can also turn IDs into indices, for which its geometry
 * must be set first.
 */
#include "KWODataInterface.h"

#include "KWNodes.h"
#include "KWODataFEMGeometry.h"
#include "KWStringArray.h"

#include "wvk/Assert.h"

#include <cstring>

namespace {

const char* const kAssertSource = "LibUnstructGrid/KWODataInterface";

// Reports the failed assert and returns false, so callers see an unsupported read as a failed one.
// The line is a parameter because __LINE__ written in here would give the same number whichever
// method called.
bool NotImplemented(int line)
{
    wvk::Assert::reportFailedAssert(kAssertSource, line, nullptr, "Not implemented");
    return false;
}

// Holds g in place of held: releases the old one, references the new one.
void TakeGeometry(KWDataFEMGeometry*& held, KWDataFEMGeometry* g)
{
    // Setting the geometry already held must leave its count alone; self-assignment of a
    // KWFEMResultSpec relies on this.
    if (held == g)
        return;
    // The new reference is taken before the old one is given up, in case g is kept alive only
    // through the old geometry.
    KWRefCountClass::SafeAddRef(g);
    KWDataFEMGeometry* old = held;
    held = g;
    KWRefCountClass::SafeRelease(old);
}

} // namespace

// ---------------------------------------------------------------------------
// Result specification

KWFEMResultSpec::KWFEMResultSpec(const KWFEMResultSpec& other)
    : stateId(other.stateId), modelId(other.modelId), resultId(other.resultId), sectionId(other.sectionId),
      option(other.option), geometry(other.geometry)
{
    // The initializer list copied just the pointer; this object needs its own reference because
    // its destructor releases one.
    KWRefCountClass::SafeAddRef(geometry);
}

KWFEMResultSpec& KWFEMResultSpec::operator=(const KWFEMResultSpec& other)
{
    stateId = other.stateId;
    modelId = other.modelId;
    resultId = other.resultId;
    sectionId = other.sectionId;
    option = other.option;
    SetGeometry(other.geometry);
    return *this;
}

KWFEMResultSpec::~KWFEMResultSpec()
{
    KWRefCountClass::SafeRelease(geometry);
}

void KWFEMResultSpec::SetGeometry(KWDataFEMGeometry* g)
{
    TakeGeometry(geometry, g);
}

// ---------------------------------------------------------------------------
// Set specification

KWFEMSetSpec::KWFEMSetSpec(const KWFEMSetSpec& other) : setId(other.setId)
{
    // The member list is still empty here, so SetGeometries has nothing to release.
    SetGeometries(other.geometries);
}

KWFEMSetSpec& KWFEMSetSpec::operator=(const KWFEMSetSpec& other)
{
    setId = other.setId;
    if (this != &other)
        SetGeometries(other.geometries);
    return *this;
}

KWFEMSetSpec::~KWFEMSetSpec()
{
    ReleaseGeometries();
}

void KWFEMSetSpec::ReleaseGeometries()
{
    for (int i = 0; i < geometries.GetSize(); ++i) {
        KWDataFEMGeometry* g = geometries[i];
        // Cleared before the release, so the slot does not point at a geometry that the release
        // may have destroyed.
        geometries[i] = nullptr;
        KWRefCountClass::SafeRelease(g);
    }
    geometries.Free();
}

// Takes one reference per entry, duplicates included, to match ReleaseGeometries, which releases
// once per slot. Without the check for the member list itself, the entries would be gone before
// they could be copied.
void KWFEMSetSpec::SetGeometries(const KWDataFEMGeometryPtrArray& list)
{
    if (&list == &geometries)
        return;
    // Reference the new ones first: the list may share geometries with ours.
    for (int i = 0; i < list.GetSize(); ++i)
        KWRefCountClass::SafeAddRef(list[i]);
    ReleaseGeometries();
    for (int i = 0; i < list.GetSize(); ++i)
        geometries.Add(list[i]);
}

// Skips null entries and returns the first match. No reference is added for the caller.
KWDataFEMGeometry* KWFEMSetSpec::GetGeometryById(int geometryId) const
{
    for (int i = 0; i < geometries.GetSize(); ++i) {
        if (geometries[i] && geometries[i]->GetID() == geometryId)
            return geometries[i];
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Query specification

KWFEMQuerySpec::KWFEMQuerySpec(const KWFEMQuerySpec& other)
    : intList1(other.intList1), intValue1(other.intValue1), intList2(other.intList2), mapping(other.mapping),
      resultType(other.resultType), intValue2(other.intValue2), geometry(other.geometry), items(other.items)
{
    KWRefCountClass::SafeAddRef(geometry);
}

KWFEMQuerySpec& KWFEMQuerySpec::operator=(const KWFEMQuerySpec& other)
{
    if (this == &other)
        return *this;
    intList1 = other.intList1;
    intValue1 = other.intValue1;
    intList2 = other.intList2;
    mapping = other.mapping;
    resultType = other.resultType;
    intValue2 = other.intValue2;
    SetGeometry(other.geometry);
    items = other.items;
    return *this;
}

KWFEMQuerySpec::~KWFEMQuerySpec()
{
    KWRefCountClass::SafeRelease(geometry);
}

void KWFEMQuerySpec::SetItems(const KWFEMQueryItemArray& source)
{
    if (&source == &items)
        return;
    // Swapping with a temporary hands the old storage over to it, so an empty source also gives
    // back the memory.
    if (source.empty())
        KWFEMQueryItemArray().swap(items);
    else
        items = source;
}

void KWFEMQuerySpec::SetSingleItem(const KWFEMQueryItem& source)
{
    // The source may be an element of items, which assign would overwrite or destroy, hence the
    // copy.
    const KWFEMQueryItem copy = source;
    items.assign(1, copy);
}

void KWFEMQuerySpec::GetItems(KWFEMQueryItemArray* target) const
{
    if (!target || target == &items)
        return;
    if (items.empty())
        KWFEMQueryItemArray().swap(*target);
    else
        *target = items;
}

void KWFEMQuerySpec::SetGeometry(KWDataFEMGeometry* g)
{
    TakeGeometry(geometry, g);
}

// Result type 1 gives 1, types 2 and 3 give 3, and type 5 gives 6. Other values give -1, so check
// before using the result as a size.
int KWFEMQuerySpec::GetNumComponents() const
{
    switch (resultType) {
    case 1:
        return 1;
    case 2:
    case 3:
        return 3;
    case 5:
        return 6;
    default:
        return -1;
    }
}

// Fills the index half (first) of each part and item pair from the ID half (second). A negative ID
// means no lookup, and the stored index stays. The return value only says whether a geometry was
// present; a lookup that finds nothing does not change it.
bool KWFEMQuerySpec::MapIdsToIndices()
{
    if (!geometry)
        return false;
    for (KWFEMQueryItem& it : items) {
        KWIdPair part = it.part;
        KWIdPair item = it.item;
        if (part.second >= 0)
            part.first = geometry->GetPartIndexById(part.second);
        // The part index may come from the lookup above or have been stored earlier. For example,
        // with mapping 1, part (-1, 20) and item (-1, 7): if part 20 sits at index 3, node 7 is
        // searched in that part and the answer goes into item.first.
        if (part.first >= 0 && item.second >= 0) {
            const KWDataFEMPart* p = geometry->GetPart(part.first);
            if (p) {
                switch (mapping) {
                case 1:
                    if (p->GetNodes())
                        item.first = p->GetNodes()->FindNode(item.second);
                    break;
                case 2:
                case 3:
                case 4:
                    if (p->GetElements())
                        item.first = p->GetElements()->FindElementById(item.second);
                    break;
                case 99:
                    wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, nullptr, "Unhandled result mapping type");
                    break;
                default:
                    break;
                }
            }
        }
        it.part = part;
        it.item = item;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Data interface defaults

bool KWDataInterface::ExtraRead9()
{
    return NotImplemented(__LINE__);
}

bool KWDataInterface::ReadGeometry(const KWFEMGeometrySpec&, KWDataFEMGeometry*, KWProgress*, KWError*)
{
    return NotImplemented(__LINE__);
}

bool KWDataInterface::ReadSet(const KWFEMSetSpec&, KWDataSet*, KWProgress*, KWError*)
{
    return NotImplemented(__LINE__);
}

bool KWDataInterface::ReadScalarResult(const KWFEMResultSpec&, KWDataScalarResult*, KWProgress*, KWError*)
{
    return NotImplemented(__LINE__);
}

bool KWDataInterface::ReadVectorResult(const KWFEMResultSpec&, KWDataVectorResult*, KWProgress*, KWError*)
{
    return NotImplemented(__LINE__);
}

bool KWDataInterface::ReadDisplacements(const KWFEMResultSpec&, KWDataDisplacements*, KWProgress*, KWError*)
{
    return NotImplemented(__LINE__);
}

bool KWDataInterface::ReadVisibilityResult(const KWFEMResultSpec&, KWDataVisibilityResult*, KWProgress*, KWError*)
{
    return NotImplemented(__LINE__);
}

bool KWDataInterface::ReadTensorResult(const KWFEMResultSpec&, KWDataTensorResult*, KWProgress*, KWError*)
{
    return NotImplemented(__LINE__);
}

bool KWDataInterface::ReadElementResult(const KWFEMResultSpec&, KWDataElementResult*, KWProgress*, KWError*)
{
    return NotImplemented(__LINE__);
}

bool KWDataInterface::ExtraRead18()
{
    return NotImplemented(__LINE__);
}

bool KWDataInterface::ReadTransformations(const KWFEMResultSpec&, KWDataTransformations*, KWProgress*, KWError*)
{
    return NotImplemented(__LINE__);
}

bool KWDataInterface::ReadUnsupported()
{
    return NotImplemented(__LINE__);
}

// ---------------------------------------------------------------------------
// Directory

KWDataInterfaceDirectory::~KWDataInterfaceDirectory()
{
    RemoveAllFactories();
}

// Null slots are skipped. Both add methods use this search to keep the ids unique.
int KWDataInterfaceDirectory::FindIndex(int id) const
{
    for (int i = 0; i < m_factories.GetSize(); ++i) {
        if (m_factories[i] && m_factories[i]->id == id)
            return i;
    }
    return -1;
}

KWDataInterfaceFactory* KWDataInterfaceDirectory::GetFactoryById(int id)
{
    const int i = FindIndex(id);
    return i >= 0 ? m_factories[i] : nullptr;
}

const KWDataInterfaceFactory* KWDataInterfaceDirectory::GetFactoryById(int id) const
{
    const int i = FindIndex(id);
    return i >= 0 ? m_factories[i] : nullptr;
}

// The first factory that accepts the source wins, so list order decides when several could read
// it. 0 means that none accepted.
int KWDataInterfaceDirectory::FindFactoryId(const KWString& source)
{
    for (int i = 0; i < m_factories.GetSize(); ++i) {
        if (m_factories[i] && m_factories[i]->CanRead(source))
            return m_factories[i]->id;
    }
    return 0;
}

KWDataInterface* KWDataInterfaceDirectory::CreateDataInterface(int id, void* context)
{
    KWDataInterfaceFactory* factory = GetFactoryById(id);
    return factory ? factory->CreateDataInterface(id, context) : nullptr;
}

// On success the directory owns the factory and deletes it on removal. On false, for null or an id
// already taken, nothing was stored and the factory stays with the caller.
bool KWDataInterfaceDirectory::AddFactory(KWDataInterfaceFactory* factory)
{
    if (!factory || FindIndex(factory->id) >= 0)
        return false;
    m_factories.Add(factory);
    return true;
}

// Gives the factory precedence in FindFactoryId; ownership and refusals are as in AddFactory.
bool KWDataInterfaceDirectory::AddFactoryFirst(KWDataInterfaceFactory* factory)
{
    if (!factory || FindIndex(factory->id) >= 0)
        return false;
    // The added null makes room for the shift: [A, B] becomes [A, B, null], memmove turns that
    // into [A, A, B], and the last store gives [F, A, B]. GetData must follow Add, since growing
    // may move the storage.
    m_factories.Add(nullptr);
    KWDataInterfaceFactory** data = m_factories.GetData();
    std::memmove(static_cast<void*>(data + 1), data,
                 sizeof(KWDataInterfaceFactory*) * static_cast<size_t>(m_factories.GetSize() - 1));
    data[0] = factory;
    return true;
}

bool KWDataInterfaceDirectory::RemoveFactory(int id)
{
    const int i = FindIndex(id);
    if (i < 0)
        return false;
    // Pointers obtained earlier from GetFactoryById for this id dangle from here on.
    delete m_factories.Detach(i);
    return true;
}

void KWDataInterfaceDirectory::RemoveAllFactories()
{
    for (int i = 0; i < m_factories.GetSize(); ++i) {
        KWDataInterfaceFactory* factory = m_factories[i];
        // Cleared before the delete, so a lookup made during the destructor would skip this slot.
        m_factories[i] = nullptr;
        delete factory;
    }
    m_factories.Free();
}

// Appends to the target without clearing it, in the order of the factory list.
void KWDataInterfaceDirectory::CollectText1(KWStringArray* target) const
{
    if (!target)
        return;
    for (int i = 0; i < m_factories.GetSize(); ++i) {
        if (m_factories[i])
            target->Add(m_factories[i]->GetInfo().text1);
    }
}

void KWDataInterfaceDirectory::CollectText2(KWStringArray* target) const
{
    if (!target)
        return;
    for (int i = 0; i < m_factories.GetSize(); ++i) {
        if (m_factories[i])
            target->Add(m_factories[i]->GetInfo().text2);
    }
}
