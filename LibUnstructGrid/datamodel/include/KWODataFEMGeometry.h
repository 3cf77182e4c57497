#pragma once

// The elements of one FEM part: types, node lists (global indices into the
// part's node set), optional ids, user ids and three integer attributes,
// polyhedron descriptions, face-neighbour information and the expansion data
// of line elements.
//
// Layout: the node lists lie one after the other in the connectivity; every
// element has a start offset and its node count is the distance to the next
// start (to the connectivity count for the last element). The type of
// element i is entry i of the type array when there is one, else the single
// type. A polyhedral element (type 20) keeps all its nodes in its list; its
// faces and edges refer to them by position in that list (local number).
//
// Face and edge numbers are unsigned bytes: face -1 reads as 255, which
// stands for "no face". Queries never read outside the store: an element,
// face or local node number outside its range gives false, 0, null or an
// empty result.

#include "KWElementType.h"
#include "KWIntArray.h"
#include "KWRealArray.h"
#include "KWRefCountClass.h"
#include "KWTypes.h"
#include "KWUbyteArray.h"
#include "KWValueTypes.h"
#include "KWVector.h"
#include "KWVectorArray.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stack>
#include <vector>

class KWAABBFEMElementsTree;
class KWBoundingBox;
class KWDataFEMGeometry;
class KWCutPlaneParameters;
class KWFeatureExtractionResult;
class KWIsoSurfaceParameters;
class KWIsoVolumeParameters;
class KWSurfaceIntersector;
class KWDataSet;
class KWElement;
class KWElementExpansionData;
class KWIFS;
class KWIntHashTable;
struct KWIntHashTableEntry;
class KWMatrix4;
class KWNode;
class KWNodes;
class KWPartitioner;
class KWDataPartScalarResult;
class KWDataPartVectorResult;
class KWProbeTarget;

class KWDataFEMElements : public KWRefCountClass {
public:
    // Empty: no elements, single type NULL, no optional array, counter 0.
    KWDataFEMElements();
    // The same, plus an empty type array (one entry NULL), empty id and
    // user-id arrays and 1-3 empty attribute arrays, as asked.
    KWDataFEMElements(KWbool perElementTypes, KWbool elementIds, KWbool userIds, int numAttributeArrays);
    ~KWDataFEMElements() override;
    KWDataFEMElements(const KWDataFEMElements&) = delete;
    KWDataFEMElements& operator=(const KWDataFEMElements&) = delete;

    // ---- Filling in bulk ----

    // Empties the store; the element-id array object and the expansion data
    // stay. Counter +2.
    virtual KWvoid Clear();
    // Clears (counter +1); for elements > 0 allocates the connectivity and
    // the start offsets (count set when asked), a type array (every entry
    // NULL), id arrays and attribute arrays as asked, counter +1.
    KWbool Allocate(int numElements, int connectivitySize, KWbool perElementTypes, KWbool elementIds, KWbool userIds,
                    int numAttributeArrays, KWbool setCount);
    // Element capacity n for every per-element array, values kept (types
    // set ahead of the count too); new type entries NULL. Below the count it
    // drops the last elements.
    KWvoid SetCapacity(int n);
    // The element count becomes n (n < 1 empties the store; the count itself:
    // only the counter moves). Elements beyond the old count start empty (at
    // the connectivity's end) with ids and attributes -1 until the caller
    // sets them. A new count drops the neighbour information.
    KWvoid SetNumElements(int n);
    // Capacity for at least numElements elements; the connectivity gets room
    // for connectivitySize entries when it holds fewer.
    KWvoid Reserve(int numElements, int connectivitySize);
    KWvoid SetSingleElementType(int type);
    KWvoid SetElementType(int i, int type);
    // Takes ownership of an array from array new with room for the element
    // capacity.
    KWvoid SetElementTypes(int* types);
    // No counter change.
    KWvoid SetElementStart(int i, int start);
    // Copies n node indices to the connectivity from element i's start,
    // growing it.
    KWvoid SetElementNodes(int i, int n, const int* nodes);
    // Connectivity entry k of element i (within the connectivity's capacity).
    KWvoid SetElementNode(int i, int k, int node);
    // The connectivity count within its capacity, values as they are.
    KWvoid SetConnectivityCount(int n);
    // The connectivity becomes a view of the caller's n ints; the store never
    // deletes them. Growing it later moves the values to a buffer of its own.
    KWvoid SetSharedConnectivity(int* buffer, int n);
    KWvoid SetElementUserId(int i, int id);
    // A copy becomes the next attribute array; false when its count is not
    // the element count or three arrays are present.
    KWbool AddAttributeArray(const KWIntArray& attributes);
    KWvoid SetAttribute(int k, int i, int value);
    // False without ids, without attribute array k, or when no element has
    // the id.
    KWbool SetAttributeById(int k, int id, int value);
    // Attribute arrays 0 .. n-1 exist afterwards, every value 0; the others
    // are deleted.
    KWvoid SetNumAttributeArrays(int n);

    // ---- Adding, replacing and removing elements ----
    // Table types; polyhedra are described with the polyhedron operations.
    // Each drops the neighbour information. The polyhedron map keeps one
    // entry per element: added elements map to no polyhedron (-1).

