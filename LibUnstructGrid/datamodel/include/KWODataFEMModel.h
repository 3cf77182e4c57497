#pragma once

// One FEM model of a loaded state: a geometry and every result loaded for it
// in that state. Each result kind is a list of counted references (one per
// non-null entry) whose entries are found by the key the object carries:
// (result id, section id) for scalar, vector, tensor and element results,
// an int id for displacements, transformations and visibility results. Null
// entries (left by growing a list) never match a key.
//
// Out-of-range indices give null or false and change nothing.

#include "KWBoundingBox.h"
#include "KWDataResults.h"
#include "KWIntArray.h"
#include "KWIntCoord2D.h"
#include "KWIntCoord2DArray.h"
#include "KWOArray.h"
#include "KWODataElementResult.h"
#include "KWRefCountClass.h"
#include "KWStaleObjectSet.h"
#include "KWTypes.h"
#include "KWValueTypes.h"

class KWDataFEMGeometry;
class KWDataSet;

// Key readers of the keyed lists.
struct KWResultIDKey {
    template <class T>
    static auto Of(const T* item)
    {
        return item->GetResultID();
    }
};
struct KWModelIdKey {
    template <class T>
    static auto Of(const T* item)
    {
        return item->GetId();
    }
};

// A list of counted objects found by key; one reference per non-null entry.
template <class T, class Key, class KeyOf = KWResultIDKey>
class KWDataKeyedList {
public:
    int GetNum() const { return m_items.GetSize(); }
    // Releases the entries from n on; new entries null, 0 frees. False for
    // n < 0.
    KWbool SetNum(int n)
    {
        if (n < 0)
            return false;
        if (n == 0) {
            m_items.RemoveAll();
            return true;
        }
        for (int i = n; i < m_items.GetSize(); ++i) {
            T* old = m_items[i];
            m_items[i] = nullptr;
            KWRefCountClass::SafeRelease(old);
        }
        return m_items.SetSize(n);
    }
    T* Get(int i) const { return InList(i) ? m_items[i] : nullptr; }
    int Find(const Key& key) const
    {
        for (int i = 0; i < m_items.GetSize(); ++i) {
            if (m_items[i] && KeyOf::Of(m_items[i]) == key)
                return i;
        }
        return -1;
    }
    T* GetById(const Key& key) const
    {
        const int i = Find(key);
        return i >= 0 ? m_items[i] : nullptr;
    }
    KWbool Set(int i, T* item)
    {
        if (!InList(i))
            return false;
        if (m_items[i] == item)
            return true;
        KWRefCountClass::SafeAddRef(item);
        T* old = m_items[i];
        m_items[i] = item;
        KWRefCountClass::SafeRelease(old);
        return true;
    }
    int Add(T* item) { return m_items.Add(item); }
    // False for a null entry or an index outside the list.
    KWbool Remove(int i)
    {
        if (!InList(i) || !m_items[i])
            return false;
        return m_items.RemoveAt(i);
    }
    KWbool RemoveById(const Key& key) { return Remove(Find(key)); }
    void RemoveAll() { m_items.RemoveAll(); }
    // The list's own bookkeeping (capacity).
    const KWOArray<T*, T*>& GetList() const { return m_items; }

private:
    bool InList(int i) const { return static_cast<unsigned>(i) < static_cast<unsigned>(m_items.GetSize()); }

    KWAIP<T*, KWARC<T*>, KWADP*, KWANP<T*, KWADP*>> m_items;
};

class KWDataFEMModel : public KWRefCountClass {
public:
    KWDataFEMModel();
    ~KWDataFEMModel() override;
    KWDataFEMModel(const KWDataFEMModel&) = delete;
    KWDataFEMModel& operator=(const KWDataFEMModel&) = delete;

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    KWDataFEMGeometry* GetGeometry() { return m_geometry; }
    const KWDataFEMGeometry* GetGeometry() const { return m_geometry; }
    // Holds a reference to the new geometry (null allowed), releasing the
    // old one.
    void SetGeometry(KWDataFEMGeometry* geometry);
    // Index of the part with that id in the geometry; -1 without geometry or
    // when no part has it.
    int GetPartIndex(int partId) const;

