/*
 * Keeps, for each geometry index, a list of parts with their parent, name and boundary condition
 * flag, and converts these lists to and from XML. The number of lists is set first, then parts are
 * added to them, either by a caller or by ReadBlock, which goes through the same two methods. A
 * successful read is remembered, so further reads do nothing until FreeData.
 */
#include "KWOKWFxGeometryInfoBlock.h"

#include "KWFxAccessLog.h"

KWFxGeometryInfoBlock::KWFxGeometryInfoBlock(KWFxDatabase* database, KWint id) : KWFxBlock(database, id) {
    m_blockType = KWFX_BLOCK_GEOMETRY_INFO;
}

KWFxGeometryInfoBlock::~KWFxGeometryInfoBlock() {}

void KWFxGeometryInfoBlock::SetGeometryCountPerState(int n) {
    // A negative count is taken as zero. Shrinking drops the lists at the end, while those below n
    // keep their parts.
    m_parts.resize(n < 0 ? 0 : static_cast<size_t>(n));
}

void KWFxGeometryInfoBlock::AddPart(KWFxGeometryInfoPartList& parts, int partID, int parentPartID, const KWString& name,
                                    bool boundaryCondition) {
    KWFxGeometryInfoPart part;
    part.m_partID = partID;
    part.m_parentPartID = parentPartID;
    part.m_partName = name;
    part.m_boundaryCondition = boundaryCondition;
    parts.push_back(part);
}

void KWFxGeometryInfoBlock::FreeData() {
    // Swapping with an empty temporary also gives back the vector's memory, which clear() would
    // keep as capacity.
    std::vector<KWFxGeometryInfoPartList>().swap(m_parts);
    m_dataRead = false;
}

KWbool KWFxGeometryInfoBlock::WriteBlock() {
    if (!m_database) return false;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeInt("GeometryCountPerState", GetGeometryCountPerState());
    for (size_t g = 0; g < m_parts.size(); ++g) {
        wvk::XmlElement* geometry = root->addChildElement("Geometry");
        // The element is written even for a geometry without parts, because ReadBlock refuses a
        // count larger than the number of Geometry elements.
        geometry->setAttributeInt("Index", static_cast<int>(g));
        for (const KWFxGeometryInfoPart& part : m_parts[g]) {
            wvk::XmlElement* element = geometry->addChildElement("Part");
            element->setAttributeInt("PartID", part.m_partID);
            element->setAttributeInt("ParentPartID", part.m_parentPartID);
            element->setAttributeString("PartName", part.m_partName.ToWvkString());
            element->setAttributeBool("BoundaryCondition", part.m_boundaryCondition);
        }
    }
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}

KWbool KWFxGeometryInfoBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    const int count = root->getAttributeInt("GeometryCountPerState", -1);
    // One Geometry element per index is written: a larger count is forged
    // and must not size the lists.
    int numGeometries = 0;
    // Runs at most one past count, enough to settle the test below: with a count of 2 and five
    // elements it stops at 3. A missing attribute gives -1, so the loop never starts and the count
    // is refused.
    for (const wvk::XmlElement* g = root->firstChildElement("Geometry"); g && numGeometries <= count;
         g = g->nextSiblingElement("Geometry"))
        ++numGeometries;
    if (count < 0 || count > numGeometries) {
        KWFX_LOG_ERROR("GeometryInfo::GeometryCountPerState invalid");
        return false;
    }
    // A failed read gives back the lists held before it.
    std::vector<KWFxGeometryInfoPartList> before(m_parts);
    // Lists below the new count survive the resize, so parts read now are appended after any
    // already held there.
    SetGeometryCountPerState(count);
    for (const wvk::XmlElement* geometry = root->firstChildElement("Geometry"); geometry;
         geometry = geometry->nextSiblingElement("Geometry")) {
        const int index = geometry->getAttributeInt("Index", -1);
        // A missing Index reads as -1 and is refused too. The check must come before the index is
        // used on m_parts, which has exactly count entries.
        if (index < 0 || index >= count) {
            KWFX_LOG_ERROR("GeometryInfo::Geometry::Index invalid");
            m_parts.swap(before);
            return false;
        }
        KWFxGeometryInfoPartList& parts = m_parts[static_cast<size_t>(index)];
        for (const wvk::XmlElement* part = geometry->firstChildElement("Part"); part;
             part = part->nextSiblingElement("Part")) {
            AddPart(parts, part->getAttributeInt("PartID", -1), part->getAttributeInt("ParentPartID", -1),
                    KWString(part->getAttributeString("PartName", wvk::String())),
                    part->getAttributeBool("BoundaryCondition", false));
        }
    }
    // Reached only when every element was accepted, so after a failure the next call parses the
    // XML again.
    m_dataRead = true;
    return true;
}