    // Appends an element (nodes may be null). A non-negative id creates a
    // missing id array (earlier elements -1); a type other than the single
    // type switches the store to per-element types. Counter +1.
    KWbool AddElement(int type, const int* nodes, int numNodes, int elementId, int userId);
    // The same for a record, attributes included; no counter change.
    KWbool AddElement(const KWElement& element);
    // n records with one growth.
    KWbool AddElements(const KWElement* elements, int n);
    // Replaces element i by the record: node list, type, the ids it sets
    // (negative ids keep the old ones) and the attributes.
    KWbool SetElement(int i, const KWElement& element);
    KWbool RemoveElement(int i);
    // Elements first .. first + n - 1; false, store unchanged, for a range
    // outside the store.
    KWbool RemoveElements(int first, int n);

    // ---- Copying ----

    // Clears, then copies everything but the expansion data, the change
    // counter included. False (store cleared) when memory runs out.
    KWbool CopyFrom(const KWDataFEMElements& source);
    // A new store filled by CopyFrom; null when that fails.
    virtual KWDataFEMElements* Clone() const;

    // ---- Face neighbours ----
    // A face slot numbers one face of one element: the faces of element 0
    // first, then those of element 1, and so on.

    // Pairs the faces of volume elements that have the same nodes (a hash
    // join on the sum of their nodes). Nothing when present already.
    KWvoid ComputeNeighbourInformation();
    KWvoid ClearNeighbourInformation();
    KWbool HasNeighbourInformation() const;
    // -1 without neighbour information or for an element without faces.
    int GetFirstFaceSlot(int i) const;
    // Position of element i's first value in an array that holds one value
    // per face, element after element: the face count of the elements before
    // it. Needs no neighbour information and counts elements without faces
    // as adding none. -1 outside the store or beyond the int range.
    int GetFaceValueStart(int i) const;
    // *element: the element on the other side of face j of element i, or -1;
    // *face (optional): the first face of that element whose neighbour is i,
    // -1 when none lists i (three elements sharing one face). False without
    // neighbour information or for a face outside the element.
    KWbool GetNeighbour(int i, int j, int* element, int* face) const;
    // True when the face has no neighbour or, with a visibility array, when
    // (visibility[neighbour] & mask) != expected. Faces without neighbour
    // information count as external.
    KWbool IsExternalFace(int i, int j, const KWubyte* visibility, KWubyte mask, KWubyte expected) const;
    // The element and local face of a face slot; (-1, 255) and false
    // outside the store.
    KWbool GetElementFaceFromSlot(int slot, int* element, KWubyte* face) const;
    // Bucket of face j of element i among that many buckets: the unsigned
    // 32-bit sum of its global nodes modulo buckets; 0 for no face.
    int GetFaceHashKey(int i, int j, int buckets) const;

    // ---- Polyhedra ----
    // A polyhedral element: type 20, its whole node list in the
    // connectivity, AllocatePolyhedra, SetPolyhedronIndex per polyhedral
    // element, the face counts, face sizes and face-node lists in element
    // order, then BuildPolyhedronEdges.

    // The map gets one entry per element (per allocated element while a
    // bulk fill has not set the count yet), all -1; the per-polyhedron lists
    // hold n entries.
    KWvoid AllocatePolyhedra(int n);
    KWvoid SetPolyhedronIndex(int i, int p);
    // Each copies a whole list.
    KWvoid SetPolyhedronIndices(const int* indices, int n);
    KWvoid SetPolyhedronFaceCounts(const KWubyte* counts, int n);
    KWvoid SetPolyhedronFaceSizes(const KWubyte* sizes, int n);
    KWvoid SetPolyhedronFaceNodes(const KWubyte* localNodes, int n);
    // Derives the per-polyhedron offsets and the edge lists: every side of a
    // face is recorded once, in the direction of increasing global index.
    KWbool BuildPolyhedronEdges();
    int GetNumPolyhedra() const { return static_cast<int>(m_polyFaceCounts.size()); }
    // -1 for an element without one.
    int GetPolyhedronIndex(int i) const;
    // The lists themselves, for callers that read them directly.
    const std::vector<int>* GetPolyhedronIndices() const { return &m_polyhedronIndex; }
    const std::vector<KWubyte>* GetPolyhedronFaceCounts() const { return &m_polyFaceCounts; }
    const std::vector<KWubyte>* GetPolyhedronFaceNodeList() const { return &m_polyFaceNodes; }
    const std::vector<KWuint>* GetPolyhedronFirstFaceNodes() const { return &m_polyFirstFaceNode; }
    const std::vector<KWubyte>* GetPolyhedronFaceSizes() const { return &m_polyFaceSizes; }
    const std::vector<KWuint>* GetPolyhedronFirstFaces() const { return &m_polyFirstFace; }
    const std::vector<KWubyte>* GetPolyhedronEdgeCounts() const { return &m_polyEdgeCounts; }
    const std::vector<KWubyte>* GetPolyhedronEdgeNodes() const { return &m_polyEdgeNodes; }
    const std::vector<KWuint>* GetPolyhedronFirstEdges() const { return &m_polyFirstEdge; }

    // ---- Element access ----

