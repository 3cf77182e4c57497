/*
 * Moves a block of finite elements between memory and the database's data files with their XML
 * description, and merges it into a KWDataFEMElements. The elements sit in groups of one element
 * type each, which the block owns and deletes. ReadBlock fills the groups through ReadGroup,
 * WriteBlock stores them through WriteGroup, and CreateFEMElements joins them into one numbering.
 * The settings for IDs, node numbering and cross sections are shared by these paths: ReadBlock
 * takes them from the XML root before it reads a group, because ReadGroup decides by them what to
 * load.
 */
#include "KWOKWFxElementBlock.h"

#include "KWElementType.h"
#include "KWFxAccessLog.h"
#include "KWODataFEMGeometry.h"
#include "KWUtils.h"

#include <climits>
#include <memory>
#include <vector>

namespace {

// The polyhedron data: group array, file suffix, descriptor child.
struct PolyhedronArray {
    // A pointer to member, so that WriteGroup and ReadGroup can walk the same table and reach the
    // right array of whichever group they hold.
    KWIntArray KWFxElementBlockGroup::*array;
    const wchar_t* suffix;
    const char* child;
    const char* readError;
};

// The suffix only names the file on writing, while reading finds the file through the child
// element. The two need not agree, as the first row shows, but changing a child name would keep
// existing data from being found. The loops over this table use a fixed count of 4.
const PolyhedronArray kPolyhedronArrays[4] = {
    {&KWFxElementBlockGroup::m_polyhedronElementNodeCounts, L"-PolyhedronStartNodes", "PolyhedronElementNodeCounts",
     "Error reading polyhedrons (PolyhedronElementNodeCounts)"},
    {&KWFxElementBlockGroup::m_polyhedronFaceCounts, L"-PolyhedronFaceCounts", "PolyhedronFaceCounts",
     "Error reading polyhedrons (PolyhedronFaceCounts)"},
    {&KWFxElementBlockGroup::m_polyhedronFaceLocalNodes, L"-PolyhedronFaceLocalNodes", "PolyhedronFaceLocalNodes",
     "Error reading polyhedrons (PolyhedronFaceLocalNodes)"},
    {&KWFxElementBlockGroup::m_polyhedronFaceNodeCounts, L"-PolyhedronFaceNodeCounts", "PolyhedronFaceNodeCounts",
     "Error reading polyhedrons (PolyhedronFaceNodeCounts)"},
};

// A type outside the table gives 0 nodes instead of reading past its end, so callers must be ready
// for 0.
int NodeCountOfType(int type) {
    return type >= 0 && type < KWFEM_NUM_ELEMENT_TYPES ? KWElementTypeTable[type].numNodes : 0;
}

// Polyhedra are not left to this test: ReadGroup checks for them separately when it skips volume
// elements.
bool IsVolumeType(int type) {
    return type >= 0 && type < KWFEM_NUM_ELEMENT_TYPES && KWElementTypeTable[type].isVolume != 0;
}

// The number is padded to four digits: number 3 with the suffix "-IDs" gives the base name
// followed by "-0003-IDs".
KWString GroupName(const KWString& base, int number, const wchar_t* suffix) {
    return KWString(L"%ls-%.4d%ls", base.GetWideChars(), number, suffix);
}

} // namespace

KWFxElementBlockGroup::KWFxElementBlockGroup() : m_elementType(KWFEM_NULL), m_numElements(0) {}

KWFxElementBlock::KWFxElementBlock(KWFxDatabase* database, KWint id)
    : KWFxBlock(database, id), m_nodeBlockID(-1), m_crossSectionsID(-1), m_numEccPerElement(-1), m_withIDs(false),
      m_mapToNodeIDs(false), m_skipVolumeElements(false) {
    m_blockType = KWFX_BLOCK_ELEMENTS;
}

KWFxElementBlock::~KWFxElementBlock() {
    DeleteGroupsFrom(0);
    DeletePropertiesFrom(0);
}

