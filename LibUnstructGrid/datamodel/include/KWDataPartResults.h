#pragma once

// The results of one FEM part: scalar, vector, tensor, visibility and
// displacement containers, shared by reference count. Each keeps its values
// with the mapping that says what a value belongs to (KWFEMResultTypes.h) and
// the range of its defined values.
//
// Undefined values are stored as the largest double (all three components of
// a vector). A scalar is defined below 1e308; a vector is defined when no
// component is above 1e308, so a component of exactly 1e308 still counts for
// vectors but not for scalars. Single-precision input becomes undefined only
// through ConvertFloatUndefinedValues.
//
// Ranges follow the setters and recomputations; writing into an array taken
// from GetValues does not update them.

#include "KWFEMResultTypes.h"
#include "KWFloatArray.h"
#include "KWRealArray.h"
#include "KWRefCountClass.h"
#include "KWTypes.h"
#include "KWUbyteArray.h"
#include "KWValueTypes.h"
#include "KWVector.h"
#include "KWVectorArray.h"

class KWDataFEMElements;
class KWDataFEMPart;
class KWNodes;

// How GetElementValue reduces the values of an element.
enum KWResultElementValueOp : int {
    KW_RESULT_ELEMENT_VALUE_AVERAGE = 0,
    KW_RESULT_ELEMENT_VALUE_MINIMUM = 1,
    KW_RESULT_ELEMENT_VALUE_MAXIMUM = 2
};

class KWDataPartScalarResult : public KWRefCountClass {
public:
    // Empty values, mapping unknown, no node-averaged values.
    KWDataPartScalarResult();
    ~KWDataPartScalarResult() override;
    KWDataPartScalarResult(const KWDataPartScalarResult&) = delete;
    // Values, node-averaged values and both ranges; the mapping stays.
    KWDataPartScalarResult& operator=(const KWDataPartScalarResult& source);

    int GetMapping() const { return m_mapping; }
    void SetMapping(int mapping) { m_mapping = mapping; }

    // Never null.
    KWRealArray* GetValues() { return m_values; }
    const KWRealArray* GetValues() const { return m_values; }
    // Takes ownership of a new array; the array already held stays; null
    // empties the held one. The range is recomputed.
    void SetValues(KWRealArray* values);
    void SetValues(const KWRealArray& values);
    // Widened unchanged: a float undefined value stays about 3.4e38 until
    // ConvertFloatUndefinedValues.
    void SetValues(const KWFloatArray& values);
    int GetNumValues() const { return m_values->GetNum(); }
    // n = 0 frees the values; otherwise exactly n values, the first ones
    // kept and new ones undefined. False, nothing changed, for n < 0.
    KWbool SetNumValues(int n);

    KWRealIndexedRange& GetRange() { return m_range; }
    const KWRealIndexedRange& GetRange() const { return m_range; }
    KWRealIndexedRange& GetNodeAveragedRange() { return m_nodeAveragedRange; }
    const KWRealIndexedRange& GetNodeAveragedRange() const { return m_nodeAveragedRange; }

    // DBL_MAX outside the values.
    double GetValue(int i) const;
    // Ignored outside the values; keeps the range without a full scan where
    // it can.
    void SetValue(int i, double v);
    // Every allocated value, node-averaged ones too; both ranges recomputed.
    void SetAllValues(double v);

    // Null when absent.
    KWRealArray* GetNodeAveragedValues() { return m_nodeAveraged; }
    const KWRealArray* GetNodeAveragedValues() const { return m_nodeAveraged; }
    int GetNumNodeAveragedValues() const { return m_nodeAveraged ? m_nodeAveraged->GetNum() : 0; }
    // DBL_MAX when absent or outside them.
    double GetNodeAveragedValue(int i) const;
    // Takes ownership (null allowed); the range is not recomputed.
    void SetNodeAveragedValues(KWRealArray* values);
    void ClearNodeAveragedValues();

    // The values for the result's own mapping, the node-averaged values
    // (maybe null) for nodes, else null.
    KWRealArray* GetValuesForMapping(int mapping);
    const KWRealArray* GetValuesForMapping(int mapping) const;
    // The same choice of range; an empty range otherwise.
    KWRealIndexedRange GetRangeForMapping(int mapping) const;