    int GetNumElements() const { return m_elementStarts.GetNum(); }
    int GetElementCapacity() const { return m_elementStarts.GetCapacity(); }
    const KWIntArray& GetConnectivity() const { return m_connectivity; }
    const KWIntArray& GetElementStarts() const { return m_elementStarts; }
    // Null when the store keeps none.
    KWIntArray* GetElementIds() { return m_pElementIds; }
    const KWIntArray* GetElementIds() const { return m_pElementIds; }
    KWIntArray* GetUserIds() { return m_pUserIds; }
    const KWIntArray* GetUserIds() const { return m_pUserIds; }
    int GetChangeCounter() const { return m_iChangeCounter; }

    // Element i's first connectivity entry; null outside the store.
    const int* GetElementNodes(int i) const;
    // i < 0: the connectivity count.
    int GetNumElementNodes(int i) const;
    // Connectivity entries from the start of element max(first, 0) to the
    // end of element last (last < 0: to the connectivity's end).
    int GetNumNodesInRange(int first, int last) const;
    // The table's corner count; a polyhedron's node count. i < 0 only for a
    // store with one type.
    int GetNumCornerNodes(int i) const;
    // Position in the connectivity of the node's first occurrence in element
    // i's list, or -1.
    int FindElementNode(int i, int node) const;
    int GetElementType(int i) const;
    int GetSingleElementType() const { return m_iSingleElementType; }
    // Null while the store has one type.
    const int* GetElementTypes() const { return m_piElementTypes; }
    KWbool HasElementType(int type) const;
    KWbool HasVolumeElements() const;
    // -1 without ids or without a match.
    int FindElementById(int id) const;
    // Fills the record through KWElement::Set with the type's table node
    // count of nodes (none for a polyhedron), ids (-1 when absent) and the
    // attributes (0 when absent). False when the record refuses the list.
    KWbool GetElement(int i, KWElement* element) const;

    KWIntArray* GetAttributeArray(int k) const;
    const int* GetAttributeArrayData(int k) const;
    // 0 for an absent array.
    int GetAttribute(int k, int i) const;
    // False without ids, without attribute array k, or when no element has
    // the id.
    KWbool GetAttributeById(int k, int id, int* value) const;
    int GetNumAttributeArrays() const;

    KWElementExpansionData* GetExpansionData() const { return m_pExpansionData; }
    // Deletes the held data and takes ownership of the new one (null allowed).
    KWvoid SetExpansionData(KWElementExpansionData* data);
    // The caller owns the data from then on.
    KWElementExpansionData* DetachExpansionData();

    // ---- Faces and edges ----

    // i < 0: the store's total.
    int GetNumFaces(int i) const;
    int GetNumEdges(int i) const;
    int GetNumFacesOfType(int i, int type) const;
    int GetNumEdgesOfType(int i, int type) const;
    // The global nodes of face j (all-node face list, or the polyhedron
    // face). False for face 255 or a face outside the element.
    KWbool GetFaceNodes(int i, int j, KWIntArray* nodes) const;
    // As above into a buffer of capacity ints; cornerOnly takes the corner
    // face list of a table type. When the face does not fit, *count receives
    // the size needed, nothing is written and the result is false.
    KWbool GetFaceNodes(int i, int j, int* nodes, int capacity, int* count, KWbool cornerOnly) const;
    // Local node numbers of edge j.
    KWbool GetEdgeNodes(int i, int j, KWubyte* a, KWubyte* b) const;
    // Global node pairs of every edge.
    KWIntArray GetEdgeNodePairs(int i) const;
    // Global node triples of face j's surface triangles; *numIndices is
    // three times their number. False for null pointers, or when the
    // triples do not fit the capacity (*numIndices 0, no triple written).
    KWbool GetSurfaceTriangles(int i, int j, int* surfaceTriangleIndices, int capacity, int* numIndices) const;
    KWIntArray GetFaceTriangleNodes(int i, int j) const;
    // Appends, for polyhedral element i, the values of face j's fan-triangle
    // corners looked up by local node number; returns the triangle count.
    int GetPolyhedronFaceTriangles(std::vector<unsigned int>* triangles, const unsigned int* valuesByLocalNode, int i,
                                   int j) const;
    // Face j's local node numbers and their count; null when i has no such
    // polyhedron face.
    const KWubyte* GetPolyhedronFaceNodes(int i, int j, KWubyte* count) const;
    // The polygons and polygon nodes the face tessellation adds: a polyhedron
    // face of n nodes gives n - 2 triangles.
    KWvoid GetFacePolygonCount(int i, int type, int j, int* numPolygons, int* numPolygonNodes, KWbool cornerOnly) const;
    // Appends the polygons of face j (-1: all faces) of element i, whose node
    // list is nodes, with id i: the element type's face polygons, or one
    // triangle per fan triangle of a polyhedron face with face number j (a
    // polyhedron adds nothing for face -1). False as soon as the set refuses
    // a polygon, and for a polyhedron face the element does not have.
    KWbool AddFaceToIFS(int i, int type, const int* nodes, KWIFS* ifs, int j, KWbool cornerOnly) const;
    // Position of face j of element i in the concatenation of every face's
    // node list.
    int GetFaceNodeOffset(int i, int j) const;
    // The type's face-node slots, or the polyhedron's face-node entries;
    // i < 0: the store's sum.
    int GetNumFaceNodeEntries(int i) const;
    // Per face of the store, in face-slot order, the position of its first
    // node in the concatenated face-node lists.
    KWvoid ComputeFaceNodeOffsets(KWIntArray* offsets) const;

