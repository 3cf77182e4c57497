// The 2D plot data block.

#include "KWOKWFx2DPlotDataBlock.h"

#include "KWFxAccessLog.h"

#include <memory>

KWFx2DPlotDataBlock::KWFx2DPlotDataBlock(KWFxDatabase* database, KWint id) : KWFxBlock(database, id) {
    m_blockType = KWFX_BLOCK_PLOT_2D;
}

KWFx2DPlotDataBlock::~KWFx2DPlotDataBlock() {
    DeleteVariables(0);
}

// The list owns its variables through raw pointers, so each is deleted before the list is cut:
// with five held and first 3, those at 3 and 4 go and 0 to 2 stay. A first equal to the count
// deletes nothing.
void KWFx2DPlotDataBlock::DeleteVariables(int first) {
    for (int i = first; i < m_variables.GetNum(); ++i) delete m_variables[i];
    m_variables.Resize(first);
}

void KWFx2DPlotDataBlock::FreeData() {
    DeleteVariables(0);
}

// An index outside the list gives null. The block keeps ownership, so the pointer is good only
// until the variable is deleted here.
const KWFx2DPlotVariable* KWFx2DPlotDataBlock::GetVariable(int index) const {
    if (index < 0 || index >= m_variables.GetNum()) return nullptr;
    return m_variables[index];
}

// The cast only takes off the const added in this same line, so the range check exists once.
KWFx2DPlotVariable* KWFx2DPlotDataBlock::GetVariable(int index) {
    return const_cast<KWFx2DPlotVariable*>(static_cast<const KWFx2DPlotDataBlock*>(this)->GetVariable(index));
}

// Once added, the variable belongs to the block and DeleteVariables frees it. Null is refused
// because WriteBlock dereferences the entries unchecked.
bool KWFx2DPlotDataBlock::AddVariable(KWFx2DPlotVariable* variable) {
    if (!variable) return false;
    return m_variables.SetAtGrow(m_variables.GetNum(), variable);
}

// Replaces the list instead of resizing it: the variables held before are deleted even when n
// equals their count. A negative n returns before anything is touched.
bool KWFx2DPlotDataBlock::SetNumVariables(int n) {
    if (n < 0) return false;
    DeleteVariables(0);
    if (n == 0) return true;
    m_variables.Resize(n);
    for (int i = 0; i < n; ++i) m_variables[i] = new KWFx2DPlotVariable;
    return true;
}

KWbool KWFx2DPlotDataBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    m_plotName = KWString(root->getAttributeString("Name", wvk::String()));
    // A failed read takes back what it appended, so reading again does not
    // append the same variables twice.
    const int held = m_variables.GetNum();
    for (const wvk::XmlElement* e = root->firstChildElement("Variable"); e; e = e->nextSiblingElement("Variable")) {
        // Held until the list takes it, so that memory running out drops it.
        std::unique_ptr<KWFx2DPlotVariable> variable(new KWFx2DPlotVariable);
        variable->m_name = KWString(e->getAttributeString("Name", wvk::String()));
        variable->m_id = e->getAttributeInt("ID", -1);
        KWString fileName;
        int numItems = -1;
        if (!m_database->ReadFileElement(e, &fileName, &numItems, nullptr)) {
            // With two variables held before and two read so far, entries 2 and 3 go; the one
            // being read is freed by its unique_ptr.
            DeleteVariables(held);
            KWFX_LOG_ERROR("No data file specified for plot");
            return false;
        }
        if (!m_database->ReadDataFloat(fileName, &variable->m_values, numItems)) {
            DeleteVariables(held);
            KWFX_LOG_ERROR("Error reading plot data");
            return false;
        }
        AddVariable(variable.get());
        variable.release();
    }
    // Set only after the whole list was read, so a failed read can be tried again.
    m_dataRead = true;
    return true;
}

KWbool KWFx2DPlotDataBlock::WriteBlock() {
    if (!m_database) return false;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeString("Name", m_plotName.ToWvkString());
    const KWString base = GetBaseName();
    for (int i = 0; i < m_variables.GetNum(); ++i) {
        const KWFx2DPlotVariable& variable = *m_variables[i];
        wvk::XmlElement* e = root->addChildElement("Variable");
        e->setAttributeString("Name", variable.m_name.ToWvkString());
        e->setAttributeInt("ID", variable.m_id);
        if (variable.m_values.GetNum() < 1) continue;
        // Numbered over all variables, those without values included.
        const KWString fileName = base + KWString(L"-%.4d", i + 1);
        // Of three variables with the second empty, the files end in -0001 and -0003. The file
        // element is added only once the values were written.
        if (!m_database->WriteDataFloat(fileName, variable.m_values) ||
            !m_database->AddFileElement(e, fileName, variable.m_values.GetNum(), KWString(L"")))
            return false;
    }
    // Comes last, so the XML is written only after the data files it names.
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}
