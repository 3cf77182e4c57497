#pragma once

// A named 2D plot: a list of variables, each a named, numbered series of
// floats in a float data file of its own.

#include "KWFloatArray.h"
#include "KWFxPointerArray.h"
#include "KWOKWFxBlocks.h"

struct KWFx2DPlotVariable {
    int m_id = -1;
    KWString m_name = KWString(L"");
    KWFloatArray m_values;
};

class KWFx2DPlotDataBlock : public KWFxBlock {
public:
    KWFx2DPlotDataBlock(KWFxDatabase* database, KWint id);
    ~KWFx2DPlotDataBlock() override;

    // Appends the variables of the document to those held; a failed read
    // appends none.
    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // Deletes the variables; the plot name stays and the block stays read.
    void FreeData() override;

    KWString GetPlotName() const { return m_plotName; }
    void SetPlotName(const KWString& name) { m_plotName = name; }

    int GetNumVariables() const { return m_variables.GetNum(); }
    // Null for an index outside 0 .. GetNumVariables() - 1.
    const KWFx2DPlotVariable* GetVariable(int index) const;
    KWFx2DPlotVariable* GetVariable(int index);
    // Takes the variable over; false for null.
    bool AddVariable(KWFx2DPlotVariable* variable);
    // Replaces every variable by n new ones (ID -1, no name, no values);
    // false, changing nothing, for a negative n.
    bool SetNumVariables(int n);

private:
    // Deletes the variables from index first on.
    void DeleteVariables(int first);

    KWString m_plotName;
    KWFxPointerArray<KWFx2DPlotVariable> m_variables;
};
