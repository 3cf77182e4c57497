/*
 * Stores polygons as one flat list of zero-based node indices plus a start offset per polygon,
 * with optional polygon IDs, and moves them between memory, an XML description and data files.
 * Callers fill the arrays through the setters, or call AllocatePolygons and then AddPolygon for
 * each polygon. WriteBlock stores no offsets: it makes the nodes one-based and negates the last
 * one of a polygon, and ReadBlock has DecodePolygons rebuild the offsets from those signs. Once
 * m_dataRead is set, ReadBlock returns at once until FreeData resets it.
 */
#include "KWOKWFxIndexedFaceSetBlock.h"

#include "KWFxAccessLog.h"
#include "KWIFS.h"

#include <climits>
#include <memory>

// A null m_polygonIDs means the polygons carry no IDs, which differs from an empty array:
// WriteBlock derives WithID from the pointer alone.
KWFxIndexedFaceSetBlock::KWFxIndexedFaceSetBlock(KWFxDatabase* database, KWint id)
    : KWFxBlock(database, id), m_nodeBlockID(-1), m_polygonIDs(nullptr), m_mapToNodeIDs(false) {
    m_blockType = KWFX_BLOCK_INDEXED_FACE_SET;
}

KWFxIndexedFaceSetBlock::~KWFxIndexedFaceSetBlock() {
    delete m_polygonIDs;
}

// Leaves m_dataRead and the XML attributes alone, so ReadBlock can use it both to start empty and
// to back out of a failed load. The pointer must become null because the destructor deletes it
// again and AddPolygon tests it.
void KWFxIndexedFaceSetBlock::Clear() {
    m_connectivity.Free();
    m_polygonOffsets.Free();
    delete m_polygonIDs;
    m_polygonIDs = nullptr;
}

void KWFxIndexedFaceSetBlock::FreeData() {
    Clear();
    m_dataRead = false;
}

int KWFxIndexedFaceSetBlock::GetNodeBlockIDFromXml() {
    // Answers from the member once the block is loaded or when it has no name to look up.
    // Otherwise just the attribute is parsed; neither the arrays nor m_nodeBlockID change.
    if (m_dataRead || m_name.IsEmpty()) return m_nodeBlockID;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    return root ? root->getAttributeInt("NodeBlock", -1) : -1;
}

void KWFxIndexedFaceSetBlock::SetConnectivity(const KWIntArray& connectivity) {
    if (&connectivity != &m_connectivity) m_connectivity = connectivity;
}

void KWFxIndexedFaceSetBlock::SetConnectivity(const int* values, int n) {
    m_connectivity.Free();
    if (values && n > 0) m_connectivity.SetData(values, n, 0);
}

// Offsets have one entry per polygon and no closing entry. A triangle followed by a quad has
// offsets 0, 3 and a connectivity of 7 values; the end of the quad is the connectivity length.
void KWFxIndexedFaceSetBlock::SetPolygonOffsets(const KWIntArray& offsets) {
    if (&offsets != &m_polygonOffsets) m_polygonOffsets = offsets;
}

void KWFxIndexedFaceSetBlock::SetPolygonOffsets(const int* values, int n) {
    m_polygonOffsets.Free();
    if (values && n > 0) m_polygonOffsets.SetData(values, n, 0);
}

bool KWFxIndexedFaceSetBlock::SetPolygonIDs(const KWIntArray& ids) {
    if (!m_polygonIDs) m_polygonIDs = new KWIntArray;
    if (&ids != m_polygonIDs) *m_polygonIDs = ids;
    return true;
}

// Reserves room for AddPolygon, which never grows the arrays: numConnectivity is the sum of the
// node counts over all polygons, so a triangle and a quad need 2 and 7.
bool KWFxIndexedFaceSetBlock::AllocatePolygons(int numPolygons, int numConnectivity, bool withIDs) {
    if (numPolygons < 0) numPolygons = 0;
    if (numConnectivity < 0) numConnectivity = 0;
    m_polygonOffsets.Free();
    m_connectivity.Free();
    if (numPolygons > 0) m_polygonOffsets.Alloc(numPolygons, m_polygonOffsets.GetGrowBy(), false);
    if (numConnectivity > 0) m_connectivity.Alloc(numConnectivity, m_connectivity.GetGrowBy(), false);
    if (withIDs) {
        if (!m_polygonIDs) m_polygonIDs = new KWIntArray;
        m_polygonIDs->Free();
        if (numPolygons > 0) m_polygonIDs->Alloc(numPolygons, m_polygonIDs->GetGrowBy(), false);
    }
    return true;
}