    // ---- Displacements (by int id) ----
    int GetNumDisplacements() const { return m_displacements.GetNum(); }
    KWbool SetNumDisplacements(int n) { return m_displacements.SetNum(n); }
    KWDataDisplacements* GetDisplacements(int i) { return m_displacements.Get(i); }
    const KWDataDisplacements* GetDisplacements(int i) const { return m_displacements.Get(i); }
    int FindDisplacementsIndex(int id) const { return m_displacements.Find(id); }
    KWDataDisplacements* GetDisplacementsById(int id) { return m_displacements.GetById(id); }
    const KWDataDisplacements* GetDisplacementsById(int id) const { return m_displacements.GetById(id); }
    KWbool SetDisplacements(int i, KWDataDisplacements* d) { return m_displacements.Set(i, d); }
    int AddDisplacements(KWDataDisplacements* d) { return m_displacements.Add(d); }
    KWbool RemoveDisplacements(int i) { return m_displacements.Remove(i); }
    KWbool RemoveDisplacementsById(int id) { return m_displacements.RemoveById(id); }
    // Each listed id's first entry; null removes every entry. True.
    KWbool RemoveDisplacementsByIds(const KWIntArray* ids);

    // ---- Scalar results ----
    int GetNumScalarResults() const { return m_scalarResults.GetNum(); }
    KWbool SetNumScalarResults(int n) { return m_scalarResults.SetNum(n); }
    KWDataScalarResult* GetScalarResult(int i) { return m_scalarResults.Get(i); }
    const KWDataScalarResult* GetScalarResult(int i) const { return m_scalarResults.Get(i); }
    int FindScalarResultIndex(const KWIntCoord2D& id) const { return m_scalarResults.Find(id); }
    KWDataScalarResult* GetScalarResultById(const KWIntCoord2D& id) { return m_scalarResults.GetById(id); }
    const KWDataScalarResult* GetScalarResultById(const KWIntCoord2D& id) const { return m_scalarResults.GetById(id); }
    KWbool SetScalarResult(int i, KWDataScalarResult* r) { return m_scalarResults.Set(i, r); }
    int AddScalarResult(KWDataScalarResult* r) { return m_scalarResults.Add(r); }
    KWbool RemoveScalarResult(int i) { return m_scalarResults.Remove(i); }
    KWbool RemoveScalarResultById(const KWIntCoord2D& id) { return m_scalarResults.RemoveById(id); }
    KWbool RemoveScalarResultsByIds(const KWIntCoord2DArray& ids);

    // ---- Vector results ----
    int GetNumVectorResults() const { return m_vectorResults.GetNum(); }
    KWbool SetNumVectorResults(int n) { return m_vectorResults.SetNum(n); }
    KWDataVectorResult* GetVectorResult(int i) { return m_vectorResults.Get(i); }
    const KWDataVectorResult* GetVectorResult(int i) const { return m_vectorResults.Get(i); }
    int FindVectorResultIndex(const KWIntCoord2D& id) const { return m_vectorResults.Find(id); }
    KWDataVectorResult* GetVectorResultById(const KWIntCoord2D& id) { return m_vectorResults.GetById(id); }
    const KWDataVectorResult* GetVectorResultById(const KWIntCoord2D& id) const { return m_vectorResults.GetById(id); }
    KWbool SetVectorResult(int i, KWDataVectorResult* r) { return m_vectorResults.Set(i, r); }
    int AddVectorResult(KWDataVectorResult* r) { return m_vectorResults.Add(r); }
    KWbool RemoveVectorResult(int i) { return m_vectorResults.Remove(i); }
    KWbool RemoveVectorResultById(const KWIntCoord2D& id) { return m_vectorResults.RemoveById(id); }
    KWbool RemoveVectorResultsByIds(const KWIntCoord2DArray& ids);

