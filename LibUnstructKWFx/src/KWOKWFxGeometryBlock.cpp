/*
 * Holds, per state, which element or indexed face set blocks make up each geometry's parts, and
 * converts that to and from the block's XML. State records come from AddState or from ReadBlock,
 * end up in one list that this block owns, and are what the lookups and WriteBlock walk. Two XML
 * layouts are understood: one with Geometry elements under each State, and a legacy one with the
 * parts directly under State. GetLegacyGeometryInfo parses the XML itself, while
 * GetLegacyStateGeometryIDs works on the records in memory, so those must have been added or read
 * first.
 */
#include "KWOKWFxGeometryBlock.h"

#include "KWError.h"
#include "KWFxAccessLog.h"

#include <memory>

namespace {

const char* const kLegacyAPIGeometryIDs = "VistrelAPIGeometryIDs";

} // namespace

// A negative count gives a record with no geometries. Each API geometry ID starts at -1, which the
// rest of this code takes as "none assigned".
KWFxGeometryBlockState::KWFxGeometryBlockState(int stateID, int geometryCount)
    : m_stateID(stateID), m_apiGeometryIDs(geometryCount < 0 ? 0 : static_cast<size_t>(geometryCount), -1),
      m_parts(geometryCount < 0 ? 0 : static_cast<size_t>(geometryCount)) {}

// The first part with the ID wins, and a default-constructed part stands for "not found". The
// geometry index is not checked here, so the caller must keep it within the record's count.
KWFxGeometryBlockPart KWFxGeometryBlockState::GetPart(int geometry, int partID) const {
    for (const KWFxGeometryBlockPart& part : m_parts[geometry])
        if (part.m_partID == partID) return part;
    return KWFxGeometryBlockPart();
}

// The previous contents of ids are dropped, so one array can be reused across geometries, as
// GetLegacyStateGeometryIDs does. Block IDs keep the order of the parts.
void KWFxGeometryBlockState::GetBlockIDs(int geometry, KWIntArray* ids) const {
    ids->Free();
    for (const KWFxGeometryBlockPart& part : m_parts[geometry]) ids->Add(part.m_blockID);
}

KWFxGeometryBlock::KWFxGeometryBlock(KWFxDatabase* database, KWint id)
    : KWFxBlock(database, id), m_geometryCountPerState(1) {
    m_blockType = KWFX_BLOCK_GEOMETRY;
}

KWFxGeometryBlock::~KWFxGeometryBlock() {
    DeleteStatesFrom(0);
}

// Deletes the records from index first to the end and shortens the list to match, so no deleted
// pointer stays in it. With five records and first = 3, records 3 and 4 go and 0 to 2 stay.
// ReadBlock uses this to undo a partial read, the destructor and FreeData to drop everything.
void KWFxGeometryBlock::DeleteStatesFrom(int first) {
    for (int i = first; i < m_states.GetNum(); ++i) delete m_states[i];
    if (first <= 0)
        m_states.Free();
    else if (first < m_states.GetNum())
        m_states.Resize(first);
}

void KWFxGeometryBlock::FreeData() {
    DeleteStatesFrom(0);
    // The positions in this list serve as made-up geometry IDs, so clearing it restarts their
    // numbering at 0.
    m_blockIDLists.clear();
    m_dataRead = false;
}

// Parses the XML afresh and keeps only whether the attribute is present, not its value. ReadBlock
// uses the same presence test to tell the current layout from the legacy one.
bool KWFxGeometryBlock::HasGeometryCountPerState() {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    bool found = false;
    root->getAttributeInt("GeometryCountPerState", 1, &found);
    return found;
}

// On success the block owns the record and deletes it later, so the caller must not. A null
// pointer is refused, which lets the other methods dereference each entry unchecked.
bool KWFxGeometryBlock::AddState(KWFxGeometryBlockState* state) {
    if (!state) return false;
    m_states.SetAtGrow(m_states.GetNum(), state);
    return true;
}

