/*
 * Keeps node coordinates in single precision with optional node IDs, and loads or stores them
 * through an XML description and data files. Nodes arrive whole through SetNodes, or one at a time
 * through AllocateNodes followed by AddNode. GetNodeIndex maps an ID to a position using an index
 * built on first use, so the methods that change the IDs also drop that index. ReadBlock replaces
 * the contents and then sets m_dataRead, which makes later calls return at once until FreeData.
 */
#include "KWOKWFxNodeBlock.h"

#include "KWFxAccessLog.h"
#include "KWIntArray.h"
#include "KWIntValueIndex.h"
#include "KWMatrix4.h"
#include "KWVectorArray.h"

#include <memory>

namespace {

const wchar_t* const kIDsSuffix = L"-IDs";

} // namespace

KWFxNodeBlock::KWFxNodeBlock(KWFxDatabase* database, KWint id)
    : KWFxBlock(database, id), m_nodeIDs(nullptr), m_index(nullptr) {
    m_blockType = KWFX_BLOCK_NODES;
}

KWFxNodeBlock::~KWFxNodeBlock() {
    delete m_index;
    delete m_nodeIDs;
}

// The index is built from m_nodeIDs and goes stale as soon as the IDs change. The null pointer
// makes GetNodeIndex build a new one on its next lookup.
void KWFxNodeBlock::DropIndex() {
    delete m_index;
    m_index = nullptr;
}

int KWFxNodeBlock::GetNumNodes() {
    // A block built in memory has no document to ask.
    if (m_dataRead || m_nodes.GetNum() > 0 || m_name.IsEmpty()) return m_nodes.GetNum();
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    const wvk::XmlElement* file = root ? root->firstChildElement("File") : nullptr;
    // Gives the count from the XML without loading any coordinates: 0 when there is no root or
    // File element, -1 when File carries no NumItems.
    return file ? file->getAttributeInt("NumItems", -1) : 0;
}

void KWFxNodeBlock::GetNodesAsDoubles(KWVectorArray* out) const {
    if (!out) return;
    // Handled apart because the code below takes the address of the first point, which an empty
    // array does not have.
    if (m_nodes.GetNum() == 0) {
        out->Free();
        return;
    }
    out->Alloc(m_nodes.GetNum(), out->GetGrowBy(), false);
    // Passes the points as one run of floats starting at the first x, so KWVectorFloat must stay
    // three packed floats.
    out->SetDataFromFloats(&m_nodes.GetDataPtr()->x, m_nodes.GetNum(), 0);
}

// Changes the stored points themselves, so a second call adds its transform to the first. IDs and
// index stay valid because the order of the points is unchanged.
void KWFxNodeBlock::TransformNodes(const KWMatrix4& matrix) {
    KWVectorFloat* points = m_nodes.GetDataPtr();
    const int n = m_nodes.GetNum();
    for (int i = 0; i < n; ++i) points[i].TransformPoint(matrix);
}

int KWFxNodeBlock::GetNodeIndex(int id) {
    // Without IDs a node's ID is its position: with 5 nodes, 4 gives 4 and 5 gives -1.
    if (!m_nodeIDs) return id >= 0 && id < m_nodes.GetNum() ? id : -1;
    if (!m_index) {
        m_index = new KWIntValueIndex(m_nodeIDs);
        m_index->Rebuild();
    }
    return m_index->Find(id);
}

bool KWFxNodeBlock::SetNodes(const float* xyz, int count, const int* ids) {
    if (count < 0) count = 0;
    // A null xyz or a zero count leaves the present points in place and just the IDs are replaced.
    if (xyz && count > 0) m_nodes.SetData(xyz, count, 0);
    DropIndex();
    if (!ids) {
        delete m_nodeIDs;
        m_nodeIDs = nullptr;
        return true;
    }
    // The new array is filled before the old one is deleted, so ids may point into the block's
    // current IDs.
    std::unique_ptr<KWIntArray> replacement(new KWIntArray);
    if (count > 0) replacement->SetData(ids, count, 0);
    delete m_nodeIDs;
    m_nodeIDs = replacement.release();
    return true;
}