    // ---- Geometry ----
    // The node set must hold every node the element refers to; otherwise the
    // query fails (false, or the undefined value) without reading.

    // Mean of element i's nodes; i < 0: of every connectivity entry.
    KWbool GetElementCenter(int i, const KWNodes* nodes, double* center) const;
    // Face 255 gives the element centre; with shrink each face node first
    // moves towards the element centre by that fraction.
    KWbool GetFaceCenter(int i, int j, const KWNodes* nodes, double* center, const double* shrink) const;
    // 0 for an element without volume.
    double GetElementVolume(int i, const KWNodes* nodes) const;
    // i < 0: every connectivity entry.
    KWbool AddElementToBox(int i, const KWNodes* nodes, KWBoundingBox* box) const;
    // The face-plane test over the element's faces, oriented outwards:
    // true inside (*face -1, distance 0), or when the distance beyond the
    // farthest face plane is below the tolerance (*face that face). The
    // caller vouches that the node list and coordinates hold what the
    // type's faces refer to.
    KWbool IsPointInsideFaces(const double* point, const double* coordinates, const int* elementNodes, int type, int i,
                              int* face, const double* tolerance, double* distance) const;
    // The box test, then the face-plane test.
    KWbool IsPointInElement(int i, const double* point, const KWNodes* nodes, int* face, const double* tolerance) const;
    KWbool IsPointInElement(const double* point, const double* coordinates, const int* elementNodes, int numNodes,
                            int type, int i, int* face, double tolerance, double* distance) const;

    // ---- Searches ----

    // Adds an element once per occurrence of the node in its list.
    KWbool FindElementsUsingNode(int node, KWIntArray* elements) const;
    // Adds every element one of whose faces (corner faces, polyhedron faces)
    // has a and b as neighbouring nodes.
    KWbool FindElementsWithEdge(int a, int b, KWIntArray* elements) const;

    // ---- Free surface and point location ----

    // Writes the surface of the elements that pass the visibility filter
    // ((visibility[e] & mask) == criterion; no array: all) into the face set:
    // with freeFacesOnly the faces whose neighbour is missing or filtered out,
    // else every face; elements without faces give their line and point
    // primitives. Polygons carry the element index and face number. The
    // element flags get 1 for a filtered element or one without a free face,
    // else 0, OR-ed with its visibility byte. Builds the neighbour information
    // when missing. True, face set untouched, when there is nothing to add;
    // false, face set cleared, when an element cannot give its faces.
    KWbool ExtractFreeSurface(KWIFS* ifs, const KWubyte* visibility, KWubyte mask, KWubyte criterion,
                              KWbool freeFacesOnly, KWbool cornerPolygons);
    // One code per point: the first element (index order) whose face-plane
    // test admits the point within 1e-12, -1 inside the node set's box but in
    // no element, -999 outside that box. With a transformation the points are
    // moved first. No points: codes untouched.
    KWvoid FindElementsContainingPoints(const KWVectorArray& points, const KWMatrix4* transformation,
                                        const KWNodes& nodes, KWIntArray* codes) const;
    // The volume element that contains the point (face and distance from its
    // face-plane test; face -1 strictly inside), or else the element face
    // whose plane lies nearest within the tolerance among the volume elements
    // whose widened box holds the point. The distance gets the largest double
    // when no face came close. True when an element was found this way with
    // a face, or by containment.
    KWbool FindElementFaceAtPoint(const KWVector& point, const KWNodes& nodes, int* element, int* face,
                                  double* distance, double tolerance) const;

private:
    // Start and node count of element i, checked against the connectivity.
    bool NodeSpan(int i, int* start, int* n) const;
    // Entry p of the polyhedron map when it describes a polyhedron, else -1.
    int PolyhedronOf(int i) const;
    // Local node numbers of face j of polyhedron p.
    bool PolyhedronFace(int p, int j, const KWubyte** locals, int* n) const;
    // Size of face j of polyhedron p as listed; 0 outside the lists.
    int PolyhedronFaceSize(int p, int j) const;
    // Local node triples of face j's surface triangles (room for 253) and
    // element i's start; -1 when the face or one of its nodes lies outside
    // the element.
    int FaceTriangles(int i, int j, int* start, KWubyte (*triples)[3]) const;
    // Local node numbers of face j of element i of that type.
    bool FaceLocals(int i, int type, int j, bool cornerOnly, const KWubyte** locals, int* n) const;
    // Face-node entries of one element: the node counts of all its faces.
    int FaceNodeSum(int i, int type) const;
    // Every node of element i (i < 0: of the connectivity) lies in the set.
    bool NodesInSet(int i, const KWNodes* nodes) const;
    template <class Coordinates>
    bool FacePlaneTest(const KWVector& point, const Coordinates& coordinates, const int* elementNodes, int numNodes,
                       int type, int i, int* face, double tolerance, double* distance) const;
    // Global nodes of face j (room for 256); false when the face or one of
    // its nodes lies outside the element.
    bool FaceGlobals(int i, int type, int j, int* globals, int* n) const;
    void MatchFacesInBucket(const KWIntHashTableEntry* chain);
    // Room for count + added elements by the single-element growth rule.
    bool GrowFor(int added);
    // A type array with room for the capacity, every element the single type.
    void SwitchToPerElementTypes();
    // Appends one element; room and the type switch are the caller's.
    void AppendElement(int type, const int* nodes, int numNodes, int elementId, int userId, const int* attributes);
    void DropNeighbours();
    // Types, element count or polyhedron faces changed.
    void FaceCountsChanged() { m_faceValueStartsValid.store(false, std::memory_order_relaxed); }
    void BuildFaceValueStarts() const;
    void ClearContents();
    void DeleteAttributeArrays();