KWFxGeometryBlockState* KWFxGeometryBlock::GetStateByID(int stateID) const {
    // A single record answers for any state ID, even one that differs from its own. HasStateID
    // makes no such exception and compares the IDs strictly.
    if (m_states.GetNum() == 1) return m_states[0];
    for (int i = 0; i < m_states.GetNum(); ++i)
        if (m_states[i]->GetStateID() == stateID) return m_states[i];
    return nullptr;
}

bool KWFxGeometryBlock::HasStateID(int stateID) const {
    for (int i = 0; i < m_states.GetNum(); ++i)
        if (m_states[i]->GetStateID() == stateID) return true;
    return false;
}

// Searches all states in order and returns the first part that matches both IDs. A geometry that
// matches without holding the part does not end the search, as a later state may have it. On a
// miss the result is -1 and blockType is left untouched.
int KWFxGeometryBlock::GetPartBlockID(int apiGeometryID, int partID, int* blockType) const {
    for (int i = 0; i < m_states.GetNum(); ++i) {
        const KWFxGeometryBlockState* state = m_states[i];
        for (int g = 0; g < state->GetGeometryCount(); ++g) {
            if (state->GetAPIGeometryID(g) != apiGeometryID) continue;
            for (int p = 0; p < state->GetNumParts(g); ++p) {
                const KWFxGeometryBlockPart& part = state->GetPartByIndex(g, p);
                if (part.m_partID != partID) continue;
                if (blockType) *blockType = part.m_blockType;
                return part.m_blockID;
            }
        }
    }
    return -1;
}

int KWFxGeometryBlock::FindBlockIDList(const KWIntArray& ids) const {
    for (size_t i = 0; i < m_blockIDLists.size(); ++i)
        if (m_blockIDLists[i] == ids) return static_cast<int>(i);
    return -1;
}

KWbool KWFxGeometryBlock::WriteBlock() {
    if (!m_database) return false;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeInt("GeometryCountPerState", m_geometryCountPerState);
    for (int i = 0; i < m_states.GetNum(); ++i) {
        const KWFxGeometryBlockState* state = m_states[i];
        wvk::XmlElement* stateElement = root->addChildElement("State");
        stateElement->setAttributeInt("ID", state->GetStateID());
        // Records of another geometry count write what they hold.
        const int count =
            state->GetGeometryCount() < m_geometryCountPerState ? state->GetGeometryCount() : m_geometryCountPerState;
        for (int g = 0; g < count; ++g) {
            wvk::XmlElement* geometry = stateElement->addChildElement("Geometry");
            geometry->setAttributeInt("Index", g);
            // An unassigned ID is left out rather than written as -1; ReadBlock then finds no
            // attribute and leaves the record's initial -1 in place.
            if (state->GetAPIGeometryID(g) >= 0) geometry->setAttributeInt("APIGeometryID", state->GetAPIGeometryID(g));
            for (int p = 0; p < state->GetNumParts(g); ++p) {
                const KWFxGeometryBlockPart& part = state->GetPartByIndex(g, p);
                // The block type is stored only as the element's name, which ReadParts turns back
                // into a type.
                wvk::XmlElement* element = geometry->addChildElement(KWFxBlockTypeName(part.m_blockType));
                element->setAttributeInt("BlockID", part.m_blockID);
                element->setAttributeInt("PartID", part.m_partID);
            }
        }
    }
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}

// Appends one part for each child element and stops at the first one of another block type. Parts
// gathered up to then stay in the list, so callers must discard it on failure, as ReadBlock does.
// The legacy flag allows for the ID element that sits among the parts in the old layout.
bool KWFxGeometryBlock::ReadParts(const wvk::XmlElement* element, KWFxGeometryBlockPartList* parts, bool legacy) {
    for (const wvk::XmlElement* child = element->firstChildElement(); child; child = child->nextSiblingElement()) {
        const wvk::String name = child->name();
        if (legacy && name == wvk::String(kLegacyAPIGeometryIDs)) continue;
        const int type = KWFxBlockTypeFromName(KWString(name));
        if (type != KWFX_BLOCK_ELEMENTS && type != KWFX_BLOCK_INDEXED_FACE_SET) {
            KWFX_LOG_ERROR("Only Elements and Indexed face sets are allowed in geometry spec");
            return false;
        }
        parts->push_back(
            KWFxGeometryBlockPart(child->getAttributeInt("PartID", -1), child->getAttributeInt("BlockID", -1), type));
    }
    return true;
}

