// The precomputed item block and the part and grid records.

#include "KWOKWFxPrecomputedItemBlock.h"

#include "KWFxAccessLog.h"
#include "KWOKWFxResultBlock.h"

#include <memory>

namespace {

// Holds two spellings of an item type: the mixed-case one that goes into the XML, and the
// upper-case one that text from the XML is compared with after conversion.
struct ItemTypeRow {
    int type;
    const char* written;
    const wchar_t* read;
};

// In each row the read text must be the upper-case form of the written one. Otherwise an item
// would be stored under a name that KWFxPrecomputedItemTypeFromText does not recognise.
const ItemTypeRow kItemTypes[] = {
    {KWFX_PRECOMPUTED_CUTPLANE, "Cutplane", L"CUTPLANE"},
    {KWFX_PRECOMPUTED_ISOSURFACE, "IsoSurface", L"ISOSURFACE"},
    {KWFX_PRECOMPUTED_ISOVOLUME, "IsoVolume", L"ISOVOLUME"},
    {KWFX_PRECOMPUTED_CUTSURFACE, "CutSurface", L"CUTSURFACE"},
    {KWFX_PRECOMPUTED_PARTICLETRACE, "ParticleTrace", L"PARTICLETRACE"},
};

// Particle trace IDs are written only when set.
void SetIfSet(wvk::XmlElement* element, const char* name, int id) {
    // A left-out attribute comes back as -1, the default that ReadBlock passes for it, so an unset
    // ID survives writing and reading.
    if (id >= 0) element->setAttributeInt(name, id);
}

} // namespace

// Ignores case, so "IsoSurface" and "isosurface" both match the ISOSURFACE row. Text without a row
// gives the unknown type instead of an error.
int KWFxPrecomputedItemTypeFromText(const KWString& text) {
    const KWString upper = text.ToUpper();
    for (const ItemTypeRow& row : kItemTypes)
        if (upper == row.read) return row.type;
    return KWFX_PRECOMPUTED_UNKNOWN;
}

KWString KWFxPrecomputedItemTypeText(int type) {
    for (const ItemTypeRow& row : kItemTypes)
        if (type == row.type) return KWString(row.written);
    // No row matches this text, so reading it back gives KWFX_PRECOMPUTED_UNKNOWN again.
    return KWString(L"Unknown");
}

// Missing block IDs become -1, meaning no such block. The attribute names must match those in
// KWFxWritePrecomputedPart: a name changed on one side alone would read as -1 without an error.
void KWFxReadPrecomputedPart(const wvk::XmlElement* element, KWFxPrecomputedPart* part) {
    part->m_ifsBlockID = element->getAttributeInt("IFSBlockID", -1);
    part->m_nodeBlockID = element->getAttributeInt("NodeBlockID", -1);
    part->m_fringesResultBlockID = element->getAttributeInt("FringesResultBlockID", -1);
    // The mapping is stored as text rather than a number, and a part without the attribute is
    // treated as mapped by "Node".
    part->m_fringesResultMapping =
        KWFxResultMappingFromText(KWString(element->getAttributeString("FringesResultMapping", "Node")));
    part->m_vectorResultBlockID = element->getAttributeInt("VectorResultBlockID", -1);
}

// Unlike the particle trace IDs, part IDs are written even when they are -1, so the element
// carries the full set of attributes.
void KWFxWritePrecomputedPart(wvk::XmlElement* element, const KWFxPrecomputedPart& part) {
    element->setAttributeInt("IFSBlockID", part.m_ifsBlockID);
    element->setAttributeInt("NodeBlockID", part.m_nodeBlockID);
    element->setAttributeInt("FringesResultBlockID", part.m_fringesResultBlockID);
    element->setAttributeString("FringesResultMapping",
                                KWFxResultMappingText(part.m_fringesResultMapping).ToWvkString());
    element->setAttributeInt("VectorResultBlockID", part.m_vectorResultBlockID);
}