    KWIntArray m_connectivity;
    KWIntArray m_elementStarts;
    KWIntArray* m_pElementIds;
    KWIntArray* m_pUserIds;
    int* m_piElementTypes;
    int m_iSingleElementType;
    KWIntArray* m_pFaceNeighbours;
    KWIntArray* m_pFirstFaceSlots;
    KWbool m_bNoVolumeElements;
    KWIntArray* m_apAttributes[3];
    int m_iChangeCounter;
    KWElementExpansionData* m_pExpansionData;
    std::vector<int> m_polyhedronIndex;
    std::vector<KWubyte> m_polyFaceCounts;
    std::vector<KWubyte> m_polyFaceNodes;
    std::vector<KWuint> m_polyFirstFaceNode;
    std::vector<KWubyte> m_polyFaceSizes;
    std::vector<KWuint> m_polyFirstFace;
    std::vector<KWubyte> m_polyEdgeCounts;
    std::vector<KWubyte> m_polyEdgeNodes;
    std::vector<KWuint> m_polyFirstEdge;
    // Face counts summed over the elements before each element, built on the
    // first query after a change; the lock only lets concurrent readers
    // build it once.
    mutable std::vector<int> m_faceValueStarts;
    mutable std::atomic<bool> m_faceValueStartsValid;
    mutable std::mutex m_faceValueStartsLock;
};

// One part of an FEM geometry: an id, its node set, element store and
// optional polygon surface (each held by counted reference), an optional
// transformation of its nodes and the change counters that caches compare.
//
// Mapped result values (GetScalarValue, GetVectorValue, InterpolateIsoCrossing)
// are indexed by KWFEMResultMappingType: 1 by node, 2 by element, 3 by
// position in the connectivity. A value of 1e308 or more is undefined; a
// lookup outside its array, or of a node the element does not hold, gives
// the largest double (the undefined vector).
class KWDataFEMPart : public KWRefCountClass {
public:
    KWDataFEMPart();
    ~KWDataFEMPart() override;
    KWDataFEMPart(const KWDataFEMPart&) = delete;
    KWDataFEMPart& operator=(const KWDataFEMPart&) = delete;

    // ---- Identity ----

    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    // Set by the geometry that holds the part; no reference is taken.
    KWDataFEMGeometry* GetOwnerGeometry() const { return m_pOwnerGeometry; }
    void SetOwnerGeometry(KWDataFEMGeometry* geometry) { m_pOwnerGeometry = geometry; }
    // (owner's id or -1, part id).
    KWFEMPartID GetPartID() const;
    // -1 without owner.
    int GetGeometryID() const;
    // The first slot of the owner holding a part with this part's id; -1
    // without owner or when none does.
    int GetIndexInGeometry() const;

    // ---- Members ----
    // Setting raises the member's change counter even when the pointer is
    // the one already held: callers use it to announce in-place changes.

    KWDataFEMElements* GetElements() const { return m_pElements; }
    KWNodes* GetNodes() const { return m_pNodes; }
    KWIFS* GetSurface() const { return m_pSurface; }
    void SetElements(KWDataFEMElements* elements);
    void SetNodes(KWNodes* nodes);
    void SetSurface(KWIFS* surface);
    int GetNumElements() const;
    int GetNumNodes() const;

    int GetNodesChangeCounter() const { return m_iNodesChangeCounter; }
    void SetNodesChangeCounter(int counter) { m_iNodesChangeCounter = counter; }
    void IncrementNodesChangeCounter() { ++m_iNodesChangeCounter; }
    int GetElementsChangeCounter() const { return m_iElementsChangeCounter; }
    void SetElementsChangeCounter(int counter) { m_iElementsChangeCounter = counter; }
    void IncrementElementsChangeCounter() { ++m_iElementsChangeCounter; }
    int GetSurfaceChangeCounter() const { return m_iSurfaceChangeCounter; }
    void SetSurfaceChangeCounter(int counter) { m_iSurfaceChangeCounter = counter; }
    void IncrementSurfaceChangeCounter() { ++m_iSurfaceChangeCounter; }

    // Null when the part has none.
    const KWMatrix4* GetTransformation() const { return m_pTransformation; }
    // Copies the matrix.
    void SetTransformation(const KWMatrix4& transformation);

    // ---- Nodes and elements by index ----

    // False without a node set (logged at debug level) or for an index
    // outside it.
    KWbool GetNode(KWint index, KWNode* node) const;
    // False without elements or nodes (logged at debug level), or when the
    // store cannot give the element. useNodeIds: the node list holds the
    // nodes' ids (-1 where the set keeps none); else withNodeRecords: the
    // record gets full node records instead of the index list.
    KWbool GetElement(KWint index, KWElement* element, KWbool useNodeIds, KWbool withNodeRecords) const;

    // ---- Element tree ----