KWbool KWFxGeometryBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    bool current = false;
    // The presence of the attribute, not its value, selects the layout. Without it the count is 1
    // and the parts are read straight from State.
    const int count = root->getAttributeInt("GeometryCountPerState", 1, &current);
    if (count < 0) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    m_geometryCountPerState = count;
    // Records already in the list stay in front of those read now. A failure deletes from this
    // index on, so only the records of this read are lost.
    const int firstState = m_states.GetNum();
    for (const wvk::XmlElement* stateElement = root->firstChildElement("State"); stateElement;
         stateElement = stateElement->nextSiblingElement("State")) {
        // Every state of a written document holds one Geometry element per
        // index: a larger count is forged and must not size the record.
        if (current && count > 0) {
            int numGeometries = 0;
            // Counting stops once count is reached, as only a shortage matters here. Surplus
            // elements are still visited below, where their index must pass the range test.
            for (const wvk::XmlElement* g = stateElement->firstChildElement("Geometry"); g && numGeometries < count;
                 g = g->nextSiblingElement("Geometry"))
                ++numGeometries;
            if (numGeometries < count) {
                KWFX_LOG_ERROR("Invalid XML");
                DeleteStatesFrom(firstState);
                return false;
            }
        }
        // Held until the list takes it, so that memory running out drops it.
        std::unique_ptr<KWFxGeometryBlockState> state(
            new KWFxGeometryBlockState(stateElement->getAttributeInt("ID", -1), current ? count : 1));
        bool ok = true;
        if (current) {
            for (const wvk::XmlElement* geometry = stateElement->firstChildElement("Geometry"); ok && geometry;
                 geometry = geometry->nextSiblingElement("Geometry")) {
                // A missing Index becomes -1 and fails the range test. With a count of 0 no index
                // can pass, so any Geometry element makes the read fail.
                const int index = geometry->getAttributeInt("Index", -1);
                if (index < 0 || index >= count) {
                    KWFX_LOG_ERROR("Illegal Geometry Index specified in Geometry::State::Geometry block");
                    ok = false;
                    break;
                }
                const int apiID = geometry->getAttributeInt("APIGeometryID", -1);
                if (apiID >= 0) state->SetAPIGeometryID(index, apiID);
                KWFxGeometryBlockPartList parts;
                ok = ReadParts(geometry, &parts, false);
                if (ok) state->SetParts(index, parts);
            }
        } else {
            KWFxGeometryBlockPartList parts;
            ok = ReadParts(stateElement, &parts, true);
            if (ok) state->SetParts(0, parts);
        }
        if (!ok) {
            DeleteStatesFrom(firstState);
            return false;
        }
        m_states.SetAtGrow(m_states.GetNum(), state.get());
        state.release();
    }
    // Set only after every state was read, so a failed read is attempted again on the next call
    // instead of passing for a finished one.
    m_dataRead = true;
    return true;
}

