#pragma once

// The results of one state of an FEM model: one container per result,
// holding one part container (KWDataPartResults.h) per part of the state's
// geometry, so that entry i belongs to part i of the KWDataFEMGeometry.
// Entries may be null (a part without this result); each stored entry holds
// one reference. KWDataTransformations keeps one matrix per part instead.
//
// Part and matrix indices outside the list read as null and are ignored by
// the setters; a geometry with fewer parts than the list leaves the later
// entries alone.

#include "KWBoundingBox.h"
#include "KWDataPartResults.h"
#include "KWIntCoord2D.h"
#include "KWMatrix4.h"
#include "KWMatrix4Array.h"
#include "KWOArray.h"
#include "KWRefCountClass.h"
#include "KWValueTypes.h"

class KWDataFEMGeometry;

// The part list the five part-result containers share.
template <class T>
class KWDataPartList : public KWRefCountClass {
public:
    KWDataPartList() {}
    ~KWDataPartList() override { SetNumParts(0); }
    KWDataPartList(const KWDataPartList&) = delete;
    KWDataPartList& operator=(const KWDataPartList&) = delete;

    int GetNumParts() const { return m_parts.GetSize(); }
    T* GetPart(int i) { return InList(i) ? m_parts[i] : nullptr; }
    const T* GetPart(int i) const { return InList(i) ? m_parts[i] : nullptr; }

    // Releases the old entry and holds the new one (null allowed); storing
    // the entry already there changes nothing.
    void SetPart(int i, T* part)
    {
        if (!InList(i) || m_parts[i] == part)
            return;
        KWRefCountClass::SafeAddRef(part);
        T* old = m_parts[i];
        m_parts[i] = part;
        KWRefCountClass::SafeRelease(old);
    }

    // Holds part at the end of the list; returns its index.
    int AddPart(T* part)
    {
        const int i = m_parts.Add(part);
        KWRefCountClass::SafeAddRef(part);
        return i;
    }

    // Releases the entries from n on; 0 frees the list, a larger n adds
    // null entries. False, nothing changed, for n < 0.
    KWbool SetNumParts(int n)
    {
        if (n < 0)
            return false;
        for (int i = n; i < m_parts.GetSize(); ++i) {
            T* old = m_parts[i];
            m_parts[i] = nullptr;
            KWRefCountClass::SafeRelease(old);
        }
        return m_parts.SetSize(n);
    }

    // The list's own bookkeeping (capacity, growth).
    const KWOArray<T*>& GetPartList() const { return m_parts; }

protected:
    bool InList(int i) const { return static_cast<unsigned>(i) < static_cast<unsigned>(m_parts.GetSize()); }

    KWOArray<T*> m_parts;
};

class KWDataScalarResult : public KWDataPartList<KWDataPartScalarResult> {
public:
    KWDataScalarResult() {}

    // (result id, section id); (-1, -1) until set.
    const KWIntCoord2D& GetResultID() const { return m_resultId; }
    void SetResultID(const KWIntCoord2D& id) { m_resultId = id; }

    // Of the first part that has this result; unknown when none.
    int GetMapping() const;
    // Union of the parts' ranges; the indices are positions within a part.
    KWRealIndexedRange GetRange() const;
    KWRealIndexedRange GetNodeAveragedRange() const;
    // The range for the result's own mapping, the node-averaged range for
    // nodes, else an empty range.
    KWRealIndexedRange GetRangeForMapping(int mapping) const;
    // Node averaging of each part result with the geometry's part.
    void ComputeNodeAveragedValues(const KWDataFEMGeometry* geometry);

private:
    KWIntCoord2D m_resultId;
};

class KWDataVectorResult : public KWDataPartList<KWDataPartVectorResult> {
public:
    KWDataVectorResult() {}

    const KWIntCoord2D& GetResultID() const { return m_resultId; }
    void SetResultID(const KWIntCoord2D& id) { m_resultId = id; }

    int GetMapping() const;
    // Union of the parts' length ranges.
    KWRealIndexedRange GetRange() const;
    // False at the first part that fails.
    KWbool ComputeNodeAveragedValues(const KWDataFEMGeometry* geometry);

private:
    KWIntCoord2D m_resultId;
};

class KWDataTensorResult : public KWDataPartList<KWDataPartTensorResult> {
public:
    KWDataTensorResult() {}

    const KWIntCoord2D& GetResultID() const { return m_resultId; }
    void SetResultID(const KWIntCoord2D& id) { m_resultId = id; }

    int GetMapping() const;
    // Nine ranges for the caller that fills them (0 .. 8); null outside.
    // Nothing here computes them: they stay empty until set.
    KWRealIndexedRange* GetRange(int k) { return k >= 0 && k < 9 ? &m_ranges[k] : nullptr; }
    const KWRealIndexedRange* GetRange(int k) const { return k >= 0 && k < 9 ? &m_ranges[k] : nullptr; }

private:
    KWIntCoord2D m_resultId;
    KWRealIndexedRange m_ranges[9];
};

class KWDataVisibilityResult : public KWDataPartList<KWDataPartVisibilityResult> {
public:
    KWDataVisibilityResult() : m_resultId(-1) {}

    int GetResultID() const { return m_resultId; }
    void SetResultID(int id) { m_resultId = id; }

private:
    int m_resultId;
};

class KWDataDisplacements : public KWDataPartList<KWDataPartDisplacements> {
public:
    KWDataDisplacements() : m_resultId(-1) {}

    int GetResultID() const { return m_resultId; }
    void SetResultID(int id) { m_resultId = id; }

    // Displacement lengths over all parts.
    const KWRealIndexedRange& GetRange() const { return m_range; }
    // Union of the parts' ranges, recomputed per part against the
    // geometry's undeformed nodes first when asked.
    void ComputeRange(const KWDataFEMGeometry* geometry, KWbool recomputeParts);
    // The box of every displaced node set; false, box untouched, when no
    // part has one.
    KWbool GetBoundingBox(KWBoundingBox* box) const;
    // Each part's displaced positions from the geometry's undeformed nodes
    // and the vectors' part i (when given) or the stored displacements.
    void ApplyScaleFactor(const KWDataFEMGeometry* geometry, const KWDataVectorResult* displacementVectors,
                          double factor);

private:
    int m_resultId;
    KWRealIndexedRange m_range;
};

// One matrix per part.
class KWDataTransformations : public KWRefCountClass {
public:
    KWDataTransformations() : m_resultId(-1) {}
    KWDataTransformations(const KWDataTransformations&) = delete;
    KWDataTransformations& operator=(const KWDataTransformations&) = delete;

    int GetResultID() const { return m_resultId; }
    void SetResultID(int id) { m_resultId = id; }

    int GetNumTransformations() const { return m_matrices.GetNum(); }
    void AddTransformation(const KWMatrix4& m) { m_matrices.Add(m); }
    // Null outside the list.
    KWMatrix4* GetTransformation(int i) { return InList(i) ? &m_matrices[i] : nullptr; }
    const KWMatrix4* GetTransformation(int i) const { return InList(i) ? &m_matrices[i] : nullptr; }
    void SetTransformation(int i, const KWMatrix4& m)
    {
        if (InList(i))
            m_matrices[i] = m;
    }
    // A fresh list of n identity matrices (earlier ones are not kept); 0
    // frees it. Nothing for n < 0.
    void SetNumTransformations(int n);

private:
    bool InList(int i) const { return static_cast<unsigned>(i) < static_cast<unsigned>(m_matrices.GetNum()); }

    int m_resultId;
    KWMatrix4Array m_matrices;
};