// Every test comes before the first Add, so a refused polygon leaves offsets, connectivity and IDs
// in step.
bool KWFxIndexedFaceSetBlock::AddPolygon(const int* nodes, int n, int id) {
    if (m_polygonOffsets.GetNum() >= m_polygonOffsets.GetCapacity()) return false;
    if (n < 0 || (n > 0 && !nodes)) return false;
    // Widened to 64 bits so that a huge n cannot overflow the sum and slip under the capacity.
    if (static_cast<long long>(m_connectivity.GetNum()) + n > m_connectivity.GetCapacity()) return false;
    if (id < 0) {
        // IDs are all or nothing: once the ID array exists, a polygon without an ID would shift
        // the IDs of those after it.
        if (m_polygonIDs) return false;
    } else {
        if (!m_polygonIDs || m_polygonIDs->GetNum() >= m_polygonIDs->GetCapacity()) return false;
        m_polygonIDs->Add(id);
    }
    // The current connectivity length is where this polygon starts, so it must be taken before the
    // nodes are appended.
    m_polygonOffsets.Add(m_connectivity.GetNum());
    m_connectivity.AppendValues(nodes, n);
    return true;
}

// Offsets must start at 0 and rise strictly within the connectivity. With length 7, offsets 0, 3
// give the ends 3 and 7 and pass; 0, 3, 3 fails because the second polygon would end where it
// starts.
bool KWFxIndexedFaceSetBlock::CheckPolygons() const {
    const int n = m_polygonOffsets.GetNum();
    const int length = m_connectivity.GetNum();
    if (n == 0) return length == 0;
    const int* offsets = m_polygonOffsets.GetDataPtr();
    if (offsets[0] != 0) return false;
    for (int i = 0; i < n; ++i) {
        const int end = i + 1 < n ? offsets[i + 1] : length;
        if (end <= offsets[i] || end > length) return false;
    }
    return true;
}

KWbool KWFxIndexedFaceSetBlock::WriteBlock() {
    if (!m_database) return false;
    const int numPolygons = m_polygonOffsets.GetNum();
    // An empty polygon has no last node to mark: it cannot be stored.
    if (!CheckPolygons()) {
        KWFX_LOG_ERROR(wvk::String("Empty or misplaced polygon (IFS block ID %1)").arg(m_id, 0, L' '));
        return false;
    }
    if (m_polygonIDs && m_connectivity.GetNum() > 0 && m_polygonIDs->GetNum() != numPolygons) {
        KWFX_LOG_ERROR(
            wvk::String("Number of polygon IDs (%1) does not match number of polygons (%2) (IFS block ID %3)")
                .arg(m_polygonIDs->GetNum(), 0, L' ')
                .arg(numPolygons, 0, L' ')
                .arg(m_id, 0, L' '));
        return false;
    }
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeInt("NodeBlock", m_nodeBlockID);
    root->setAttributeBool("MapToNodeIDs", m_mapToNodeIDs);
    root->setAttributeBool("WithID", m_polygonIDs != nullptr);
    root->setAttributeInt("NumPolygons", numPolygons);
    const KWString base = GetBaseName();
    if (m_connectivity.GetNum() > 0) {
        // Encoded in a copy, so the block in memory keeps its zero-based nodes.
        KWIntArray encoded(m_connectivity);
        int* values = encoded.GetDataPtr();
        const int* offsets = m_polygonOffsets.GetDataPtr();
        // The shift to one-based comes before the sign change because 0 has no negative. With
        // offsets 0, 3 the nodes 0 1 2 2 1 3 4 become 1 2 3 3 2 4 5, then 1 2 -3 3 2 4 -5.
        for (int k = 0; k < encoded.GetNum(); ++k) ++values[k];
        // The value just before a polygon's start is the last node of the one before it. The final
        // polygon has no successor, so the next line marks its end.
        for (int i = 1; i < numPolygons; ++i) values[offsets[i] - 1] = -values[offsets[i] - 1];
        values[encoded.GetNum() - 1] = -values[encoded.GetNum() - 1];
        if (!m_database->WriteDataInt(base, encoded, 1)) return false;
        KWString idsName(L"");
        if (m_polygonIDs) {
            idsName = base + KWString(L"-IDs");
            if (!m_database->WriteDataInt(idsName, *m_polygonIDs, 1)) return false;
        }
        m_database->AddFileElement(root, base, encoded.GetNum(), idsName);
    }
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}