    void RecomputeRange();
    void RecomputeNodeAveragedRange();

    // a + (b - a) t for values and node-averaged values, undefined where
    // either input is; takes a's mapping and count. Values b lacks count as
    // undefined.
    void Interpolate(const KWDataPartScalarResult& a, const KWDataPartScalarResult& b, double t);
    // Values above the single-precision 2.99e38 become DBL_MAX.
    void ConvertFloatUndefinedValues();

    // ---- Evaluation ----
    // isAveraged and nodeOut may be null. Positions outside the values, the
    // element store or the element's node list give DBL_MAX.

    // The value under node mapping, else the node-averaged value.
    double GetNodeValue(int i, KWbool* isAveraged) const;
    double GetElementNodeValue(int element, KWubyte localNode, const KWDataFEMElements* elements,
                               KWbool* isAveraged) const;
    // Element mapping: the element's value. Otherwise op (KWResultElementValueOp)
    // over the element's defined values; minimum and maximum write the node
    // they belong to (not for face values).
    double GetElementValue(int element, const KWDataFEMElements* elements, KWbool* isAveraged, int op,
                           int* nodeOut) const;
    double GetFaceValue(int element, KWubyte face, const KWDataFEMElements* elements, KWbool* isAveraged) const;

    // One value per node of the part from element, element-node or face
    // values: the mean of the defined values at each node, DBL_MAX where
    // none. Values and connectivity are read element after element from the
    // start; entries outside the values or the part's nodes add nothing.
    void ComputeNodeAveragedValues(const KWDataFEMPart* part);
    void ComputeNodeAveragedValues(const KWDataFEMElements* elements, int numNodes);

private:
    KWRealArray* m_values;
    KWRealIndexedRange m_range;
    int m_mapping;
    KWRealArray* m_nodeAveraged;
    KWRealIndexedRange m_nodeAveragedRange;
};

class KWDataPartVectorResult : public KWRefCountClass {
public:
    // Empty values, node mapping.
    KWDataPartVectorResult();
    ~KWDataPartVectorResult() override;
    KWDataPartVectorResult(const KWDataPartVectorResult&) = delete;
    // Takes copies of the source's arrays where it has them (keeps its own
    // otherwise), the ranges and the mapping.
    KWDataPartVectorResult& operator=(const KWDataPartVectorResult& source);

    int GetMapping() const { return m_mapping; }
    void SetMapping(int mapping) { m_mapping = mapping; }

    // May be null.
    KWVectorArray* GetValues() { return m_values; }
    const KWVectorArray* GetValues() const { return m_values; }
    int GetNumValues() const { return m_values ? m_values->GetNum() : 0; }
    // Takes ownership (null allowed); the array already held changes nothing.
    void SetValues(KWVectorArray* values);
    void SetValues(const KWVectorArray& values);
    // n vectors of the source from sourceStart to positions at ..; nothing
    // is copied when the source does not hold them.
    void CopyValuesFrom(const KWDataPartVectorResult& source, int sourceStart, int at, int n);
    // n = 0 deletes the values; otherwise exactly n, new ones undefined.
    // False, nothing changed, for n < 0.
    KWbool SetNumValues(int n);

    // The undefined vector without values or outside them.
    KWVector GetValue(int i) const;
    // Ignored outside the values.
    void SetValue(int i, const KWVector& v);

    // Ranges of vector lengths.
    KWRealIndexedRange& GetRange() { return m_range; }
    const KWRealIndexedRange& GetRange() const { return m_range; }
    KWRealIndexedRange& GetNodeAveragedRange() { return m_nodeAveragedRange; }
    const KWRealIndexedRange& GetNodeAveragedRange() const { return m_nodeAveragedRange; }

    KWVectorArray* GetNodeAveragedValues() { return m_nodeAveraged; }
    const KWVectorArray* GetNodeAveragedValues() const { return m_nodeAveraged; }
    int GetNumNodeAveragedValues() const { return m_nodeAveraged ? m_nodeAveraged->GetNum() : 0; }
    void ClearNodeAveragedValues();
    KWVectorArray* GetValuesForMapping(int mapping);
    const KWVectorArray* GetValuesForMapping(int mapping) const;

    void RecomputeRange();
    void RecomputeNodeAveragedRange();