// Fills the caller's record in place and replaces all six fields, with -1 for a missing attribute.
// That includes NumI and NumJ, so a grid size of -1 means it was not given.
void KWFxReadPrecomputedGrid(const wvk::XmlElement* element, KWFxPrecomputedGrid* grid) {
    grid->m_nodeBlockID = element->getAttributeInt("NodeBlockID", -1);
    grid->m_numI = element->getAttributeInt("NumI", -1);
    grid->m_numJ = element->getAttributeInt("NumJ", -1);
    grid->m_computedResultBlockID = element->getAttributeInt("ComputedResultBlockID", -1);
    grid->m_scalarResultBlockID = element->getAttributeInt("ScalarResultBlockID", -1);
    grid->m_vectorResultBlockID = element->getAttributeInt("VectorResultBlockID", -1);
}

void KWFxWritePrecomputedGrid(wvk::XmlElement* element, const KWFxPrecomputedGrid& grid) {
    element->setAttributeInt("NodeBlockID", grid.m_nodeBlockID);
    element->setAttributeInt("NumI", grid.m_numI);
    element->setAttributeInt("NumJ", grid.m_numJ);
    element->setAttributeInt("ComputedResultBlockID", grid.m_computedResultBlockID);
    element->setAttributeInt("ScalarResultBlockID", grid.m_scalarResultBlockID);
    element->setAttributeInt("VectorResultBlockID", grid.m_vectorResultBlockID);
}

// The state owns its parts: a part handed to AddPart must come from new and must not be deleted
// elsewhere.
KWFxPrecomputedItemState::~KWFxPrecomputedItemState() {
    for (int i = 0; i < m_parts.GetNum(); ++i) delete m_parts[i];
}

// Appends by setting the element one past the end, so the parts keep the order in which they were
// added. A null part is refused, which lets the write loop dereference the entries without a test.
bool KWFxPrecomputedItemState::AddPart(KWFxPrecomputedPart* part) {
    if (!part) return false;
    return m_parts.SetAtGrow(m_parts.GetNum(), part);
}

// Starts with an unknown type and -1 for both IDs, the same values that ReadBlock assigns when the
// attributes are missing.
KWFxPrecomputedItemBlock::KWFxPrecomputedItemBlock(KWFxDatabase* database, KWint id)
    : KWFxBlock(database, id), m_itemType(KWFX_PRECOMPUTED_UNKNOWN), m_itemID(-1), m_caseID(-1) {
    m_blockType = KWFX_BLOCK_PRECOMPUTED_ITEM;
}

KWFxPrecomputedItemBlock::~KWFxPrecomputedItemBlock() {
    DeleteStates();
}

// The block owns its states, and deleting a state also deletes its parts. Pointers obtained from
// GetStateByID are invalid after this.
void KWFxPrecomputedItemBlock::DeleteStates() {
    for (int i = 0; i < m_states.GetNum(); ++i) delete m_states[i];
    m_states.Free();
}

void KWFxPrecomputedItemBlock::FreeData() {
    DeleteStates();
}

KWFxPrecomputedItemState* KWFxPrecomputedItemBlock::GetStateByID(int id) const {
    // A single state with ID -1 serves every request: asking for 7 returns it. With two or more
    // states, or one with a real ID, the IDs must match.
    if (m_states.GetNum() == 1 && m_states[0]->m_id == -1) return m_states[0];
    // If an ID occurs twice, the state added first is returned; an ID that is not found gives
    // null.
    for (int i = 0; i < m_states.GetNum(); ++i)
        if (m_states[i]->m_id == id) return m_states[i];
    return nullptr;
}

// On success the block takes over the state and deletes it in DeleteStates.
bool KWFxPrecomputedItemBlock::AddState(KWFxPrecomputedItemState* state) {
    if (!state) return false;
    return m_states.SetAtGrow(m_states.GetNum(), state);
}

KWbool KWFxPrecomputedItemBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) return false;
    // Must be known before the states are read, because the type decides whether a ParticleTrace
    // or Grid element is used.
    m_itemType = KWFxPrecomputedItemTypeFromText(KWString(root->getAttributeString("ItemType", wvk::String())));
    m_itemID = root->getAttributeInt("ItemID", -1);
    m_caseID = root->getAttributeInt("CaseID", -1);
    // States are added in document order, and so are the parts inside each of them.
    for (const wvk::XmlElement* e = root->firstChildElement("State"); e; e = e->nextSiblingElement("State")) {
        // Held until the list takes it, so that memory running out drops it.
        std::unique_ptr<KWFxPrecomputedItemState> state(new KWFxPrecomputedItemState);
        state->m_id = e->getAttributeInt("ID", -1);
        const wvk::XmlElement* trace = e->firstChildElement("ParticleTrace");
        // A ParticleTrace element under any other item type is ignored, and the state's trace
        // record is not touched.
        if (trace && m_itemType == KWFX_PRECOMPUTED_PARTICLETRACE) {
            state->m_particleTrace.m_positionNodeBlockID = trace->getAttributeInt("PositionNodeBlockID", -1);
            state->m_particleTrace.m_timeResultBlockID = trace->getAttributeInt("TimeResultBlockID", -1);
            state->m_particleTrace.m_scalarResultBlockID = trace->getAttributeInt("ScalarResultBlockID", -1);
            state->m_particleTrace.m_vectorResultBlockID = trace->getAttributeInt("VectorResultBlockID", -1);
        }
        for (const wvk::XmlElement* p = e->firstChildElement("Part"); p; p = p->nextSiblingElement("Part")) {
            std::unique_ptr<KWFxPrecomputedPart> part(new KWFxPrecomputedPart);
            KWFxReadPrecomputedPart(p, part.get());
            state->AddPart(part.get());
            part.release();
        }
        const wvk::XmlElement* grid = e->firstChildElement("Grid");
        if (grid && m_itemType == KWFX_PRECOMPUTED_CUTPLANE) KWFxReadPrecomputedGrid(grid, &state->m_grid);
        AddState(state.get());
        state.release();
    }
    m_dataRead = true;
    return true;
}

// Builds the whole document in memory and saves it at the end. This block writes no data files:
// states, parts and grids refer to other blocks by ID.
KWbool KWFxPrecomputedItemBlock::WriteBlock() {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeString("ItemType", KWFxPrecomputedItemTypeText(m_itemType).ToWvkString());
    root->setAttributeInt("ItemID", m_itemID);
    root->setAttributeInt("CaseID", m_caseID);
    for (int i = 0; i < m_states.GetNum(); ++i) {
        const KWFxPrecomputedItemState& state = *m_states[i];
        wvk::XmlElement* e = root->addChildElement("State");
        e->setAttributeInt("ID", state.m_id);
        // The element is added for every state of a particle trace, even if none of its four IDs
        // is set and it stays without attributes.
        if (m_itemType == KWFX_PRECOMPUTED_PARTICLETRACE) {
            wvk::XmlElement* trace = e->addChildElement("ParticleTrace");
            SetIfSet(trace, "PositionNodeBlockID", state.m_particleTrace.m_positionNodeBlockID);
            SetIfSet(trace, "TimeResultBlockID", state.m_particleTrace.m_timeResultBlockID);
            SetIfSet(trace, "ScalarResultBlockID", state.m_particleTrace.m_scalarResultBlockID);
            SetIfSet(trace, "VectorResultBlockID", state.m_particleTrace.m_vectorResultBlockID);
        }
        for (int p = 0; p < state.m_parts.GetNum(); ++p)
            KWFxWritePrecomputedPart(e->addChildElement("Part"), *state.m_parts[p]);
        // A grid without a node block counts as absent, so a cutplane state whose grid has node
        // block ID -1 gets no Grid element. Node block ID 0 is valid and is written.
        if (m_itemType == KWFX_PRECOMPUTED_CUTPLANE && state.m_grid.m_nodeBlockID >= 0)
            KWFxWritePrecomputedGrid(e->addChildElement("Grid"), state.m_grid);
    }
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}