// Undoes the encoding in place. From 1 2 -3 3 2 4 -5 the negative values at 2 and 6 close polygons
// starting at 0 and 3, and the nodes return to 0 1 2 2 1 3 4.
bool KWFxIndexedFaceSetBlock::DecodePolygons(int numPolygons) {
    const int length = m_connectivity.GetNum();
    // Every polygon holds a node: more polygons than values is forged.
    if (numPolygons < 1 || numPolygons > length) return false;
    m_polygonOffsets.Alloc(numPolygons, m_polygonOffsets.GetGrowBy(), false);
    int* values = m_connectivity.GetDataPtr();
    int start = 0;
    for (int k = 0; k < length; ++k) {
        int v = values[k];
        // 0 is no one-based node; the most negative int has no positive twin.
        if (v == 0 || v == INT_MIN) return false;
        if (v < 0) {
            if (m_polygonOffsets.GetNum() >= numPolygons) return false;
            v = -v;
            m_polygonOffsets.Add(start);
            start = k + 1;
        }
        values[k] = v - 1;
    }
    // The second test rejects trailing nodes that no negative value closes: 1 2 -3 4 leaves start
    // at 3 with a length of 4.
    return m_polygonOffsets.GetNum() == numPolygons && start == length;
}

KWbool KWFxIndexedFaceSetBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) return false;
    m_nodeBlockID = root->getAttributeInt("NodeBlock", -1);
    m_mapToNodeIDs = root->getAttributeBool("MapToNodeIDs", false);
    const bool withIDs = root->getAttributeBool("WithID", false);
    const int numPolygons = root->getAttributeInt("NumPolygons", 0);
    Clear();

    KWString fileName;
    KWString idsName;
    int numItems = -1;
    // A description without a file element is an empty block, not an error; WriteBlock leaves the
    // element out when there is no connectivity.
    if (!m_database->ReadFileElement(root, &fileName, &numItems, &idsName)) {
        m_dataRead = true;
        return true;
    }
    if (!m_database->ReadDataInt(fileName, &m_connectivity, numItems) ||
        (numItems >= 1 && !DecodePolygons(numPolygons))) {
        KWFX_LOG_ERROR(wvk::String("Error reading IFS connects (IFS block ID %1)").arg(m_id, 0, L' '));
        // Decoding may have stopped midway, with some values already zero-based and others still
        // encoded, so nothing is kept.
        Clear();
        return false;
    }
    if (withIDs && !idsName.IsBlank()) {
        m_polygonIDs = new KWIntArray;
        if (!m_database->ReadDataInt(idsName, m_polygonIDs, numPolygons)) {
            KWFX_LOG_ERROR("Error reading IFS IDs");
            Clear();
            return false;
        }
    }
    m_dataRead = true;
    return true;
}

KWIFS* KWFxIndexedFaceSetBlock::CreateKWIFS() {
    if (!ReadBlock()) return nullptr;
    // Held here so that a failure in ComputePolygonSizes frees it; on success the caller owns the
    // returned object.
    std::unique_ptr<KWIFS> ifs(new KWIFS);
    ifs->SetConnectivity(m_connectivity);
    ifs->SetPolygonOffsets(new KWIntArray(m_polygonOffsets));
    if (!ifs->ComputePolygonSizes()) return nullptr;
    return ifs.release();
}
