/*
 * Stores two kinds of transformation data as XML: a single matrix together with the block it maps
 * to, and a named result with its list of states. Both follow the same pattern, in which ReadBlock
 * returns at once if m_dataRead is set and otherwise fills the members from the root element, and
 * WriteBlock builds a new document from them. The matrix block holds its data by value, whereas
 * the results block owns heap-allocated states and must delete them.
 */
#include "KWOKWFxTransformationBlocks.h"

#include "KWFxAccessLog.h"
#include "KWOKWFxAccess.h"

// Starting from the identity means that a block never read or filled describes no movement, rather
// than holding arbitrary numbers.
KWFxTransformationResultValuesBlock::KWFxTransformationResultValuesBlock(KWFxDatabase* database, KWint id)
    : KWFxBlock(database, id), m_mapToBlockID(-1), m_mapToBlockType(KWFX_BLOCK_TYPE_NONE) {
    m_blockType = KWFX_BLOCK_TRANSFORMATION_RESULT_VALUES;
    m_matrix.SetIdentity();
}

KWFxTransformationResultValuesBlock::~KWFxTransformationResultValuesBlock() {}

// The matrix is a plain member, so there is nothing to release. m_dataRead stays set as well,
// which fits: the values remain valid and a later ReadBlock returns at once.
void KWFxTransformationResultValuesBlock::FreeData() {}

// Hands out a pointer into the block, not a copy. It lasts as long as the block, and a later
// ReadBlock can change what it shows. No read is triggered here: before ReadBlock the caller may
// see the identity.
bool KWFxTransformationResultValuesBlock::GetMatrix(const KWMatrix4** matrix) const {
    if (!matrix) return false;
    *matrix = &m_matrix;
    return true;
}

KWbool KWFxTransformationResultValuesBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    // A missing ID becomes -1, the same value the constructor sets.
    m_mapToBlockID = root->getAttributeInt("MapToBlockID", -1);
    m_mapToBlockType = KWFxBlockTypeFromName(KWString(root->getAttributeString("MapToBlockType", wvk::String())));
    KWFxAccess::ReadMatrixElements(root, &m_matrix);
    m_dataRead = true;
    return true;
}

KWbool KWFxTransformationResultValuesBlock::WriteBlock() {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeInt("MapToBlockID", m_mapToBlockID);
    root->setAttributeString("MapToBlockType", KWFxBlockTypeName(m_mapToBlockType));
    KWFxAccess::AddMatrixElements(root, m_matrix);
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}

KWFxTransformationResultsBlock::KWFxTransformationResultsBlock(KWFxDatabase* database, KWint id)
    : KWFxBlock(database, id), m_resultName(L""), m_resultID(-1) {
    m_blockType = KWFX_BLOCK_TRANSFORMATION_RESULTS;
}

KWFxTransformationResultsBlock::~KWFxTransformationResultsBlock() {
    DeleteStates();
}

// The block owns its states through plain pointers, so they are deleted one by one before the
// array is emptied.
void KWFxTransformationResultsBlock::DeleteStates() {
    for (int i = 0; i < m_states.GetNum(); ++i) delete m_states[i];
    m_states.Free();
}

// Clearing the flag lets the next ReadBlock load the states again; left set, it would report
// success with an empty list. Name and result ID are kept.
void KWFxTransformationResultsBlock::FreeData() {
    DeleteStates();
    m_dataRead = false;
}

// On true the block takes over the state and deletes it later; on false, for null or a failed
// append, the caller keeps it.
bool KWFxTransformationResultsBlock::AddState(KWFxResultBlockState* state) {
    if (!state) return false;
    return m_states.SetAtGrow(m_states.GetNum(), state);
}

// Returns the first state with this ID, or null. FreeData makes the pointer invalid.
const KWFxResultBlockState* KWFxTransformationResultsBlock::GetStateByID(int stateID) const {
    for (int i = 0; i < m_states.GetNum(); ++i)
        if (m_states[i]->m_stateID == stateID) return m_states[i];
    return nullptr;
}

KWFxResultBlockState* KWFxTransformationResultsBlock::GetStateByID(int stateID) {
    return const_cast<KWFxResultBlockState*>(
        static_cast<const KWFxTransformationResultsBlock*>(this)->GetStateByID(stateID));
}

// Shared by ReadMetaData, which stops after the name and ID, and ReadBlock, which goes on to the
// states.
KWbool KWFxTransformationResultsBlock::DoReadMetaData(const wvk::XmlElement* root) {
    if (!root) return false;
    m_resultName = KWString(root->getAttributeString("Name", wvk::String()));
    m_resultID = root->getAttributeInt("ResultID", -1);
    return true;
}

KWbool KWFxTransformationResultsBlock::ReadMetaData() {
    if (m_metaDataRead) return true;
    m_metaDataRead = true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    return DoReadMetaData(root);
}

KWbool KWFxTransformationResultsBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    // The result can be ignored, as false is returned for a null root alone and that was ruled out
    // above.
    DoReadMetaData(root);
    // Fills the member list directly, so the states belong to this block and are freed by
    // DeleteStates.
    KWFxReadResultBlockStates(root, &m_states);
    m_dataRead = true;
    return true;
}

KWbool KWFxTransformationResultsBlock::WriteBlock() {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeString("Name", m_resultName.ToWvkString());
    root->setAttributeInt("ResultID", m_resultID);
    KWFxWriteResultBlockStates(root, m_states);
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}