    // Builds the tree over the element store and the given node set, unless
    // the tree was built over that set with the current node and element
    // counters. The part keeps a reference to that node set. True.
    KWbool UpdateAABBTree(KWNodes* nodes);
    void DeleteAABBTree();
    // Null until built; it refers to the part's element store and the node
    // set it was built over, and is dropped when the store is replaced.
    KWAABBFEMElementsTree* GetAABBTree() const { return m_pAABBTree; }

    // ---- Element selection ----

    // Appends an item (part id pair, element index) to the data set for
    // every element the partitioner accepts. A planes partitioner is not
    // changed: the selection tests with a copy whose planes also accept
    // crossing geometry, after testing the box of the nodes. Others test the
    // elements' faces as polygons. Elements with fewer than two faces are
    // always tested as one polygon. True, also when there is nothing to
    // select; false without partitioner or data set.
    KWbool SelectElements(const KWPartitioner* partitioner, KWDataSet* dataSet) const;
    // The same with the coordinates of the given node set (null: the part's
    // own), skipping element e when a visibility array is given and
    // (visibility[e] & mask) != expected.
    KWbool SelectElements(const KWPartitioner* partitioner, KWDataSet* dataSet, const KWubyte* visibility, KWubyte mask,
                          KWubyte expected, const KWNodes* nodes) const;

    // ---- Mapped result values ----
    // e is an element index, n a global node of element e.

    double GetScalarValue(int mapping, const KWRealArray& values, int e, int n) const;
    KWVector GetVectorValue(int mapping, const KWVectorArray& values, int e, int n) const;
    // The point where the scalar reaches isoValue on the edge a-b of element
    // e, interpolated from the end with the lower value to the other (b is
    // the lower end on equal values); t = (iso - low) / (high - low), 1 when
    // that difference is not positive, not clamped. With the optional
    // result values and output the carried result is interpolated with the
    // same t; likewise the carried vector into vectorOut[3]. An undefined
    // value at either end gives the undefined value.
    KWVector InterpolateIsoCrossing(int scalarMapping, const KWRealArray& scalars, const KWNodes& nodes, int e, int a,
                                    int b, int resultMapping, const KWRealArray* results, double* result,
                                    int vectorMapping, const KWVectorArray* vectors, double* vectorOut,
                                    double isoValue) const;

    // ---- Probing ----

    // Evaluates the results at the target's points (moved by the
    // transformation first, when given) into the target's scalars and
    // vectors, which are sized to one value per point. A point in element e
    // gets, by the result's mapping: by node, the inverse-distance (1/d^2)
    // blend of e's node values (undefined when one of them is); by element,
    // e's value; otherwise the undefined value. Points in no element keep
    // their values. Points are located with the element tree when it is
    // current for the part's own node set, else by a search of the elements.
    // nodes null: the part's own. False without elements, nodes or points.
    KWbool ProbeResults(KWProbeTarget* target, const KWMatrix4* transformation, const KWDataPartScalarResult* scalars,
                        const KWDataPartVectorResult* vectors, const KWNodes* nodes) const;

    // ---- Cutting planes and iso-surfaces ----
    // The drivers return a new result that the caller deletes, or null when
    // inputs are missing or nothing was cut. Visibility: one byte per element,
    // element e takes part when (byte & mask) == criterion; null: all do.

    KWFeatureExtractionResult* ComputeCutPlane(const KWCutPlaneParameters& parameters, int scalarMapping,
                                               int vectorMapping, const KWNodes* nodes, const KWubyte* visibility,
                                               const KWRealArray* scalarValues, const KWVectorArray* vectorValues,
                                               int contourMapping, const KWRealArray* contourValues) const;
    // Null scalar values: the compute values are carried. Compute mapping 2
    // builds the surface from element faces.
    KWFeatureExtractionResult* ComputeIsoSurface(const KWIsoSurfaceParameters& parameters, int computeMapping,
                                                 int scalarMapping, int vectorMapping, const KWNodes* nodes,
                                                 const KWRealArray* computeValues, const KWubyte* visibility,
                                                 const KWRealArray* scalarValues, const KWVectorArray* vectorValues,
                                                 int contourMapping, const KWRealArray* contourValues) const;
    // Fills the result with the cut surface; false, result untouched, when
    // nothing was cut.
    KWbool ComputeContourResult(KWFeatureExtractionResult* result, const KWSurfaceIntersector* pIntersector,
                                const KWubyte* visibility, KWubyte mask, KWubyte criterion) const;
    // Cut polygons of all elements, merged per nearest node.
    KWbool ComputeContour(const KWSurfaceIntersector* intersector, const KWubyte* visibility, KWubyte mask,
                          KWubyte criterion, KWVectorArray* points, KWIntArray* connectivity, KWUbyteArray* sizes,
                          KWIntArray* polygonElements, KWRealArray* scalars, KWVectorArray* vectors,
                          KWRealArray* contours) const;
    // Appends one cut polygon of the element; its corner count, or 0 when
    // none was added (the arrays are then as before).
    int ComputeElementCutPolygon(int minCorners, const KWSurfaceIntersector* intersector, int element,
                                 const KWUbyteArray& cutEdges, KWuint caseIndex, KWVectorArray* points,
                                 KWIntArray* nearestNodes, KWIntArray* connectivity, KWRealArray* scalars,
                                 KWVectorArray* vectors, KWRealArray* contours) const;
    // Stepped iso-surface of a per-element scalar: the faces between
    // neighbours on opposite sides of the iso value. Needs the face-neighbour
    // table; leaves the result untouched when nothing is found.
    void ComputeElementFaceIsoSurface(KWFeatureExtractionResult* result, const KWIsoSurfaceParameters& parameters,
                                      int computeScalarMapping, int scalarMapping, int vectorMapping,
                                      const KWNodes* nodes, const KWRealArray* computeValues, const KWubyte* visibility,
                                      const KWRealArray* scalarValues, const KWVectorArray* vectorValues) const;

