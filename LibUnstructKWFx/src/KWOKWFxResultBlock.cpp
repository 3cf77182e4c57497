/*
 * Holds the description of a result and, for its states, the IDs of the blocks with its values,
 * and moves both between memory and the block's XML document. Types, mappings and derive
 * operations are codes in memory and words in the XML; paired tables translate between them, one
 * for reading and one for writing. ReadMetaData loads the description alone, while ReadBlock loads
 * it together with the states. Separate flags record the two, and FreeData clears the one for the
 * states, so that a later ReadBlock fetches them again. The block owns its states.
 */
#include "KWOKWFxResultBlock.h"

#include "KWFxAccessLog.h"
#include "KWOKWFxAccess.h"

#include <memory>

namespace {

// One key of a text table; a code may have several keys.
struct ReadKey {
    int code;
    const wchar_t* key;
};

// One written text of a table.
struct WrittenText {
    int code;
    const wchar_t* text;
};

// The text is put in upper case first, so the keys have to be written in capitals to match:
// "ElementNode" becomes "ELEMENTNODE" and finds its row. Text without a row gives the fallback.
template <size_t N>
int CodeFromText(const KWString& text, const ReadKey (&keys)[N], int fallback) {
    const KWString upper = text.ToUpper();
    for (const ReadKey& row : keys)
        if (upper == row.key) return row.code;
    return fallback;
}

// Gives the spelling used in the XML. Codes missing from the table take the fallback text, so a
// table need not list its unknown or none code.
template <size_t N>
KWString TextOfCode(int code, const WrittenText (&texts)[N], const wchar_t* fallback) {
    for (const WrittenText& row : texts)
        if (row.code == code) return KWString(row.text);
    return KWString(fallback);
}

const ReadKey kResultTypeKeys[] = {
    {KW_RESTYPE_SCALAR, L"SCALAR"},         {KW_RESTYPE_VECTOR, L"VECTOR"}, {KW_RESTYPE_DISPLACEMENT, L"DISPLACEMENT"},
    {KW_RESTYPE_VISIBILITY, L"VISIBILITY"}, {KW_RESTYPE_TENSOR, L"TENSOR"}, {KW_RESTYPE_ELEMENT, L"ELEMENT"},
};
const WrittenText kResultTypeTexts[] = {
    {KW_RESTYPE_UNKNOWN, L"None"},          {KW_RESTYPE_SCALAR, L"Scalar"},
    {KW_RESTYPE_VECTOR, L"Vector"},         {KW_RESTYPE_DISPLACEMENT, L"Displacement"},
    {KW_RESTYPE_VISIBILITY, L"Visibility"}, {KW_RESTYPE_TENSOR, L"Tensor"},
    {KW_RESTYPE_ELEMENT, L"Element"},
};

const ReadKey kStrainTypeKeys[] = {
    {KW_STRAINTYPE_ENGINEERING, L"ENGINEERING"},
    {KW_STRAINTYPE_STANDARD, L"STANDARD"},
};
const WrittenText kStrainTypeTexts[] = {
    {KW_STRAINTYPE_ENGINEERING, L"Engineering"},
    {KW_STRAINTYPE_STANDARD, L"Standard"},
};

// Several words can lead to one code, and writing uses just the word in kMappingTexts:
// "PolygonNode" reads as KWFEM_RESMAPPING_ELEMENT_NODES and is written back as "ElementNode".
// SURFACENODE gives the same code as unlisted text.
const ReadKey kMappingKeys[] = {
    {KWFEM_RESMAPPING_NODES, L"NODE"},
    {KWFEM_RESMAPPING_ELEMENT, L"ELEMENT"},
    {KWFEM_RESMAPPING_ELEMENT, L"POLYGON"},
    {KWFEM_RESMAPPING_ELEMENT_NODES, L"ELEMENTNODE"},
    {KWFEM_RESMAPPING_ELEMENT_NODES, L"POLYGONNODE"},
    {KWFEM_RESMAPPING_ELEMENT_FACES, L"SURFACE"},
    {KWFEM_RESMAPPING_UNKNOWN, L"SURFACENODE"},
};
const WrittenText kMappingTexts[] = {
    {KWFEM_RESMAPPING_NODES, L"Node"},
    {KWFEM_RESMAPPING_ELEMENT, L"Element"},
    {KWFEM_RESMAPPING_ELEMENT_NODES, L"ElementNode"},
    {KWFEM_RESMAPPING_ELEMENT_FACES, L"Surface"},
};

// The number is what m_deriveOperation stores, so rows may move but a code must stay with its
// word, here and in kDeriveTexts.
const ReadKey kDeriveKeys[] = {
    {0, L"NONE"},
    {1, L"X COMPONENT"},
    {2, L"Y COMPONENT"},
    {3, L"Z COMPONENT"},
    {4, L"MAGNITUDE"},
    {5, L"XX COMPONENT"},
    {6, L"YY COMPONENT"},
    {7, L"ZZ COMPONENT"},
    {8, L"XY COMPONENT"},
    {9, L"YZ COMPONENT"},
    {10, L"ZX COMPONENT"},
    {11, L"VON MISES"},
    {12, L"1ST PRINCIPAL"},
    {13, L"2ND PRINCIPAL"},
    {14, L"3RD PRINCIPAL"},
    {15, L"1ST PRINCIPAL VECTOR"},
    {16, L"2ND PRINCIPAL VECTOR"},
    {17, L"3RD PRINCIPAL VECTOR"},
    {18, L"DISPLACEMENT VECTOR"},
    {99, L"UNKNOWN"},
};
// Has no row for 99: that code falls through to "Unknown", which kDeriveKeys turns back into 99.
const WrittenText kDeriveTexts[] = {
    {0, L"None"},
    {1, L"X Component"},
    {2, L"Y Component"},
    {3, L"Z Component"},
    {4, L"Magnitude"},
    {5, L"XX Component"},
    {6, L"YY Component"},
    {7, L"ZZ Component"},
    {8, L"XY Component"},
    {9, L"YZ Component"},
    {10, L"ZX Component"},
    {11, L"Von Mises"},
    {12, L"1st Principal"},
    {13, L"2nd Principal"},
    {14, L"3rd Principal"},
    {15, L"1st Principal Vector"},
    {16, L"2nd Principal Vector"},
    {17, L"3rd Principal Vector"},
    {18, L"Displacement Vector"},
};

KWString AttributeText(const wvk::XmlElement* element, const char* name, const wvk::String& defaultValue) {
    return KWString(element->getAttributeString(name, defaultValue));
}

} // namespace

