/*
 * Keeps a set of elements as reference-counted groups of item numbers and moves it between memory
 * and the database. ReadBlock turns every Items element of the block's XML into a group and
 * fetches its numbers from a separate data entry; WriteBlock goes the other way, data entries
 * first and the XML last. AddItem and AddItems fill a set by hand through GroupOf. m_dataRead
 * stops a second read from appending the groups again, and FreeData clears it together with the
 * groups.
 */
#include "KWOKWFxSetBlock.h"

#include "KWFxAccessLog.h"

#include <climits>
#include <memory>

// A total of -1 means that no count was stated, which makes GetTotalNumItems count the groups
// instead.
KWFxSetBlock::KWFxSetBlock(KWFxDatabase* database, KWint id)
    : KWFxBlock(database, id), m_setID(-1), m_setName(L""), m_itemType(KW_ITEMTYPE_ELEMENT),
      m_itemsSpecifiedAsIDs(false), m_totalNumItems(-1), m_dataInMemory(false) {
    m_blockType = KWFX_BLOCK_SET;
}

KWFxSetBlock::~KWFxSetBlock() {
    ReleaseGroups(0);
}

// Gives up the list's references from index from onwards, then shortens the list to match. With 2
// groups held before a read that appended 3 more, ReleaseGroups(2) releases indexes 2 to 4 and
// leaves the first two alone; 0 empties the list.
void KWFxSetBlock::ReleaseGroups(int from) {
    for (int i = from; i < m_groups.GetNum(); ++i) m_groups[i]->Release();
    m_groups.Resize(from);
}

void KWFxSetBlock::FreeData() {
    ReleaseGroups(0);
    m_dataRead = false;
}

bool KWFxSetBlock::SetItemType(int type) {
    if (type != KW_ITEMTYPE_ELEMENT) return false;
    m_itemType = type;
    return true;
}