    // ---- Iso-volumes ----

    // The surface of the region where the iso result lies within
    // [m_isoValue1, m_isoValue2]: the iso-surfaces at both bounds (none for
    // an element-mapped iso result), then the hull. Carried scalars and
    // vectors are laid out by their mappings over all three pieces. Builds
    // the face-neighbour information when the elements have none, so that
    // the hull holds no inner faces. Null when inputs are missing or the
    // volume is empty.
    KWFeatureExtractionResult* ComputeIsoVolume(const KWIsoVolumeParameters& parameters, int isoMapping,
                                                int scalarMapping, int vectorMapping, const KWNodes& nodes,
                                                const KWRealArray* isoValues, const KWubyte* visibility,
                                                const KWRealArray* scalarValues,
                                                const KWVectorArray* vectorValues) const;
    // The pieces of the element faces that bound the region where the iso
    // result lies within [lower, upper], as a triangle soup (three points per
    // triangle) with one element per triangle. Element-mapped iso results
    // give whole faces between inside and outside elements; otherwise faces
    // without neighbour (every face when the neighbour information is
    // missing) are clipped to the value slab. Carried values: one per
    // triangle for element mapping, else one per point; only when both the
    // values and their output are given. Each output that receives entries is
    // reallocated to exactly their count; the others keep their content. True
    // when the point output holds a point afterwards.
    KWbool ComputeIsoVolumeHull(double lower, double upper, const KWNodes& nodes, int isoMapping,
                                const KWRealArray* isoValues, int scalarMapping, const KWRealArray* scalarValues,
                                int vectorMapping, const KWVectorArray* vectorValues, const KWubyte* visibility,
                                KWubyte mask, KWubyte criterion, KWVectorArray* pointsOut, KWRealArray* scalarsOut,
                                KWVectorArray* vectorsOut, KWIntArray* elementsOut) const;

private:
    int m_iID;
    KWDataFEMGeometry* m_pOwnerGeometry;
    KWMatrix4* m_pTransformation;
    KWDataFEMElements* m_pElements;
    KWNodes* m_pNodes;
    KWIFS* m_pSurface;
    // Not used by the part itself.
    int m_aiExtra[5];
    int m_iNodesChangeCounter;
    int m_iElementsChangeCounter;
    int m_iSurfaceChangeCounter;
    KWAABBFEMElementsTree* m_pAABBTree;
    // Counters and node set the tree was built with; -1 without tree.
    int m_iTreeNodesCounter;
    int m_iTreeElementsCounter;
    KWNodes* m_pTreeNodes;
};

// One FEM geometry: an id and ordered part slots, each a counted reference
// to a part or empty. Every held part has the geometry as its owner; a part
// that leaves has its owner cleared and its reference released. Walks over
// the parts skip empty slots and missing members.
class KWDataFEMGeometry : public KWRefCountClass {
public:
    KWDataFEMGeometry();
    ~KWDataFEMGeometry() override;
    KWDataFEMGeometry(const KWDataFEMGeometry&) = delete;
    KWDataFEMGeometry& operator=(const KWDataFEMGeometry&) = delete;

    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }

    int GetNumParts() const { return m_iNumParts; }
    // Releases the parts in slots n and above; n = 0 frees the slots. New
    // slots are empty. False only for a negative n.
    KWbool SetNumParts(int n);
    // Null for an empty slot or an index outside the slots.
    KWDataFEMPart* GetPart(int i) const;
    KWDataFEMPart* GetPartById(int id) const;
    int GetPartIndexById(int id) const;
    // A part must have an id and no owner. Ids are not checked for
    // uniqueness. False for an index outside the slots.
    KWbool SetPart(int i, KWDataFEMPart* part);
    // Appends a slot holding the part (null: an empty slot); -1, nothing
    // changed, when a part with its id is present. Returns the slot.
    int AddPart(KWDataFEMPart* part);
    // False for an empty slot or an index outside the slots.
    KWbool RemovePart(int i);
    // Room the slot array has.
    int GetPartCapacity() const { return m_iCapacity; }

    // Union of the parts' node boxes, each moved by its part's
    // transformation; false (box reset) when no part has nodes.
    KWbool GetBoundingBox(KWBoundingBox* box) const;
    // Each part's selection in slot order; false as soon as one fails.
    KWbool SelectElements(const KWPartitioner* partitioner, KWDataSet* dataSet) const;

    // Each raises the nodes change counter of the parts it moves; scaling
    // raises it for every part, also one without nodes.
    void TranslateNodes(double dx, double dy, double dz);
    void ScaleNodes(double factor);
    void ScaleNodesPerAxis(double sx, double sy, double sz);

    int GetTotalNumNodes() const;
    int GetTotalNumElements() const;
    int GetTotalNumConnectivity() const;
    int GetTotalNumSurfacePolygons() const;
    int GetTotalNumSurfaceConnectivity() const;

    // The first part (slot order) holding the id: its node or element index
    // and its slot (each output optional). False when no part holds it.
    KWbool FindNodeById(int id, int* node, int* slot) const;
    KWbool FindElementById(int id, int* element, int* slot) const;