// Deletes the groups from the given position on, then shortens the array so that no dangling
// pointer stays in it. ReadBlock uses this to drop just what a failed read appended; 0 empties the
// block. A position at or past the end changes nothing.
void KWFxElementBlock::DeleteGroupsFrom(int first) {
    for (int i = first; i < m_groups.GetNum(); ++i) delete m_groups[i];
    if (first <= 0)
        m_groups.Free();
    else if (first < m_groups.GetNum())
        m_groups.Resize(first);
}

// Works as DeleteGroupsFrom does, for the property arrays, which the block also owns.
void KWFxElementBlock::DeletePropertiesFrom(int first) {
    for (int i = first; i < m_properties.GetNum(); ++i) delete m_properties[i];
    if (first <= 0)
        m_properties.Free();
    else if (first < m_properties.GetNum())
        m_properties.Resize(first);
}

// Clearing the read flag lets the next ReadBlock load the data again. The settings taken from the
// XML root keep their values.
void KWFxElementBlock::FreeData() {
    DeleteGroupsFrom(0);
    DeletePropertiesFrom(0);
    m_dataRead = false;
}

// Counts from the groups when the block is read, already has groups or has no name to look up.
// Otherwise it adds up the item counts in the XML, so the size is known without loading the data
// files.
int KWFxElementBlock::GetNumElements() {
    if (m_dataRead || m_groups.GetNum() > 0 || m_name.IsEmpty()) {
        long long sum = 0;
        for (int i = 0; i < m_groups.GetNum(); ++i) sum += m_groups[i]->m_numElements;
        // Summed in 64 bits and capped, so a huge total cannot wrap to a negative count.
        return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
    }
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) return 0;
    // Counting from the XML also updates these three members, so this call is not free of side
    // effects.
    m_nodeBlockID = root->getAttributeInt("NodeBlock", -1);
    m_mapToNodeIDs = root->getAttributeBool("MapToNodeIDs", false);
    m_withIDs = root->getAttributeBool("WithID", false);
    long long sum = 0;
    for (const wvk::XmlElement* group = root->firstChildElement("ElementGroup"); group;
         group = group->nextSiblingElement("ElementGroup")) {
        for (const wvk::XmlElement* file = group->firstChildElement("File"); file;
             file = file->nextSiblingElement("File"))
            sum += file->getAttributeInt("NumItems", 0);
    }
    // Item counts come straight from the XML and may be negative; a negative total counts as no
    // elements.
    if (sum < 0) return 0;
    return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

