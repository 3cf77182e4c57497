#pragma once

// A group of particle traces computed beforehand: the vector result driving
// them, the scalar result mapped on them, and per trace the blocks with its
// positions, time stamps and mapped scalars. Only IDs, never resolved; no
// data files.

#include "KWFxPointerArray.h"
#include "KWOKWFxBlocks.h"

struct KWFxPrecomputedTrace {
    int m_positionsBlockID = -1;
    int m_timeStampsBlockID = -1;
    int m_mapScalarsBlockID = -1;
};

class KWFxPrecomputedParticleTraceGroupBlock : public KWFxBlock {
public:
    KWFxPrecomputedParticleTraceGroupBlock(KWFxDatabase* database, KWint id);
    ~KWFxPrecomputedParticleTraceGroupBlock() override;

    // Appends the traces of the document to those held.
    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // Deletes the traces; the block stays read.
    void FreeData() override;

    int GetCaseID() const { return m_caseID; }
    void SetCaseID(int id) { m_caseID = id; }
    int GetGroupID() const { return m_groupID; }
    void SetGroupID(int id) { m_groupID = id; }
    int GetVectorResultId() const { return m_vectorResultId; }
    void SetVectorResultId(int id) { m_vectorResultId = id; }
    int GetMapScalarResultId() const { return m_mapScalarResultId; }
    void SetMapScalarResultId(int id) { m_mapScalarResultId = id; }

    int GetNumTraces() const { return m_traces.GetNum(); }
    // index in 0 .. GetNumTraces() - 1.
    const KWFxPrecomputedTrace* GetTrace(int index) const { return m_traces[index]; }
    KWFxPrecomputedTrace* GetTrace(int index) { return m_traces[index]; }
    // Takes the trace over; false for null.
    bool AddTrace(KWFxPrecomputedTrace* trace);

private:
    void DeleteTraces();

    int m_caseID;
    int m_groupID;
    int m_vectorResultId;
    int m_mapScalarResultId;
    KWFxPointerArray<KWFxPrecomputedTrace> m_traces;
};
