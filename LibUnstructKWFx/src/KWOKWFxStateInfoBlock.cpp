/*
 * Reads and writes a list of states, each with an ID, a name, a reference value and its type, a
 * parent ID and export settings. ReadBlock builds one heap item per State element and hands it to
 * the list, which owns it from then on; WriteBlock walks the list in the same order. The reference
 * type passes through one table in both directions, so text and constant stay in step. DeleteItems
 * is the common way out for the destructor and FreeData, which also clears m_dataRead so that the
 * states can be read again.
 */
#include "KWOKWFxStateInfoBlock.h"

#include "KWFxAccessLog.h"
#include "KWOKWFxAccess.h"

#include <memory>

namespace {

// One reference type with its two spellings: written goes into the XML, read is the upper-case
// form that incoming text is compared with.
struct ReferenceTypeRow {
    int type;
    const char* written;
    const wchar_t* read;
};

// A new type needs just a row here, provided read is entirely upper case; a lower-case letter in
// it would never match.
const ReferenceTypeRow kReferenceTypes[] = {
    {KW_REFTYPE_TIME, "Time", L"TIME"},
    {KW_REFTYPE_FREQUENCY, "Frequency", L"FREQUENCY"},
    {KW_REFTYPE_LOADCASE, "LoadCase", L"LOADCASE"},
};

} // namespace

// These defaults agree with the fallbacks in ReadBlock, so a state without export settings ends up
// the same as one whose attributes are missing.
KWFxStateInfoItem::KWFxStateInfoItem()
    : m_id(-1), m_name(L""), m_refValue(UNDEFINED_FLOAT), m_refType(KW_REFTYPE_TIME), m_parentID(-1), m_group(false),
      m_polygonModel(true), m_visiblePartsOnly(false), m_firstOrderNodesOnly(false) {}

KWFxStateInfoBlock::KWFxStateInfoBlock(KWFxDatabase* database, KWint id) : KWFxBlock(database, id) {
    m_blockType = KWFX_BLOCK_STATE_INFO;
}

KWFxStateInfoBlock::~KWFxStateInfoBlock() {
    DeleteItems();
}

// The list holds plain pointers that it owns, so the items must be deleted before the array is
// emptied.
void KWFxStateInfoBlock::DeleteItems() {
    for (int i = 0; i < m_items.GetNum(); ++i) delete m_items[i];
    m_items.Free();
}

void KWFxStateInfoBlock::FreeData() {
    DeleteItems();
    m_dataRead = false;
}

// With duplicate IDs the earliest item in the list wins; an unknown ID gives null. The pointer is
// good until FreeData or the destructor deletes the items.
const KWFxStateInfoItem* KWFxStateInfoBlock::FindStateInfo(int id) const {
    for (int i = 0; i < m_items.GetNum(); ++i)
        if (m_items[i]->m_id == id) return m_items[i];
    return nullptr;
}

// Shares the search of the const overload. Casting the const away is allowed because the list
// stores pointers to non-const items.
KWFxStateInfoItem* KWFxStateInfoBlock::FindStateInfo(int id) {
    return const_cast<KWFxStateInfoItem*>(static_cast<const KWFxStateInfoBlock*>(this)->FindStateInfo(id));
}

// On true the block owns the item and will delete it, so it must come from new and must not be
// added twice. On false it still belongs to the caller.
bool KWFxStateInfoBlock::AddStateInfo(KWFxStateInfoItem* item) {
    if (!item) return false;
    return m_items.SetAtGrow(m_items.GetNum(), item);
}

// Case does not matter: "loadcase" becomes "LOADCASE" and matches the third row. Empty or unlisted
// text gives KW_REFTYPE_OTHER instead of an error.
int KWFxStateInfoBlock::ReferenceTypeFromText(const KWString& text) {
    const KWString upper = text.ToUpper();
    for (const ReferenceTypeRow& row : kReferenceTypes)
        if (upper == row.read) return row.type;
    return KW_REFTYPE_OTHER;
}

// "Other" has no row in the table, yet it survives a round trip because unmatched text reads back
// as KW_REFTYPE_OTHER. "Unknown" reads back as that type too, so an unlisted number is not
// preserved.
const char* KWFxStateInfoBlock::ReferenceTypeText(int type) {
    for (const ReferenceTypeRow& row : kReferenceTypes)
        if (type == row.type) return row.written;
    return type == KW_REFTYPE_OTHER ? "Other" : "Unknown";
}

// States already added by hand stay in front of those from the file, so FindStateInfo prefers them
// when an ID occurs in both.
KWbool KWFxStateInfoBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    for (wvk::XmlElement* state = root->firstChildElement("State"); state; state = state->nextSiblingElement("State")) {
        // Held until the list takes it, so that memory running out drops it.
        std::unique_ptr<KWFxStateInfoItem> item(new KWFxStateInfoItem);
        item->m_id = state->getAttributeInt("ID", -1);
        item->m_name = KWString(state->getAttributeString("Name", wvk::String()));
        item->m_refValue = state->getAttributeFloat("RefValue", UNDEFINED_FLOAT);
        item->m_refType = ReferenceTypeFromText(KWString(state->getAttributeString("RefType", wvk::String())));
        item->m_parentID = state->getAttributeInt("ParentID", -1);
        item->m_group = state->getAttributeBool("Group", false);
        // The export settings are optional, and so are the two lists inside them; whatever is
        // absent keeps the value from the constructor.
        if (wvk::XmlElement* info = state->firstChildElement("KWFxExportInfo")) {
            item->m_polygonModel = info->getAttributeBool("PolygonModel", true);
            item->m_visiblePartsOnly = info->getAttributeBool("VisiblePartsOnly", false);
            item->m_firstOrderNodesOnly = info->getAttributeBool("FirstOrderNodesOnly", false);
            if (wvk::XmlElement* sets = info->firstChildElement("VisibleSetIDs"))
                KWFxAccess::ReadIntArrayElements(sets, &item->m_visibleSetIDs);
            if (wvk::XmlElement* flags = info->firstChildElement("PartFlags"))
                KWFxAccess::ReadIntArrayElements(flags, &item->m_partFlags);
        }
        // Release follows the append, so that the item has an owner at every moment.
        AddStateInfo(item.get());
        item.release();
    }
    m_dataRead = true;
    return true;
}

KWbool KWFxStateInfoBlock::WriteBlock() {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    for (int i = 0; i < m_items.GetNum(); ++i) {
        const KWFxStateInfoItem& item = *m_items[i];
        wvk::XmlElement* state = root->addChildElement("State");
        state->setAttributeInt("ID", item.m_id);
        state->setAttributeString("Name", item.m_name.ToWvkString());
        state->setAttributeFloatExact("RefValue", item.m_refValue);
        state->setAttributeString("RefType", ReferenceTypeText(item.m_refType));
        state->setAttributeInt("ParentID", item.m_parentID);
        state->setAttributeBool("Group", item.m_group);
        // Written for every state, even when all settings are at their defaults, and with both
        // list elements even when the arrays are empty.
        wvk::XmlElement* info = state->addChildElement("KWFxExportInfo");
        info->setAttributeBool("PolygonModel", item.m_polygonModel);
        info->setAttributeBool("VisiblePartsOnly", item.m_visiblePartsOnly);
        info->setAttributeBool("FirstOrderNodesOnly", item.m_firstOrderNodesOnly);
        KWFxAccess::AddIntArrayElements(info->addChildElement("VisibleSetIDs"), item.m_visibleSetIDs);
        KWFxAccess::AddIntArrayElements(info->addChildElement("PartFlags"), item.m_partFlags);
    }
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}