private:
    // n slots; slots newly covered are empty.
    void ResizeSlots(int n);
    void DetachPart(KWDataFEMPart* part);

    int m_iID;
    KWDataFEMPart** m_ppParts;
    int m_iNumParts;
    int m_iCapacity;
    // 0: an eighth of the count, within 4 .. 1024.
    int m_iGrowBy;
};

// Two id pairs and an int; all -1 when reset.
class KWDualIdPair {
public:
    KWDualIdPair() : m_value(-1) {}
    void Reset()
    {
        m_first = KWIdPair();
        m_second = KWIdPair();
        m_value = -1;
    }
    void Set(const KWIdPair& first, const KWIdPair& second, int value)
    {
        m_first = first;
        m_second = second;
        m_value = value;
    }

    KWIdPair m_first;
    KWIdPair m_second;
    int m_value;
};

// The cells cut out of one element (or a chunk of elements) before they go
// into an output mesh: points numbered locally, each with the merge key
// (bucket of the caller's table) under which equal points are looked for,
// the cells' corner lists, sizes and tags, and optional value sets. Value
// sets follow KWFEMResultMappingType: 1 one value per point, 2 one per cell
// read at the cell's first corner position, 3 one per corner read at the
// corner's point.
class KWClippedCells {
public:
    KWClippedCells();
    ~KWClippedCells();
    KWClippedCells(const KWClippedCells&) = delete;
    KWClippedCells& operator=(const KWClippedCells&) = delete;

    // Creates the asked-for value arrays that do not exist yet.
    void AllocateValueArrays(KWbool scalars, KWbool vectors, KWbool scalars2);
    // Empties every array; buffers stay.
    void Reset();

    // Appends the cells to the output mesh: a corner whose point lies within
    // the tolerance (compared with the squared distance) of an output point
    // registered under the same key reuses it; otherwise the point, with its
    // per-point values, is appended and registered. Then the per-cell and
    // per-corner values, the sizes and the tags. The second scalars have no
    // per-cell form. False, nothing appended, without table or mesh arrays,
    // or when a corner, a key or a cell size does not match the points.
    KWbool MergeClippedPoints(KWIntHashTable* table, KWVectorArray* outPoints, KWIntArray* outCorners,
                              KWUbyteArray* outSizes, KWIntArray* outTags, int scalarMapping, KWRealArray* outScalars,
                              int vectorMapping, KWVectorArray* outVectors, int scalar2Mapping,
                              KWRealArray* outScalars2, double tolerance) const;
    // Appends without merging, for an output mesh that starts empty: corner
    // numbers stay local. Null outputs are skipped.
    void AppendTo(KWVectorArray* outPoints, KWIntArray* outCorners, KWUbyteArray* outSizes, KWIntArray* outTags,
                  KWRealArray* outScalars, KWVectorArray* outVectors, KWRealArray* outScalars2) const;

    KWVectorArray m_points;
    KWIntArray m_pointKeys;
    KWIntArray m_corners;
    KWUbyteArray m_cellSizes;
    KWIntArray m_cellTags;
    // Owned; null until allocated.
    KWRealArray* m_pScalars;
    KWVectorArray* m_pVectors;
    KWRealArray* m_pScalars2;
};

// Corners a, b, c of triangle i of a face of n nodes: fixed patterns for 6
// and 8 nodes (false, nothing written, for an i beyond them), else the fan
// (0, i + 1, i + 2).
KWbool KWTriangulateFace(int i, int n, int* a, int* b, int* c);

// A point of a planar polygon projected to 2-D, with the index of the
// polygon point it came from.
struct KWPoint2D {
    int64_t index;
    double x;
    double y;
};

// Projects n points (x, y, z each) of a polygon with the given normal into
// the plane: the first axis along the first edge from point 0 that has a
// length, the second axis = first x normal. out gets (i, u, v) per point,
// point 0 at (0, 0). False when no frame can be built.
KWbool KWProjectPolygonTo2D(const double* points, int n, const double normal[3], std::vector<KWPoint2D>* out);
// Sorts records 1 .. by increasing counter-clockwise angle around record 0
// (insertion sort); within the area tolerance collinear records go nearer
// first. Lists of fewer than 3 records stay as they are.
void KWSortPointsByAngle(std::vector<KWPoint2D>* points, double tolerance);
void KWSwapPoint2D(KWPoint2D& a, KWPoint2D& b);
double KWGetSquaredDistance2D(const KWPoint2D& a, const KWPoint2D& b);
// 0 collinear within the tolerance, 1 a clockwise turn, 2 a counter-clockwise
// turn.
int KWGetTurnDirection(const KWPoint2D& p1, const KWPoint2D& p2, const KWPoint2D& p3, double tolerance);
// Order of a and b by angle around the pivot: -1 or 1.
int KWComparePointsByAngle(const KWPoint2D& pivot, const KWPoint2D& a, const KWPoint2D& b, double tolerance);
// The record below the top of the stack (left as it was); a record with
// index -1 when the stack holds fewer than two.
KWPoint2D KWGetNextToTop(std::stack<KWPoint2D>& stack);