// Polyhedra have no fixed node count, so their connectivity length is used; other types multiply.
// For example, 10 elements of a 4-node type and a polyhedron group with 25 connectivity values
// give 40 + 25 = 65. Only groups in memory count, so an unread block gives 0.
int KWFxElementBlock::GetNumElementNodes() const {
    long long total = 0;
    for (int i = 0; i < m_groups.GetNum(); ++i) {
        const KWFxElementBlockGroup* group = m_groups[i];
        if (group->m_elementType == KWFEM_POLYHEDRON)
            total += group->m_connectivity.GetNum();
        else
            total += static_cast<long long>(group->m_numElements) * NodeCountOfType(group->m_elementType);
    }
    return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

// Unlike GetNumElements, this returns the XML value without storing it in the block. A block that
// is read or has no name answers from its member; a missing root gives -1.
int KWFxElementBlock::GetNodeBlockIDFromXml() {
    if (m_dataRead || m_name.IsEmpty()) return m_nodeBlockID;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    return root ? root->getAttributeInt("NodeBlock", -1) : -1;
}

// On success the block takes ownership and deletes the group later. On false the group was not
// stored and stays with the caller.
bool KWFxElementBlock::AddElementGroup(KWFxElementBlockGroup* group) {
    if (!group) return false;
    if (m_groups.GetNum() > 0 && group->HasIDs() != m_withIDs) {
        KWFX_LOG_ERROR(
            wvk::String("Either all element groups must have IDs or none. (Element block ID %1)").arg(m_id, 0, L' '));
        return false;
    }
    // The first group settles whether the block has IDs, and later groups must agree with it,
    // since one flag governs writing and reading for the whole block.
    if (m_groups.GetNum() == 0) m_withIDs = group->HasIDs();
    m_groups.SetAtGrow(m_groups.GetNum(), group);
    return true;
}

// Returns the position in group order, not the value in m_elementIndices. With 10 elements in the
// first group, an ID found at place 3 of the second gives 13. A duplicate ID gives its first
// occurrence by group, an unknown one -1.
int KWFxElementBlock::GetElementIndex(int elementID) const {
    int before = 0;
    for (int i = 0; i < m_groups.GetNum(); ++i) {
        const KWFxElementBlockGroup* group = m_groups[i];
        const int at = group->m_elementIDs.Find(elementID);
        if (at >= 0) return at + before;
        before += group->m_numElements;
    }
    return -1;
}

// The IDs are appended in group order, the same order GetElementIndex counts in. A group without
// IDs adds nothing, so the result can be shorter than the element count.
bool KWFxElementBlock::GetElementIDs(KWIntArray* ids) {
    if (!ids) return false;
    ids->Alloc(GetNumElements(), ids->GetGrowBy(), false);
    for (int i = 0; i < m_groups.GetNum(); ++i) ids->Append(m_groups[i]->m_elementIDs);
    return true;
}

// Replaces the stored indices with 0, 1, 2 and so on, running on from one group to the next.
// Groups without indices are passed over and use up no numbers.
void KWFxElementBlock::RenumberElementIndices() {
    int next = 0;
    for (int i = 0; i < m_groups.GetNum(); ++i) {
        KWIntArray& indices = m_groups[i]->m_elementIndices;
        int* values = indices.GetDataPtr();
        for (int k = 0; k < indices.GetNum(); ++k) values[k] = next++;
    }
}

bool KWFxElementBlock::AddProperties(const KWIntArray& values) {
    std::unique_ptr<KWIntArray> copy(new KWIntArray(values));
    // The copy stays with the smart pointer until the array has stored it, so a failure while
    // growing the array does not leak it.
    m_properties.SetAtGrow(m_properties.GetNum(), copy.get());
    copy.release();
    return true;
}

// Writes the data files of one group and adds its ElementGroup element under the root. It returns
// at the first failed data write; WriteBlock then gives up before the XML is written, so a partly
// filled element never reaches the disk.
KWbool KWFxElementBlock::WriteGroup(wvk::XmlElement* root, const KWString& base, int number,
                                    const KWFxElementBlockGroup& group) {
    wvk::XmlElement* element = root->addChildElement("ElementGroup");
    element->setAttributeString("Type", KWElementTypeName(group.m_elementType).ToWvkString());
    // ReadGroup needs this length for polyhedra, where it cannot be worked out from the type and
    // the element count.
    element->setAttributeInt("NumElementNodes", group.m_connectivity.GetNum());

    const KWString connectivityName = GroupName(base, number, L"");
    KWString idsName(L"");
    // Follows the block's flag, not the group's own content. The name stays empty without IDs and
    // is handed on as such to AddFileElement below.
    if (m_withIDs) {
        idsName = GroupName(base, number, L"-IDs");
        if (!m_database->WriteDataInt(idsName, group.m_elementIDs, 1)) return false;
    }
    // Indices are optional per group; without this child element, ReadGroup leaves the array empty
    // and CreateFEMElements numbers the elements in sequence.
    if (group.m_elementIndices.GetNum() > 0) {
        const KWString name = GroupName(base, number, L"-ElementIndices");
        if (!m_database->WriteDataInt(name, group.m_elementIndices, 1)) return false;
        m_database->AddNamedFileElement(element, KWString(L"ElementIndices"), name, group.m_elementIndices.GetNum());
    }
    // One element per line; polyhedra one value per line.
    const int perElement = NodeCountOfType(group.m_elementType);
    const KWuint perLine = group.m_elementType == KWFEM_POLYHEDRON || perElement < 1 ? 1u : KWuint(perElement);
    // Node indices are zero-based in memory and one-based in the file, so 0 is written as 1. When
    // the connectivity maps to node IDs, the values are written unchanged. ReadGroup undoes the
    // shift under the same flag, so both sides must change together.
    if (m_mapToNodeIDs) {
        if (!m_database->WriteDataInt(connectivityName, group.m_connectivity, perLine)) return false;
    } else {
        if (!m_database->WriteDataIntPlusOne(connectivityName, group.m_connectivity, perLine)) return false;
    }
    if (!m_database->AddFileElement(element, connectivityName, group.m_numElements, idsName)) {
        KWFX_LOG_ERROR(wvk::String("Error adding '%1' to database.").arg(connectivityName.ToWvkString()));
        return false;
    }
    // The three arrays go out together, because ReadGroup rejects a mapping that lacks its
    // directions or eccentricities.
    if (m_crossSectionsID >= 0 && group.m_expansionMapping.GetNum() > 0) {
        const KWString mapping = GroupName(base, number, L"-ExpansionMapping");
        const KWString directions = GroupName(base, number, L"-Directions");
        const KWString eccentricities = GroupName(base, number, L"-Eccentricities");
        if (!m_database->WriteDataInt(mapping, group.m_expansionMapping, 1)) return false;
        if (!m_database->WriteDataVector(directions, group.m_directions)) return false;
        if (!m_database->WriteDataVector(eccentricities, group.m_eccentricities)) return false;
        m_database->AddNamedFileElement(element, KWString(L"ElementToCrossSectionMapping"), mapping,
                                        group.m_expansionMapping.GetNum());
        m_database->AddNamedFileElement(element, KWString(L"Directions"), directions, group.m_directions.GetNum());
        m_database->AddNamedFileElement(element, KWString(L"Eccentricities"), eccentricities,
                                        group.m_eccentricities.GetNum());
    }
    // The four files are written before any of them is named in the XML element.
    if (group.m_elementType == KWFEM_POLYHEDRON) {
        KWString names[4];
        for (int k = 0; k < 4; ++k) {
            names[k] = GroupName(base, number, kPolyhedronArrays[k].suffix);
            if (!m_database->WriteDataInt(names[k], group.*kPolyhedronArrays[k].array, 1)) return false;
        }
        for (int k = 0; k < 4; ++k)
            m_database->AddNamedFileElement(element, KWString(kPolyhedronArrays[k].child), names[k],
                                            (group.*kPolyhedronArrays[k].array).GetNum());
    }
    return true;
}

// Data files come first and the XML that refers to them last, so a failure on the way leaves no
// new XML pointing at missing data.
KWbool KWFxElementBlock::WriteBlock() {
    if (!m_database) return false;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeInt("NodeBlock", m_nodeBlockID);
    root->setAttributeBool("MapToNodeIDs", m_mapToNodeIDs);
    root->setAttributeBool("WithID", m_withIDs);
    // Both attributes are left out without cross sections; ReadBlock then falls back to -1, which
    // also switches off the cross section part of ReadGroup.
    if (m_crossSectionsID >= 0) {
        root->setAttributeInt("CrossSectionsID", m_crossSectionsID);
        root->setAttributeInt("NumEccPerElement", m_numEccPerElement);
    }
    const KWString base = GetBaseName();
    // Files are numbered from 1, so the first group gets "-0001".
    for (int i = 0; i < m_groups.GetNum(); ++i)
        if (!WriteGroup(root, base, i + 1, *m_groups[i])) return false;
    for (int i = 0; i < m_properties.GetNum(); ++i) {
        const KWIntArray& values = *m_properties[i];
        // Empty arrays get neither file nor element, but still use up their number: with the
        // second of three empty, the files are 0001 and 0003. After reading back, the third has
        // moved up to second place.
        if (values.GetNum() == 0) continue;
        wvk::XmlElement* properties = root->addChildElement("Properties");
        const KWString name = GroupName(base, i + 1, L"-Properties");
        if (!m_database->WriteDataInt(name, values, 1)) return false;
        m_database->AddFileElement(properties, name, values.GetNum(), KWString(L""));
    }
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}

// Builds one group from its XML element and hands it out through the second parameter, for the
// caller to own. The block's flags must already be set from the root. Errors are logged here, and
// on false nothing is handed out.
bool KWFxElementBlock::ReadGroup(const wvk::XmlElement* element, KWFxElementBlockGroup** out) {
    *out = nullptr;
    const KWString typeName(element->getAttributeString("Type", wvk::String()));
    const int numElementNodes = element->getAttributeInt("NumElementNodes", -1);
    const int type = KWElementTypeFromName(typeName);
    // Skipping counts as success with a null group, so the caller has to test the pointer as well
    // as the result. No data file has been touched at this point.
    if (m_skipVolumeElements && (IsVolumeType(type) || type == KWFEM_POLYHEDRON)) return true;

    KWString fileName;
    KWString idsName;
    int numItems = -1;
    if (!m_database->ReadFileElement(element, &fileName, &numItems, &idsName)) {
        KWFX_LOG_ERROR(wvk::String("Cannot get element info from Xml (Element block ID %1)").arg(m_id, 0, L' '));
        return false;
    }
    // Counts from the file never size more than an int can count.
    long long length = type == KWFEM_POLYHEDRON
                           ? numElementNodes
                           : static_cast<long long>(NodeCountOfType(type)) * static_cast<long long>(numItems);
    // With 10 items of a 4-node type, 40 values are expected; a polyhedron group takes
    // NumElementNodes instead. If that attribute is missing, its length is -1, which is an error
    // when there are items and harmless when there are none. A type outside the table has length 0
    // and reads no connectivity.
    if (numItems < 0 || length > INT_MAX || (type == KWFEM_POLYHEDRON && numItems > 0 && length < 0)) {
        KWFX_LOG_ERROR("Error reading element data");
        return false;
    }
    // Held until handed out, so that memory running out drops it.
    std::unique_ptr<KWFxElementBlockGroup> group(new KWFxElementBlockGroup);
    group->m_elementType = type;
    // From here each step runs only while this stays true, so the first error is the only one
    // logged and the group is dropped at the single exit below.
    bool ok = true;
    if (length > 0 && !m_database->ReadDataInt(fileName, &group->m_connectivity, static_cast<int>(length))) {
        KWFX_LOG_ERROR("Error reading element data");
        ok = false;
    }
    group->m_numElements = numItems;
    // A blank file name leaves the IDs empty without failing. CreateFEMElements later refuses such
    // a group if it has elements and the block is marked as having IDs.
    if (ok && m_withIDs && !idsName.IsBlank() && !m_database->ReadDataInt(idsName, &group->m_elementIDs, numItems)) {
        KWFX_LOG_ERROR("Error reading element data");
        ok = false;
    }
    KWString name;
    int count = -1;
    // A missing child element is fine, but one whose data cannot be read fails the group.
    if (ok && m_database->ReadNamedFileElement(element, KWString(L"ElementIndices"), &name, &count) &&
        !m_database->ReadDataInt(name, &group->m_elementIndices, count)) {
        KWFX_LOG_ERROR("Error reading element indices");
        ok = false;
    }
    // Relies on ReadBlock having set the cross sections ID first; without it the mapping is
    // ignored even if the XML has one.
    if (ok && m_crossSectionsID >= 0 &&
        m_database->ReadNamedFileElement(element, KWString(L"ElementToCrossSectionMapping"), &name, &count)) {
        // A mapping without its directions or eccentricities is not readable.
        KWString directions, eccentricities;
        int numDirections = -1, numEccentricities = -1;
        if (!m_database->ReadDataInt(name, &group->m_expansionMapping, count) ||
            !m_database->ReadNamedFileElement(element, KWString(L"Directions"), &directions, &numDirections) ||
            !m_database->ReadDataVector(directions, &group->m_directions, numDirections) ||
            !m_database->ReadNamedFileElement(element, KWString(L"Eccentricities"), &eccentricities,
                                              &numEccentricities) ||
            !m_database->ReadDataVector(eccentricities, &group->m_eccentricities, numEccentricities)) {
            KWFX_LOG_ERROR("Error reading element data");
            ok = false;
        }
    }
    for (int k = 0; ok && k < 4; ++k) {
        // Each of the four arrays may be absent here. CreateFEMElements checks later that the
        // element node counts cover all the elements.
        if (!m_database->ReadNamedFileElement(element, KWString(kPolyhedronArrays[k].child), &name, &count)) continue;
        if (!m_database->ReadDataInt(name, &((*group).*kPolyhedronArrays[k].array), count)) {
            KWFX_LOG_ERROR(kPolyhedronArrays[k].readError);
            ok = false;
        }
    }
    // Shifts the node indices in place to zero-based, so it must run exactly once for the data
    // read. Empty connectivity is passed over, and a failed conversion fails the group.
    if (ok && !m_mapToNodeIDs && group->m_connectivity.GetNum() > 0 &&
        !KWArrayOneToZeroBased(group->m_connectivity.GetDataPtr(), group->m_connectivity.GetNum())) {
        KWFX_LOG_ERROR("Internal KWF Error!");
        ok = false;
    }
    if (!ok) return false;
    *out = group.release();
    return true;
}

// Loads settings, groups and properties, and marks the block as read only when all of it worked. A
// second call returns at once until FreeData clears the mark.
KWbool KWFxElementBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    // These must be set before the loops, since ReadGroup uses them to choose the ID file, the
    // index shift and the cross section data.
    m_nodeBlockID = root->getAttributeInt("NodeBlock", -1);
    m_mapToNodeIDs = root->getAttributeBool("MapToNodeIDs", false);
    m_withIDs = root->getAttributeBool("WithID", false);
    m_crossSectionsID = root->getAttributeInt("CrossSectionsID", -1);
    m_numEccPerElement = root->getAttributeInt("NumEccPerElement", -1);

    // A failed read drops what it appended, so a retry does not double it.
    const int firstGroup = m_groups.GetNum();
    const int firstProperty = m_properties.GetNum();
    for (const wvk::XmlElement* element = root->firstChildElement("ElementGroup"); element;
         element = element->nextSiblingElement("ElementGroup")) {
        KWFxElementBlockGroup* read = nullptr;
        if (!ReadGroup(element, &read)) {
            // Properties have not been read yet, so only the groups need to be taken back.
            DeleteGroupsFrom(firstGroup);
            return false;
        }
        std::unique_ptr<KWFxElementBlockGroup> group(read);
        // A skipped volume group arrives as null and is not stored. Release comes after the
        // append, so the group still has an owner if growing the array fails.
        if (group) m_groups.SetAtGrow(m_groups.GetNum(), group.get());
        group.release();
    }
    // Leaving out volume groups opens gaps in the indices. If only a group with indices 5 and 7
    // remains, CreateFEMElements would reject them as outside its 2 elements; renumbered, they
    // become 0 and 1.
    if (m_skipVolumeElements) RenumberElementIndices();
    for (const wvk::XmlElement* element = root->firstChildElement("Properties"); element;
         element = element->nextSiblingElement("Properties")) {
        KWString fileName;
        int numItems = -1;
        // An entry without usable file information is skipped, whereas one whose data fails to
        // load undoes the whole read.
        if (!m_database->ReadFileElement(element, &fileName, &numItems, nullptr)) continue;
        std::unique_ptr<KWIntArray> values(new KWIntArray);
        if (!m_database->ReadDataInt(fileName, values.get(), numItems)) {
            KWFX_LOG_ERROR("Error reading element data");
            DeleteGroupsFrom(firstGroup);
            DeletePropertiesFrom(firstProperty);
            return false;
        }
        m_properties.SetAtGrow(m_properties.GetNum(), values.get());
        values.release();
    }
    m_dataRead = true;
    return true;
}