    // ---- Tensor results ----
    int GetNumTensorResults() const { return m_tensorResults.GetNum(); }
    KWbool SetNumTensorResults(int n) { return m_tensorResults.SetNum(n); }
    KWDataTensorResult* GetTensorResult(int i) { return m_tensorResults.Get(i); }
    const KWDataTensorResult* GetTensorResult(int i) const { return m_tensorResults.Get(i); }
    int FindTensorResultIndex(const KWIntCoord2D& id) const { return m_tensorResults.Find(id); }
    KWDataTensorResult* GetTensorResultById(const KWIntCoord2D& id) { return m_tensorResults.GetById(id); }
    const KWDataTensorResult* GetTensorResultById(const KWIntCoord2D& id) const { return m_tensorResults.GetById(id); }
    KWbool SetTensorResult(int i, KWDataTensorResult* r) { return m_tensorResults.Set(i, r); }
    int AddTensorResult(KWDataTensorResult* r) { return m_tensorResults.Add(r); }
    KWbool RemoveTensorResult(int i) { return m_tensorResults.Remove(i); }
    KWbool RemoveTensorResultById(const KWIntCoord2D& id) { return m_tensorResults.RemoveById(id); }

    // ---- Element results ----
    int GetNumElementResults() const { return m_elementResults.GetNum(); }
    KWbool SetNumElementResults(int n) { return m_elementResults.SetNum(n); }
    KWDataElementResult* GetElementResult(int i) { return m_elementResults.Get(i); }
    const KWDataElementResult* GetElementResult(int i) const { return m_elementResults.Get(i); }
    int FindElementResultIndex(const KWIntCoord2D& id) const { return m_elementResults.Find(id); }
    KWDataElementResult* GetElementResultById(const KWIntCoord2D& id) { return m_elementResults.GetById(id); }
    const KWDataElementResult* GetElementResultById(const KWIntCoord2D& id) const
    {
        return m_elementResults.GetById(id);
    }
    KWbool SetElementResult(int i, KWDataElementResult* r) { return m_elementResults.Set(i, r); }
    int AddElementResult(KWDataElementResult* r) { return m_elementResults.Add(r); }
    KWbool RemoveElementResult(int i) { return m_elementResults.Remove(i); }
    KWbool RemoveElementResultById(const KWIntCoord2D& id) { return m_elementResults.RemoveById(id); }
    KWbool RemoveElementResultsByIds(const KWIntCoord2DArray& ids);

    // ---- Transformations (by int id) ----
    int GetNumTransformations() const { return m_transformations.GetNum(); }
    KWbool SetNumTransformations(int n) { return m_transformations.SetNum(n); }
    KWDataTransformations* GetTransformations(int i) { return m_transformations.Get(i); }
    const KWDataTransformations* GetTransformations(int i) const { return m_transformations.Get(i); }
    int FindTransformationsIndex(int id) const { return m_transformations.Find(id); }
    KWDataTransformations* GetTransformationsById(int id) { return m_transformations.GetById(id); }
    const KWDataTransformations* GetTransformationsById(int id) const { return m_transformations.GetById(id); }
    KWbool SetTransformations(int i, KWDataTransformations* t) { return m_transformations.Set(i, t); }
    int AddTransformations(KWDataTransformations* t) { return m_transformations.Add(t); }
    KWbool RemoveTransformations(int i) { return m_transformations.Remove(i); }
    KWbool RemoveTransformationsById(int id) { return m_transformations.RemoveById(id); }
    void RemoveAllTransformations() { m_transformations.RemoveAll(); }

    // ---- Visibility results (by int id) ----
    int GetNumVisibilityResults() const { return m_visibilityResults.GetNum(); }
    KWbool SetNumVisibilityResults(int n) { return m_visibilityResults.SetNum(n); }
    KWDataVisibilityResult* GetVisibilityResult(int i) { return m_visibilityResults.Get(i); }
    const KWDataVisibilityResult* GetVisibilityResult(int i) const { return m_visibilityResults.Get(i); }
    int FindVisibilityResultIndex(int id) const { return m_visibilityResults.Find(id); }
    KWDataVisibilityResult* GetVisibilityResultById(int id) { return m_visibilityResults.GetById(id); }
    const KWDataVisibilityResult* GetVisibilityResultById(int id) const { return m_visibilityResults.GetById(id); }
    KWbool SetVisibilityResult(int i, KWDataVisibilityResult* r) { return m_visibilityResults.Set(i, r); }
    int AddVisibilityResult(KWDataVisibilityResult* r) { return m_visibilityResults.Add(r); }
    KWbool RemoveVisibilityResult(int i) { return m_visibilityResults.Remove(i); }
    KWbool RemoveVisibilityResultById(int id) { return m_visibilityResults.RemoveById(id); }
    void RemoveAllVisibilityResults() { m_visibilityResults.RemoveAll(); }

