// The precomputed particle trace group block.

#include "KWOKWFxPrecomputedParticleTraceGroupBlock.h"

#include "KWFxAccessLog.h"

#include <memory>

// A new block starts with group -1, whereas ReadBlock gives group 0 to a document without GroupID.
// WriteBlock stores the -1 as it stands, so such a block reads back as -1.
KWFxPrecomputedParticleTraceGroupBlock::KWFxPrecomputedParticleTraceGroupBlock(KWFxDatabase* database, KWint id)
    : KWFxBlock(database, id), m_caseID(-1), m_groupID(-1), m_vectorResultId(-1), m_mapScalarResultId(-1) {
    m_blockType = KWFX_BLOCK_PRECOMPUTED_PARTICLE_TRACE_GROUP;
}

KWFxPrecomputedParticleTraceGroupBlock::~KWFxPrecomputedParticleTraceGroupBlock() {
    DeleteTraces();
}

// The block owns its traces. The list is emptied after the deletes because FreeData and the
// destructor both come here, and pointers left behind would be deleted twice.
void KWFxPrecomputedParticleTraceGroupBlock::DeleteTraces() {
    for (int i = 0; i < m_traces.GetNum(); ++i) delete m_traces[i];
    m_traces.Free();
}

void KWFxPrecomputedParticleTraceGroupBlock::FreeData() {
    DeleteTraces();
}

// Appends at the index one past the last trace. Once the list has taken the pointer, DeleteTraces
// frees it, so the caller must not.
bool KWFxPrecomputedParticleTraceGroupBlock::AddTrace(KWFxPrecomputedTrace* trace) {
    if (!trace) return false;
    return m_traces.SetAtGrow(m_traces.GetNum(), trace);
}

KWbool KWFxPrecomputedParticleTraceGroupBlock::ReadBlock() {
    // The loop below appends, so without this guard a second call would hold the traces twice.
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) return false;
    m_caseID = root->getAttributeInt("CaseID", -1);
    // A group without GroupID is group 0.
    m_groupID = root->getAttributeInt("GroupID", 0);
    m_vectorResultId = root->getAttributeInt("VectorResultId", -1);
    m_mapScalarResultId = root->getAttributeInt("MapScalarResultId", -1);
    // The traces keep document order, and a missing block ID becomes -1.
    for (const wvk::XmlElement* e = root->firstChildElement("Trace"); e; e = e->nextSiblingElement("Trace")) {
        // Held until the list takes it, so that memory running out drops it.
        std::unique_ptr<KWFxPrecomputedTrace> trace(new KWFxPrecomputedTrace);
        trace->m_positionsBlockID = e->getAttributeInt("PositionsBlockID", -1);
        trace->m_timeStampsBlockID = e->getAttributeInt("TimeStampsBlockID", -1);
        trace->m_mapScalarsBlockID = e->getAttributeInt("MapScalarsBlockID", -1);
        AddTrace(trace.get());
        trace.release();
    }
    m_dataRead = true;
    return true;
}

// Uses the element and attribute names that ReadBlock looks up; a name changed on one side alone
// would read back as its default.
KWbool KWFxPrecomputedParticleTraceGroupBlock::WriteBlock() {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeInt("CaseID", m_caseID);
    root->setAttributeInt("GroupID", m_groupID);
    root->setAttributeInt("VectorResultId", m_vectorResultId);
    root->setAttributeInt("MapScalarResultId", m_mapScalarResultId);
    for (int i = 0; i < m_traces.GetNum(); ++i) {
        const KWFxPrecomputedTrace& trace = *m_traces[i];
        wvk::XmlElement* e = root->addChildElement("Trace");
        e->setAttributeInt("PositionsBlockID", trace.m_positionsBlockID);
        e->setAttributeInt("TimeStampsBlockID", trace.m_timeStampsBlockID);
        e->setAttributeInt("MapScalarsBlockID", trace.m_mapScalarsBlockID);
    }
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}