// Merges the groups into one new element object that the caller owns, or returns null when the
// groups do not fit together. A named block must have been read first; otherwise the count would
// come from the XML while there are no groups to fill the elements from.
KWDataFEMElements* KWFxElementBlock::CreateFEMElements() {
    const int n = GetNumElements();
    const int total = GetNumElementNodes();
    const int numGroups = m_groups.GetNum();
    // Every group must hold the nodes its element count (or its polyhedron
    // node counts) asks for, and indices must stay within the elements.
    for (int g = 0; g < numGroups; ++g) {
        const KWFxElementBlockGroup* group = m_groups[g];
        long long needed = 0;
        if (group->m_elementType == KWFEM_POLYHEDRON) {
            // The node counts are read once per element here and again when filling, so a shorter
            // array has to be refused before either loop.
            if (group->m_polyhedronElementNodeCounts.GetNum() < group->m_numElements) return nullptr;
            for (int e = 0; e < group->m_numElements; ++e) {
                const int count = group->m_polyhedronElementNodeCounts[e];
                if (count < 0) return nullptr;
                needed += count;
            }
        } else {
            needed = static_cast<long long>(group->m_numElements) * NodeCountOfType(group->m_elementType);
        }
        // A negative element count makes the needed length zero or negative and would pass the
        // comparison, hence its own test. Connectivity longer than needed is accepted.
        if (group->m_numElements < 0 || needed > group->m_connectivity.GetNum()) return nullptr;
        if (m_withIDs && group->m_elementIDs.GetNum() < group->m_numElements) return nullptr;
        const KWIntArray& indices = group->m_elementIndices;
        if (indices.GetNum() > 0) {
            if (indices.GetNum() < group->m_numElements) return nullptr;
            // These values become positions in the arrays below, so they must lie in 0 to n - 1.
            for (int e = 0; e < group->m_numElements; ++e)
                if (indices[e] < 0 || indices[e] >= n) return nullptr;
        }
    }

    std::unique_ptr<KWDataFEMElements> elements(new KWDataFEMElements);
    elements->Allocate(n, total, numGroups > 1, m_withIDs, false, 0, false);
    // One group means one type for all elements, set once here. With several groups, each element
    // gets its own type in the filling loop.
    if (numGroups == 1) elements->SetSingleElementType(m_groups[0]->m_elementType);

    std::vector<int> starts;
    if (numGroups > 1 && m_groups[0]->m_elementIndices.GetNum() > 0) {
        // With indices, elements of different groups can interleave, so node counts are first
        // gathered by final element number; -1 marks an element not yet placed.
        std::vector<int> counts(static_cast<size_t>(n), -1);
        for (int g = 0; g < numGroups; ++g) {
            const KWFxElementBlockGroup* group = m_groups[g];
            if (group->m_elementIndices.GetNum() == 0) continue;
            const int perElement = NodeCountOfType(group->m_elementType);
            for (int e = 0; e < group->m_numElements; ++e)
                counts[group->m_elementIndices[e]] =
                    group->m_elementType == KWFEM_POLYHEDRON ? group->m_polyhedronElementNodeCounts[e] : perElement;
        }
        // Running sums turn the counts into starts. If one group puts 3-node elements at 0 and 2,
        // and another a 4-node element at 1, the counts 3, 4, 3 give the starts 0, 3, 7 and the
        // end 10.
        starts.assign(static_cast<size_t>(n) + 1, 0);
        for (int i = 0; i < n; ++i) {
            // An element no group places has no nodes.
            starts[i + 1] = starts[i] + (counts[i] < 0 ? 0 : counts[i]);
        }
    }

    // The number runs on across groups and places elements that have no index; the offset is where
    // the current group's nodes begin in the merged connectivity.
    int number = 0;
    int offset = 0;
    KWIntArray* ids = m_withIDs ? elements->GetElementIds() : nullptr;
    for (int g = 0; g < numGroups; ++g) {
        const KWFxElementBlockGroup* group = m_groups[g];
        const bool hasIndices = group->m_elementIndices.GetNum() > 0;
        const bool polyhedron = group->m_elementType == KWFEM_POLYHEDRON;
        const int perElement = NodeCountOfType(group->m_elementType);
        const int* nodes = group->m_connectivity.GetDataPtr();
        int local = 0;
        for (int e = 0; e < group->m_numElements; ++e, ++number) {
            // Stored indices decide the place if the group has them. Otherwise a second group
            // following one of 10 elements begins at 10.
            const int element = hasIndices ? group->m_elementIndices[e] : number;
            if (element < 0 || element >= n) continue;
            const int count = polyhedron ? group->m_polyhedronElementNodeCounts[e] : perElement;
            // The start must be set before the nodes are handed over. It comes from the running
            // sums where those were built, else from the group's offset plus the nodes already
            // used in the group.
            elements->SetElementStart(element, starts.empty() ? offset + local : starts[element]);
            if (numGroups > 1) elements->SetElementType(element, group->m_elementType);
            elements->SetElementNodes(element, count, nodes + local);
            if (ids) ids->GetDataPtr()[element] = group->m_elementIDs[e];
            local += count;
        }
        offset += group->m_connectivity.GetNum();
    }
    elements->SetNumElements(GetNumElements());
    return elements.release();
}