    // This result's values become a + (b - a) t with a's count (none when a
    // has none); mapping and node-averaged vectors stay.
    void Interpolate(const KWDataPartVectorResult& a, const KWDataPartVectorResult& b, double t);
    void ConvertFloatUndefinedValues();

    // ---- Evaluation (see the scalar result) ----
    KWVector GetElementValue(int element, const KWDataFEMElements* elements, KWbool* isAveraged, int op,
                             int* nodeOut) const;
    // Without values the node-averaged vectors stay as they are; an empty
    // value array gives one undefined vector per node. Returns true.
    KWbool ComputeNodeAveragedValues(const KWDataFEMPart* part);
    KWbool ComputeNodeAveragedValues(const KWDataFEMElements* elements, int numNodes);

private:
    KWVectorArray* m_values;
    KWRealIndexedRange m_range;
    int m_mapping;
    KWVectorArray* m_nodeAveraged;
    KWRealIndexedRange m_nodeAveragedRange;
};

// Six doubles per tensor, tensor i at positions 6i .. 6i + 5.
class KWDataPartTensorResult : public KWRefCountClass {
public:
    KWDataPartTensorResult();
    ~KWDataPartTensorResult() override;
    KWDataPartTensorResult(const KWDataPartTensorResult&) = delete;
    KWDataPartTensorResult& operator=(const KWDataPartTensorResult&) = delete;

    int GetMapping() const { return m_mapping; }
    void SetMapping(int mapping) { m_mapping = mapping; }
    KWRealArray* GetValues() { return m_values; }
    const KWRealArray* GetValues() const { return m_values; }
    // As for scalars: a new array is taken over, the held one stays, null
    // empties it.
    void SetValues(KWRealArray* values);
    // Number of tensors.
    int GetNumValues() const { return m_values->GetNum() / 6; }
    // n tensors as SetNumValues of the scalar result sizes values.
    KWbool SetNumValues(int n);

private:
    KWRealArray* m_values;
    int m_mapping;
};

// One byte per entry.
class KWDataPartVisibilityResult : public KWRefCountClass {
public:
    KWDataPartVisibilityResult();
    ~KWDataPartVisibilityResult() override;
    KWDataPartVisibilityResult(const KWDataPartVisibilityResult&) = delete;
    KWDataPartVisibilityResult& operator=(const KWDataPartVisibilityResult&) = delete;

    KWUbyteArray* GetValues() { return m_values; }
    const KWUbyteArray* GetValues() const { return m_values; }
    void SetValues(KWUbyteArray* values);

private:
    KWUbyteArray* m_values;
};

// The displaced positions of a part's nodes, node for node in the part's
// order, computed with the stored scale factor.
class KWDataPartDisplacements : public KWRefCountClass {
public:
    KWDataPartDisplacements();
    ~KWDataPartDisplacements() override;
    KWDataPartDisplacements(const KWDataPartDisplacements&) = delete;
    // Scale factor, range and a copy of the source's node set. True.
    KWbool operator=(const KWDataPartDisplacements& source);

    KWNodes* GetNodes() { return m_nodes; }
    const KWNodes* GetNodes() const { return m_nodes; }
    // Holds a reference to the set (null allowed).
    void SetNodes(KWNodes* nodes);
    double GetScaleFactor() const { return m_scaleFactor; }
    // The factor only; the positions stay.
    void SetScaleFactor(double factor) { m_scaleFactor = factor; }

    // Displacement lengths; indices are node positions.
    KWRealIndexedRange& GetRange() { return m_range; }
    const KWRealIndexedRange& GetRange() const { return m_range; }
    // Range of the distances to the undeformed nodes; (0, 0) without nodes.
    // Nothing without a displaced set or undeformed nodes.
    void ComputeRange(const KWNodes* undeformed);
    // Displaced = undeformed + factor * vector with vectors, else the stored
    // displacements rescaled by factor / stored factor; the factor is stored
    // and the box recomputed. The range is the caller's to recompute.
    void ApplyScaleFactor(const KWNodes* undeformed, const KWDataPartVectorResult* vectors, double factor);

private:
    double m_scaleFactor;
    KWNodes* m_nodes;
    KWRealIndexedRange m_range;
};