    // ---- Ranges ----
    // Each resets the range, widens it by the matching results and returns
    // whether it is valid (undefined values not checked).

    // Results whose key equals the filter, or all when its result id is -1,
    // each with its range for the mapping; undefined values are not skipped.
    KWbool GetScalarResultRange(const KWIntCoord2D& filter, KWRealIndexedRange& range, int mapping) const;
    // Vector lengths; undefined values skipped.
    KWbool GetVectorResultRange(const KWIntCoord2D& filter, KWRealIndexedRange& range) const;
    // The stored ranges of the displacements with that id (every one for
    // -1); undefined values skipped.
    KWbool GetDisplacementRange(int id, KWRealIndexedRange& range) const;

    // ---- Displacements and vector results ----

    // Recomputes the displaced positions of the displacements with that id
    // from the geometry, with the vector result of that key (none for a
    // negative result id) and the factor. Nothing without either.
    void ScaleDisplacements(int displacementsId, const KWIntCoord2D& vectorResultId, double scaleFactor);
    // Displacements with the vector result's id, each part's nodes moved by
    // the part's vectors. An existing one is kept (true) unless replace
    // asks to refill it. False, the model unchanged, without the vector
    // result or the geometry, or when the result does not map one vector to
    // each node of every part it has values for.
    KWbool CreateDisplacementsFromVectorResult(const KWIntCoord2D& vectorResultId, KWbool keepVectorResult,
                                               KWbool replace);
    // The vector result (id, -1): each part's displaced minus undisplaced
    // nodes. An existing one is kept (true) unless replace asks to refill
    // it. False, the model unchanged, without the displacements or the
    // geometry, or when a part has fewer displaced than undisplaced nodes.
    KWbool CreateVectorResultFromDisplacements(int displacementsId, KWbool keepDisplacements, KWbool replace);

    // ---- Boxes ----

    // The box of the part's displaced nodes (of the displacements with that
    // id when they exist) or of its own nodes, moved by the part's matrix of
    // the transformations with that id when they exist. False without
    // geometry, part or nodes.
    KWbool GetPartBoundingBox(KWBoundingBox& box, int partIndex, int displacementsId, int transformationsId);
    // The union over every part (parts without a box add nothing); false
    // only without geometry.
    KWbool GetBoundingBox(KWBoundingBox& box, int displacementsId, int transformationsId);

    // ---- Selections into element sets (item type 4) ----

    // Every element whose value of the scalar result lies in the range, in
    // the parts with that id (all for -1). False without the result or the
    // geometry; true, adding nothing, for a set of another type.
    KWbool AddElementsInScalarRange(KWDataSet* set, const KWIntCoord2D& scalarResultId, int partId,
                                    const KWRealRange& range) const;
    // Every element whose element attribute `propertyIndex` is one of the
    // values. False without geometry or for a set of another type.
    KWbool AddElementsWithPropertyValues(KWDataSet* set, int propertyIndex, int partId, const KWIntArray& values) const;

    // ---- Pruning ----

    // Drops, from last to first, scalar and vector results whose key is not
    // kept, and element results and displacements whose part results nobody
    // else holds, when they are stale (they then also leave the set) or when
    // force is set. Tensors, transformations and visibility results stay.
    // Returns the number of entries removed.
    int DeleteUnreferencedItems(const KWIntCoord2DArray& scalarKeep, const KWIntCoord2DArray& vectorKeep, KWbool force,
                                KWStaleObjectSet* staleObjects);

private:
    int m_id;
    KWDataFEMGeometry* m_geometry;
    KWDataKeyedList<KWDataDisplacements, int> m_displacements;
    KWDataKeyedList<KWDataScalarResult, KWIntCoord2D> m_scalarResults;
    KWDataKeyedList<KWDataVectorResult, KWIntCoord2D> m_vectorResults;
    KWDataKeyedList<KWDataTensorResult, KWIntCoord2D> m_tensorResults;
    KWDataKeyedList<KWDataElementResult, KWIntCoord2D> m_elementResults;
    KWDataKeyedList<KWDataTransformations, int> m_transformations;
    KWDataKeyedList<KWDataVisibilityResult, int> m_visibilityResults;
};