// A count stated in the metadata wins, so the size is known before the groups are read. Without
// one, groups of 3 and 5 items give 8, and a set with neither groups nor a finished read gives
// UNDEFINED_INT rather than 0.
int KWFxSetBlock::GetTotalNumItems() const {
    if (m_totalNumItems >= 0) return m_totalNumItems;
    if (!m_dataRead && m_groups.GetNum() == 0) return UNDEFINED_INT;
    // Summed in 64 bits, so that many large groups cap at INT_MAX instead of overflowing.
    long long total = 0;
    for (int i = 0; i < m_groups.GetNum(); ++i) total += m_groups[i]->m_items.GetNum();
    return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

// Appends the group and takes a reference for the list. The reference comes after the slot is
// secured, so a false return leaves the group's count as the caller had it.
bool KWFxSetBlock::AddItemGroup(KWFxSetBlockItems* group) {
    if (!group || !m_groups.SetAtGrow(m_groups.GetNum(), group)) return false;
    group->AddRef();
    return true;
}

// Finds the first group with this block ID by linear search, or appends a new, empty element
// group. The list holds the reference; callers use the pointer without releasing it.
KWFxSetBlockItems* KWFxSetBlock::GroupOf(int blockID) {
    for (int i = 0; i < m_groups.GetNum(); ++i)
        if (m_groups[i]->m_blockID == blockID) return m_groups[i];
    // Unreferenced until the list takes it: memory running out drops it.
    std::unique_ptr<KWFxSetBlockItems> group(new KWFxSetBlockItems);
    group->m_blockID = blockID;
    group->m_blockType = KWFX_BLOCK_ELEMENTS;
    AddItemGroup(group.get());
    return group.release();
}

bool KWFxSetBlock::AddItem(int item, int blockID) {
    GroupOf(blockID)->m_items.Add(item);
    return true;
}

// A null pointer is accepted with a count of 0, which still creates the group if the block has
// none yet.
bool KWFxSetBlock::AddItems(const int* items, int count, int blockID) {
    if (count > 0 && !items) return false;
    GroupOf(blockID)->m_items.AppendValues(items, count);
    return true;
}

KWbool KWFxSetBlock::DoReadMetaData(const wvk::XmlElement* root) {
    if (!root) return false;
    m_setID = root->getAttributeInt("SetID", -1);
    m_setName = KWString(root->getAttributeString("Name", wvk::String()));
    m_itemsSpecifiedAsIDs = root->getAttributeBool("ItemsSpecifiedAsIDs", false);
    m_totalNumItems = root->getAttributeInt("TotalNumItems", 0);
    // A missing type counts as Element, and case and outer blanks do not matter: " ELEMENT "
    // passes. The fields above are already overwritten when another type makes this return false.
    KWString itemType(root->getAttributeString("ItemType", wvk::String("Element")));
    itemType.MakeLower();
    itemType.Trim();
    if (itemType != L"element") {
        KWFX_LOG_ERROR("Only element sets are supported");
        return false;
    }
    return true;
}

KWbool KWFxSetBlock::ReadMetaData() {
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

KWbool KWFxSetBlock::ReadBlock() {
    if (m_dataRead || m_dataInMemory) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    if (!DoReadMetaData(root)) return false;
    // A failed read takes back what it appended, so that the next read
    // does not append the same groups twice.
    const int held = m_groups.GetNum();
    for (const wvk::XmlElement* element = root->firstChildElement("Items"); element;
         element = element->nextSiblingElement("Items")) {
        // Unreferenced until the list takes it: memory running out drops it.
        std::unique_ptr<KWFxSetBlockItems> group(new KWFxSetBlockItems);
        group->m_blockID = element->getAttributeInt("BlockID", -1);
        group->m_blockType = KWFxBlockTypeFromName(KWString(element->getAttributeString("BlockType", wvk::String())));
        if (group->m_blockType != KWFX_BLOCK_ELEMENTS) {
            // The group of this round is not in the list yet; its unique_ptr frees it, while this
            // call drops the ones from earlier rounds.
            ReleaseGroups(held);
            KWFX_LOG_ERROR("Only element sets are supported");
            return false;
        }
        KWString fileName;
        int numItems = -1;
        // Without a file element the data read is skipped and the group stays empty but is kept.
        // WriteBlock produces just such an Items element for a group with no items.
        if (m_database->ReadFileElement(element, &fileName, &numItems, nullptr) &&
            !m_database->ReadDataInt(fileName, &group->m_items, numItems)) {
            ReleaseGroups(held);
            KWFX_LOG_ERROR("Error reading set data");
            return false;
        }
        // The list's reference has to exist before the unique_ptr lets go, otherwise nothing would
        // own the group.
        AddItemGroup(group.get());
        group.release();
    }
    m_dataRead = true;
    return true;
}

KWbool KWFxSetBlock::WriteBlock() {
    if (!m_database) return false;
    // Groups of other blocks would be written, but never read back.
    bool elementsOnly = m_itemType == KW_ITEMTYPE_ELEMENT;
    for (int i = 0; i < m_groups.GetNum() && elementsOnly; ++i)
        elementsOnly = m_groups[i]->m_blockType == KWFX_BLOCK_ELEMENTS;
    if (!elementsOnly) {
        KWFX_LOG_ERROR("Only element sets are supported");
        return false;
    }
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeInt("SetID", m_setID);
    root->setAttributeString("Name", m_setName.ToWvkString());
    root->setAttributeBool("ItemsSpecifiedAsIDs", m_itemsSpecifiedAsIDs);
    root->setAttributeInt("TotalNumItems", GetTotalNumItems());
    root->setAttributeString("ItemType", "Element");
    const KWString base = GetBaseName();
    for (int i = 0; i < m_groups.GetNum(); ++i) {
        const KWFxSetBlockItems& group = *m_groups[i];
        wvk::XmlElement* element = root->addChildElement("Items");
        element->setAttributeInt("BlockID", group.m_blockID);
        element->setAttributeString("BlockType", KWFxBlockTypeName(group.m_blockType));
        if (group.m_items.GetNum() < 1) continue;
        // Numbered by position in the list, empty groups included: if the second of three groups
        // is empty, the entries end in -0001 and -0003.
        const KWString name = base + KWString("-%.4d", i + 1);
        if (!m_database->WriteDataInt(name, group.m_items, 1)) return false;
        m_database->AddFileElement(element, name, group.m_items.GetNum(), KWString(L""));
    }
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}
