#pragma once

// The node set of a part or of a displaced model state: double coordinates,
// optional node ids and user ids parallel to them, a lazily recomputed box of
// the coordinates and a change counter.
//
// Change counter and box marker per operation:
//   AddNode, RemoveNode, TakeCoordinates, SetSharedCoordinates,
//   SetCoordinateArray, SetCoordinates, Translate, Scale   +1, marker set
//   AddNodes, RemoveNodes                                  +n+1 (+1 for n < 1), marker set
//   SetNode                                                +2, marker set
//   SetCoordinate                                          +1, marker set
//   Interpolate                                            +1, box recomputed when nodes remain
//   ComputeBoundingBox, UpdateBoundingBox, SetBoundingBox  marker cleared
//   Resize, InsertNode, id setters, GetBoundingBox         nothing
// Consumers compare the counter with a value they kept; any difference means
// the coordinates changed.

#include "KWBoundingBox.h"
#include "KWIntArray.h"
#include "KWRefCountClass.h"
#include "KWTypes.h"
#include "KWVector.h"
#include "KWVectorArray.h"

#include "wvk/Array.h"
#include "wvk/Vector3.h"

#include <cstddef>

class KWNode;

class KWNodes : public KWRefCountClass {
public:
    // An empty set; id and user-id arrays only when asked.
    explicit KWNodes(KWbool withIds = false, KWbool withUserIds = false);
    // Adopts the arrays as they are (ids and user ids may be null).
    explicit KWNodes(KWVectorArray* coordinates, KWIntArray* ids = nullptr, KWIntArray* userIds = nullptr);
    // Adopts buffers from array new, n entries each (ids and user ids may be
    // null).
    KWNodes(KWVector* coordinates, int n, int* ids = nullptr, int* userIds = nullptr);
    // A deep copy that starts without holders.
    KWNodes(const KWNodes& other);
    KWNodes& operator=(const KWNodes& other);
    ~KWNodes() override;

    // n > 0: every present array holds n entries, keeping the first ones;
    // n = 0: every present array is emptied.
    virtual KWbool Resize(int n);

    // Returns the new node's index. The held box grows by the position as it
    // is, so a fresh set's box still holds the origin until it is recomputed.
    int AddNode(const KWVector& position, int id = -1, int userId = -1);
    void AddNodes(const KWNode* nodes, int n);
    // Before index (index = count appends).
    KWbool InsertNode(int index, const KWVector& position, int id = -1, int userId = -1);
    KWbool InsertNode(int index, const KWNode& node);
    KWbool RemoveNode(int index);
    KWbool RemoveNodes(int start, int n);
    // Id and user id -1 where the set keeps none.
    void GetNode(int index, KWNode* node) const;
    // Ids are stored only when not negative and kept by the set.
    void SetNode(int index, const KWNode& node);
    KWbool IsValidIndex(int index) const { return index >= 0 && index < GetNumNodes(); }
    // First node with the id; -1 when none (or no ids kept).
    int FindNode(int id) const;

    // Copies the vectors to the front of the coordinate array.
    KWbool SetCoordinates(const KWVectorArray& coordinates);
    // Adopts the array (null: an empty one).
    void SetCoordinateArray(KWVectorArray* coordinates);
    // Adopts a buffer from array new.
    void TakeCoordinates(KWVector* coordinates, int n);
    // Refers to the caller's buffer, which must outlive the set's use of it.
    void SetSharedCoordinates(KWVector* coordinates, int n);
    KWbool SetIds(const KWIntArray& ids);
    KWbool SetUserIds(const KWIntArray& userIds);
    // Overwrites one position (index not checked); +1, marker set.
    void SetCoordinate(int index, const KWVector& position)
    {
        (*m_coordinates)[index] = position;
        Changed(1);
    }
    void SetIdArray(KWIntArray* ids);
    void SetUserIdArray(KWIntArray* userIds);
    // These four create the array when the set keeps none.
    void TakeIds(int* ids, int n);
    void TakeUserIds(int* userIds, int n);
    void SetSharedIds(int* ids, int n);
    void SetSharedUserIds(int* userIds, int n);

    // Undefined coordinates are moved and scaled too.
    void Translate(const KWVector& offset);
    void Scale(double factor);
    void Scale(double sx, double sy, double sz);
    // This set becomes a + (b - a) * t (with a's ids when asked). False,
    // nothing changed, when b has fewer nodes than a.
    KWbool Interpolate(const KWNodes& a, const KWNodes& b, KWbool withIds, double t);

    void ComputeBoundingBox();
    // Null for a set without nodes; otherwise recomputes the box when it is
    // marked, copies it out when asked and returns the held box.
    const KWBoundingBox* UpdateBoundingBox(KWBoundingBox* box = nullptr);
    // As UpdateBoundingBox without recomputing.
    const KWBoundingBox* GetBoundingBox(KWBoundingBox* box = nullptr) const;
    // The held box becomes this one, marker cleared.
    void SetBoundingBox(const KWBoundingBox& box);

    int GetNumNodes() const { return m_coordinates->GetNum(); }
    const KWVector& GetCoordinate(int index) const { return (*m_coordinates)[index]; }
    KWVectorArray* GetCoordinates() { return m_coordinates; }
    const KWVectorArray* GetCoordinates() const { return m_coordinates; }
    // Null when the set keeps none.
    KWIntArray* GetIds() { return m_ids; }
    const KWIntArray* GetIds() const { return m_ids; }
    KWIntArray* GetUserIds() { return m_userIds; }
    const KWIntArray* GetUserIds() const { return m_userIds; }
    int GetChangeCounter() const { return m_changeCounter; }

private:
    void Changed(int steps)
    {
        m_changeCounter += steps;
        m_boundingBox.m_dirty = true;
    }
    void ReleaseArrays();

    // Never null.
    KWVectorArray* m_coordinates;
    KWIntArray* m_ids;
    KWIntArray* m_userIds;
    KWBoundingBox m_boundingBox;
    int m_changeCounter;
};

// The coordinates of a node set as single-precision framework vectors. The
// set is neither owned nor counted: the view must not outlive it.
class KWNodesValueArray : public wvk::ValueArray<wvk::Vec3f> {
public:
    explicit KWNodesValueArray(const KWNodes* nodes) : m_nodes(nodes) {}

    size_t size() const override { return static_cast<size_t>(m_nodes->GetNumNodes()); }
    wvk::Vec3f val(size_t i) const override;

private:
    const KWNodes* m_nodes;
};