KWint KWFxResultTypeFromText(const KWString& text) {
    return CodeFromText(text, kResultTypeKeys, KW_RESTYPE_SCALAR);
}

KWString KWFxResultTypeText(KWint type) {
    return TextOfCode(type, kResultTypeTexts, L"Unknown");
}

// KW_STRAINTYPE_NONE has no row in either table; it is the fallback both ways.
KWint KWFxStrainTypeFromText(const KWString& text) {
    return CodeFromText(text, kStrainTypeKeys, KW_STRAINTYPE_NONE);
}

KWString KWFxStrainTypeText(KWint type) {
    return TextOfCode(type, kStrainTypeTexts, L"None");
}

KWint KWFxResultMappingFromText(const KWString& text) {
    return CodeFromText(text, kMappingKeys, KWFEM_RESMAPPING_UNKNOWN);
}

KWString KWFxResultMappingText(KWint mapping) {
    return TextOfCode(mapping, kMappingTexts, L"Unknown");
}

KWint KWFxDeriveOperationFromText(const KWString& text) {
    return CodeFromText(text, kDeriveKeys, 99);
}

KWString KWFxDeriveOperationText(KWint operation) {
    return TextOfCode(operation, kDeriveTexts, L"Unknown");
}

// Appends one state per State element to the list, which it does not empty first. Callers must
// therefore start from an empty list or want the states added.
void KWFxReadResultBlockStates(wvk::XmlElement* root, KWFxPointerArray<KWFxResultBlockState>* states) {
    if (!root || !states) return;
    for (wvk::XmlElement* element = root->firstChildElement("State"); element;
         element = element->nextSiblingElement("State")) {
        // Held until the list takes it, so that memory running out drops it.
        std::unique_ptr<KWFxResultBlockState> state(new KWFxResultBlockState);
        state->m_stateID = element->getAttributeInt("ID", -1);
        // A state without ResultValues is still kept, with no block IDs read for it.
        if (wvk::XmlElement* values = element->firstChildElement("ResultValues"))
            KWFxAccess::ReadIntArrayElements(values, &state->m_blockIDs);
        states->SetAtGrow(states->GetNum(), state.get());
        state.release();
    }
}