bool KWFxNodeBlock::SetNodes(const KWVectorFloatArray& nodes, const KWIntArray* ids) {
    // The identity test lets the KWVectorArray overload pass m_nodes itself after converting into
    // it, so that this call handles just the IDs.
    if (&nodes != &m_nodes && nodes.GetNum() > 0) m_nodes.SetData(nodes.GetDataPtr(), nodes.GetNum(), 0);
    DropIndex();
    if (!ids) {
        delete m_nodeIDs;
        m_nodeIDs = nullptr;
        return true;
    }
    if (!m_nodeIDs) m_nodeIDs = new KWIntArray;
    *m_nodeIDs = *ids;
    return true;
}

bool KWFxNodeBlock::SetNodes(const KWVectorArray& nodes, const KWIntArray* ids) {
    if (nodes.GetNum() > 0) m_nodes.SetDataFromVectorArray(nodes, -1, 0, 0);
    return SetNodes(m_nodes, ids);
}

// Reserves room for AddNode, which refuses points beyond this capacity instead of growing. withIDs
// must be true if IDs are to be added.
bool KWFxNodeBlock::AllocateNodes(int count, bool withIDs) {
    if (count < 1) return false;
    m_nodes.Alloc(count, m_nodes.GetGrowBy(), false);
    DropIndex();
    if (!withIDs) {
        delete m_nodeIDs;
        m_nodeIDs = nullptr;
        return true;
    }
    if (!m_nodeIDs) m_nodeIDs = new KWIntArray;
    m_nodeIDs->Alloc(count, m_nodeIDs->GetGrowBy(), false);
    return true;
}

bool KWFxNodeBlock::AddNode(const float xyz[3], int id) {
    if (m_nodes.GetNum() >= m_nodes.GetCapacity()) return false;
    m_nodes.Add(KWVectorFloat(xyz[0], xyz[1], xyz[2]));
    if (id < 0) return true;
    if (!m_nodeIDs || m_nodeIDs->GetNum() >= m_nodeIDs->GetCapacity()) return false;
    m_nodeIDs->Add(id);
    DropIndex();
    return true;
}

void KWFxNodeBlock::FreeData() {
    m_nodes.Free();
    delete m_nodeIDs;
    m_nodeIDs = nullptr;
    DropIndex();
    m_dataRead = false;
}

KWbool KWFxNodeBlock::WriteBlock() {
    if (!m_database) return false;
    const int count = m_nodes.GetNum();
    // IDs out of step with the points would be written, but never read back.
    if (m_nodeIDs && count > 0 && m_nodeIDs->GetNum() != count) {
        KWFX_LOG_ERROR(wvk::String("Number of node IDs (%1) does not match number of nodes (%2) (block ID %3)")
                           .arg(m_nodeIDs->GetNum(), 0, L' ')
                           .arg(count, 0, L' ')
                           .arg(m_id, 0, L' '));
        return false;
    }
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    // Taken from the pointer, not the ID count; ReadBlock looks for IDs just when this attribute
    // is true.
    root->setAttributeBool("WithID", m_nodeIDs != nullptr);
    const KWString base = GetBaseName();
    if (count > 0) {
        if (!m_database->WriteDataVector(base, m_nodes)) return false;
        KWString idsBase(L"");
        if (m_nodeIDs) {
            idsBase = base + KWString(kIDsSuffix);
            if (!m_database->WriteDataInt(idsBase, *m_nodeIDs, 1)) return false;
        }
        m_database->AddFileElement(root, base, count, idsBase);
    }
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}

KWbool KWFxNodeBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    const bool withIDs = root->getAttributeBool("WithID", false);
    // The block holds what its files hold, nothing from before.
    m_nodes.Free();
    delete m_nodeIDs;
    m_nodeIDs = nullptr;
    DropIndex();

    KWString fileName;
    KWString idsName;
    int numItems = -1;
    // A missing file element means a block without nodes and counts as a successful read, matching
    // WriteBlock, which adds the element just for a positive count.
    if (!m_database->ReadFileElement(root, &fileName, &numItems, &idsName)) {
        m_dataRead = true;
        return true;
    }
    if (!m_database->ReadDataVector(fileName, &m_nodes, numItems)) {
        KWFX_LOG_ERROR("Error reading node data");
        return false;
    }
    if (withIDs && !idsName.IsBlank()) {
        m_nodeIDs = new KWIntArray;
        // Reads with the item count of the points, as there is one ID per node.
        if (!m_database->ReadDataInt(idsName, m_nodeIDs, numItems)) {
            KWFX_LOG_ERROR("Error reading node IDs");
            return false;
        }
    }
    // Set after all files are in, so a failed read is tried again from the start on the next call.
    m_dataRead = true;
    return true;
}
