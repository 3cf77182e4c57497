#pragma once

// The FEM element kinds: one constant row per type with node counts, names
// and the topology (faces, corner faces, edges and a surface tessellation)
// that the FEM data model builds its faces, edges and polygons from.

#include "KWString.h"
#include "KWTypes.h"

#include <vector>

class KWIFS;
class KWIntArray;

typedef int KWFEMElementType;

enum : int {
    KWFEM_BEAM = 0,
    KWFEM_BEAM_3 = 1,
    KWFEM_TRIANGLE = 2,
    KWFEM_TRIANGLE_6 = 3,
    KWFEM_QUAD = 4,
    KWFEM_QUAD_8 = 5,
    KWFEM_QUAD_9 = 6,
    KWFEM_TETRAHEDRON = 7,
    KWFEM_TETRAHEDRON_10 = 8,
    KWFEM_HEXAHEDRON = 9,
    KWFEM_HEXAHEDRON_20 = 10,
    KWFEM_PENTAHEDRON = 11,
    KWFEM_PENTAHEDRON_15 = 12,
    KWFEM_BRICK = 13,
    KWFEM_THICK_SHELL = 14,
    KWFEM_SHELL = 15,
    KWFEM_RIGID_SHELL = 16,
    KWFEM_POINT = 17,
    KWFEM_PYRAMID = 18,
    KWFEM_PYRAMID_13 = 19,
    // Each polyhedron carries its own topology.
    KWFEM_POLYHEDRON = 20,
    KWFEM_UNKNOWN = 21,
    KWFEM_NULL = 22,
    KWFEM_NUM_ELEMENT_TYPES = 23
};

// Face number of the primitives that belong to no face (beam lines, points).
inline constexpr KWubyte KW_ELEMENT_NO_FACE = 255;

// One piece of the surface tessellation: a triangle, a line or a point.
struct KWElementPrimitive {
    KWubyte face;
    KWubyte numNodes;
    KWubyte nodes[8];
};

// One face: its local node numbers in walking order.
struct KWElementFace {
    KWubyte numNodes;
    KWubyte nodes[100];
};

// One edge: two corner nodes.
struct KWElementEdge {
    KWubyte nodes[2];
};

struct KWElementTypeInfo {
    int type;
    KWubyte numNodes;
    KWubyte numCorners;
    KWubyte numPrimitives;
    // Room the FEM data model reserves per element for face nodes.
    KWubyte numFaceNodeSlots;
    KWubyte numFaces;
    // Read only by KWElementTypeFaceNodeTotal.
    KWubyte faceNodeTotal;
    KWubyte numEdges;
    KWubyte isVolume;
    const char* name;
    const char* keyword;
    const KWElementPrimitive* primitives;
    const KWElementFace* faces;
    const KWElementFace* cornerFaces;
    const KWElementEdge* edges;
};

// Indexed by type.
extern const KWElementTypeInfo KWElementTypeTable[KWFEM_NUM_ELEMENT_TYPES];

// The type is an index into the table and is not checked.
KWString KWElementTypeName(int type);
KWFEMElementType KWElementTypeFromName(const KWString& name);
KWString KWElementTypeKeyword(int type);
KWFEMElementType KWElementTypeFromKeyword(const KWString& keyword);
int KWElementTypeMaxNodes();
int KWElementTypeFaceNodeCount(int type, int face);
int KWElementTypeFaceNodeTotal(int type);
void KWElementTypeFacePolygonCount(int type, int face, int* numPolygons, int* numNodes, bool cornersOnly);
bool KWElementTypeGetFaceOffsets(int type, KWIntArray* offsets);
int KWElementTypeGetFaceTriangles(std::vector<unsigned int>* triangles, int type, const unsigned int* elementNodes,
                                  int face, bool cornersOnly);
// Appends to the face set (KWIFS::AddPolygon, within the room it was
// allocated with) the polygons of one face of an element, or of all faces
// (face -1), with the element index as id. Corner polygons: the face's corner
// nodes; for face -1 the type's first surface primitive alone (Beam_3: the
// line of its end nodes 0 and 2). Otherwise the surface primitives of the
// face, faces compared as bytes (255: the line and point primitives). False
// when an append fails or for a type outside the table.
bool KWElementTypeAddFacePolygons(int type, const int* elementNodes, KWIFS* ifs, int elementIndex, int face,
                                  bool cornerPolygons);