void KWFxWriteResultBlockStates(wvk::XmlElement* root, const KWFxPointerArray<KWFxResultBlockState>& states) {
    if (!root) return;
    for (int i = 0; i < states.GetNum(); ++i) {
        const KWFxResultBlockState& state = *states[i];
        wvk::XmlElement* element = root->addChildElement("State");
        element->setAttributeInt("ID", state.m_stateID);
        // Leaving out an empty ResultValues matches the reader, which accepts a State without one.
        if (state.m_blockIDs.GetNum() > 0)
            KWFxAccess::AddIntArrayElements(element->addChildElement("ResultValues"), state.m_blockIDs);
    }
}

KWFxResultBlock::KWFxResultBlock(KWFxDatabase* database, KWint id)
    : KWFxBlock(database, id), m_resultName(L""), m_resultType(KW_RESTYPE_SCALAR), m_strainType(KW_STRAINTYPE_NONE),
      m_resultMapping(KWFEM_RESMAPPING_UNKNOWN), m_resultID(-1, -1), m_defaultScaleFactor(1.0f),
      m_relativeDisplacements(false), m_baseResultID(-1), m_deriveOperation(0), m_baseResultType(KW_RESTYPE_UNKNOWN) {
    m_blockType = KWFX_BLOCK_RESULTS;
}

KWFxResultBlock::~KWFxResultBlock() {
    DeleteStates();
}

// Frees the states and then the list, so the destructor can come here after FreeData without
// deleting a state twice.
void KWFxResultBlock::DeleteStates() {
    for (int i = 0; i < m_states.GetNum(); ++i) delete m_states[i];
    m_states.Free();
}

// Clearing m_dataRead lets ReadBlock load the states again. The name, types and attributes stay in
// place.
void KWFxResultBlock::FreeData() {
    DeleteStates();
    m_dataRead = false;
}

// emplace does not replace an entry that is present, so the first value for a name stays. For the
// same reason there is still one entry per name when ReadBlock goes through the Attribute elements
// again after ReadMetaData.
void KWFxResultBlock::AddAttribute(const KWString& name, const KWString& value) {
    m_attributes.emplace(name, value);
}

KWString KWFxResultBlock::GetAttribute(const KWString& name) const {
    const auto found = m_attributes.find(name);
    return found == m_attributes.end() ? KWString(L"") : found->second;
}

KWStringArray KWFxResultBlock::GetAttributeNames() const {
    KWStringArray names;
    for (const auto& attribute : m_attributes) names.SetAtGrow(names.GetNum(), attribute.first);
    return names;
}

bool KWFxResultBlock::AddState(KWFxResultBlockState* state) {
    if (!state) return false;
    return m_states.SetAtGrow(m_states.GetNum(), state);
}

// A lone state with ID -1 answers for every ID: with that one state held, GetStateByID(7) returns
// it. With two or more states, or a lone one that has another ID, the ID must match, and the first
// match wins. No match gives null.
const KWFxResultBlockState* KWFxResultBlock::GetStateByID(int stateID) const {
    if (m_states.GetNum() == 1 && m_states[0]->m_stateID == -1) return m_states[0];
    for (int i = 0; i < m_states.GetNum(); ++i)
        if (m_states[i]->m_stateID == stateID) return m_states[i];
    return nullptr;
}

// Runs the const search and drops the const again, which is allowed because this object is not
// const here. The search rule so stays in one place.
KWFxResultBlockState* KWFxResultBlock::GetStateByID(int stateID) {
    return const_cast<KWFxResultBlockState*>(static_cast<const KWFxResultBlock*>(this)->GetStateByID(stateID));
}