// Builds one geometry info from the first State element only and appends it to infos. A document
// without states is a success that adds nothing, and a failure leaves infos as it was, since the
// info is added last.
bool KWFxGeometryBlock::GetLegacyGeometryInfo(KWDataFEMGeometryInfoINPArray* infos, KWError* error) {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root || !infos) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    const wvk::XmlElement* stateElement = root->firstChildElement("State");
    if (!stateElement) return true;
    std::unique_ptr<KWDataFEMGeometryInfo> info(new KWDataFEMGeometryInfo);
    // The ID equals the index the info is about to take: with two infos present it is 2, and the
    // Add at the end stores it at index 2.
    info->m_geometryIDs.Add(infos->GetSize());
    for (const wvk::XmlElement* child = stateElement->firstChildElement(); child; child = child->nextSiblingElement()) {
        const wvk::String name = child->name();
        if (name == wvk::String(kLegacyAPIGeometryIDs)) continue;
        const int type = KWFxBlockTypeFromName(KWString(name));
        if (type != KWFX_BLOCK_ELEMENTS && type != KWFX_BLOCK_INDEXED_FACE_SET) {
            KWFX_LOG_ERROR("Only Elements and Indexed face sets are allowed in geometry spec");
            KWError::SetError(error, 9);
            return false;
        }
        const int numParts = info->m_partInfos.GetSize();
        // A missing PartID falls back to the part's position, a negative one to the position plus
        // one. For the third part, numParts is 2, so a missing attribute gives 2 and an explicit
        // -1 gives 3.
        int partID = child->getAttributeInt("PartID", numParts);
        if (partID < 0) partID = numParts + 1;
        std::unique_ptr<KWDataFEMPartInfo> part(new KWDataFEMPartInfo);
        part->SetID(partID);
        part->SetName(KWString(child->getAttributeString("PartName", wvk::String())));
        // The list owns the part once stored, even when indexing it fails.
        const int held = info->m_partInfos.GetSize();
        try {
            info->m_partInfos.Add(part.get());
        } catch (...) {
            if (info->m_partInfos.GetSize() > held) part.release();
            throw;
        }
        part.release();
    }
    infos->Add(info.get());
    info.release();
    return true;
}

// Fills each state info with its model indices and geometry IDs, and collects in geometryIDs the
// distinct IDs seen at each geometry index over all states. With no records, the lists are emptied
// and the state infos stay unchanged.
void KWFxGeometryBlock::GetLegacyStateGeometryIDs(std::vector<KWIntArray>* geometryIDs,
                                                  KWDataStateInfoINPArray& stateInfos) {
    if (geometryIDs) {
        for (KWIntArray& ids : *geometryIDs) ids.Free();
    }
    const int numStates = m_states.GetNum();
    if (numStates == 0) return;
    KWIntArray blockIDs;
    for (int s = 0; s < stateInfos.GetSize(); ++s) {
        KWDataStateInfo* info = stateInfos[s];
        // Null infos are passed over, as are states beyond the last record when there are several
        // records; a skipped info keeps its earlier contents.
        if (!info) continue;
        // One record serves every state; more must match state by state.
        if (numStates >= 2 && s >= numStates) continue;
        const KWFxGeometryBlockState* state = m_states[numStates < 2 ? 0 : s];
        const int count = state->GetGeometryCount();
        // Grown only, since records may differ in geometry count and a smaller one must not cut
        // off lists filled by an earlier state.
        if (geometryIDs && static_cast<int>(geometryIDs->size()) < count)
            geometryIDs->resize(static_cast<size_t>(count));
        info->m_modelIDs.Free();
        info->m_geometryIDs.Free();
        for (int g = 0; g < count; ++g) {
            int id = state->GetAPIGeometryID(g);
            // Without an API ID, the geometry is identified by its block IDs: equal lists share
            // one ID, so an unchanged geometry keeps it from state to state. Starting with no
            // known lists, {4, 5}, {4, 5}, {7} give 0, 0, 1. The lists outlive the call, so later
            // calls give the same IDs until FreeData.
            if (id < 0) {
                state->GetBlockIDs(g, &blockIDs);
                id = FindBlockIDList(blockIDs);
                if (id < 0) {
                    id = static_cast<int>(m_blockIDLists.size());
                    m_blockIDLists.push_back(blockIDs);
                }
            }
            if (geometryIDs) (*geometryIDs)[static_cast<size_t>(g)].AddUnique(id);
            info->m_modelIDs.Add(g);
            info->m_geometryIDs.Add(id);
        }
    }
}