KWIntArray KWFxResultBlock::GetStateIDs() const {
    KWIntArray ids;
    for (int i = 0; i < m_states.GetNum(); ++i) ids.Add(m_states[i]->m_stateID);
    return ids;
}

// Shared by ReadMetaData and ReadBlock. Apart from the attribute list, the members are overwritten
// with what the document has or with a default, so values from before do not linger.
KWbool KWFxResultBlock::DoReadMetaData(const wvk::XmlElement* root) {
    if (!root) return false;
    const wvk::String none;
    m_resultName = AttributeText(root, "Name", none);
    m_resultType = KWFxResultTypeFromText(AttributeText(root, "ResultType", none));
    m_strainType = KWFxStrainTypeFromText(AttributeText(root, "StrainType", none));
    m_resultMapping = KWFxResultMappingFromText(AttributeText(root, "ResultMapping", none));
    m_resultID.x = root->getAttributeInt("ResultID", -1);
    m_resultID.y = root->getAttributeInt("SectionID", -1);
    m_defaultScaleFactor = root->getAttributeFloat("DefaultScaleFactor", 1.0f);
    m_baseResultID = root->getAttributeInt("BaseResultID", -1);
    m_baseResultType = KWFxResultTypeFromText(AttributeText(root, "BaseResultType", wvk::String("Unknown")));
    // An absent DeriveOperation passes the word None through the table and gives code 0.
    m_deriveOperation = KWFxDeriveOperationFromText(AttributeText(root, "DeriveOperation", wvk::String("None")));
    m_relativeDisplacements = root->getAttributeBool("RelativeDisplacements", false);
    for (const wvk::XmlElement* attribute = root->firstChildElement("Attribute"); attribute;
         attribute = attribute->nextSiblingElement("Attribute"))
        AddAttribute(AttributeText(attribute, "Name", none), AttributeText(attribute, "Value", none));
    return true;
}

KWbool KWFxResultBlock::ReadMetaData() {
    if (m_metaDataRead) return true;
    m_metaDataRead = true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) return false;
    return DoReadMetaData(root);
}

// Does not look at m_metaDataRead: the description is read again, from the same root as the
// states.
KWbool KWFxResultBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) return false;
    DoReadMetaData(root);
    KWFxReadResultBlockStates(root, &m_states);
    m_dataRead = true;
    return true;
}

KWbool KWFxResultBlock::WriteBlock() {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeString("Name", m_resultName.ToWvkString());
    root->setAttributeString("ResultType", KWFxResultTypeText(m_resultType).ToWvkString());
    // Left out for KW_STRAINTYPE_NONE, which is also what KWFxStrainTypeFromText gives for text
    // without a row.
    if (m_strainType != KW_STRAINTYPE_NONE)
        root->setAttributeString("StrainType", KWFxStrainTypeText(m_strainType).ToWvkString());
    root->setAttributeString("ResultMapping", KWFxResultMappingText(m_resultMapping).ToWvkString());
    root->setAttributeInt("ResultID", m_resultID.x);
    root->setAttributeInt("SectionID", m_resultID.y);
    root->setAttributeFloatExact("DefaultScaleFactor", m_defaultScaleFactor);
    root->setAttributeBool("RelativeDisplacements", m_relativeDisplacements);
    root->setAttributeInt("BaseResultID", m_baseResultID);
    root->setAttributeString("BaseResultType", KWFxResultTypeText(m_baseResultType).ToWvkString());
    root->setAttributeString("DeriveOperation", KWFxDeriveOperationText(m_deriveOperation).ToWvkString());
    for (const auto& attribute : m_attributes) {
        wvk::XmlElement* element = root->addChildElement("Attribute");
        element->setAttributeString("Name", attribute.first.ToWvkString());
        element->setAttributeString("Value", attribute.second.ToWvkString());
    }
    KWFxWriteResultBlockStates(root, m_states);
    // The document is complete in memory by now; a failure here is logged and returned.
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}
