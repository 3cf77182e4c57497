/*
 * Describes each finite element kind by constant tables of faces, edges and drawing primitives,
 * and answers queries from them. The node numbers in the lists are local to one element; functions
 * that emit geometry map them through the caller's elementNodes array. KWElementTypeTable ties the
 * lists together and is indexed directly by the type number, so its rows must stay in that order
 * and most queries need a type within the table. Face queries work either on the full primitives,
 * which include mid-edge nodes, or on the corner faces alone. The counting function mirrors the
 * one that adds polygons, so the two have to change together.
 */
#include "KWElementType.h"

#include "KWIFS.h"
#include "KWIntArray.h"

namespace {

// Topology lists, shared where kinds have the same topology (Brick and Thick
// shell use the Hexahedron's, Shell and Rigid Shell the Quad's, and the
// quadratic kinds the corner faces of their linear counterparts).

const KWElementEdge kBeamEdges[] = {
    {{0, 1}},
};

// Each primitive gives the face it belongs to, its node count and its local nodes. A line lies on
// no face and carries the marker instead of a face number.
const KWElementPrimitive kBeamPrimitives[] = {
    {KW_ELEMENT_NO_FACE, 2, {0, 1}},
};

// The middle node is number 1, so the ends are 0 and 2, unlike the other quadratic kinds, whose
// corners come first. The edge joins the ends, while the primitives draw the two halves.
const KWElementEdge kBeam3Edges[] = {
    {{0, 2}},
};

const KWElementPrimitive kBeam3Primitives[] = {
    {KW_ELEMENT_NO_FACE, 2, {0, 1}},
    {KW_ELEMENT_NO_FACE, 2, {1, 2}},
};

const KWElementFace kTriangleFaces[] = {
    {3, {0, 1, 2}},
};

const KWElementEdge kTriangleEdges[] = {
    {{0, 1}},
    {{1, 2}},
    {{2, 0}},
};

const KWElementPrimitive kTrianglePrimitives[] = {
    {0, 3, {0, 1, 2}},
};

// Quadratic faces list their outline in order, corners alternating with mid-edge nodes: 3 lies
// between 0 and 1, 4 between 1 and 2, 5 between 2 and 0.
const KWElementFace kTriangle6Faces[] = {
    {6, {0, 3, 1, 4, 2, 5}},
};

// Three triangles cut off the corners and the fourth, 3-4-5, fills the middle. All four keep the
// winding of the face.
const KWElementPrimitive kTriangle6Primitives[] = {
    {0, 3, {0, 3, 5}},
    {0, 3, {3, 1, 4}},
    {0, 3, {4, 2, 5}},
    {0, 3, {3, 4, 5}},
};

const KWElementFace kQuadFaces[] = {
    {4, {0, 1, 2, 3}},
};

const KWElementEdge kQuadEdges[] = {
    {{0, 1}},
    {{1, 2}},
    {{2, 3}},
    {{3, 0}},
};

const KWElementPrimitive kQuadPrimitives[] = {
    {0, 3, {0, 1, 2}},
    {0, 3, {0, 2, 3}},
};

const KWElementFace kQuad8Faces[] = {
    {8, {0, 4, 1, 5, 2, 6, 3, 7}},
};

// Four corner triangles leave the inner quad 4-5-6-7, which is split along the diagonal 5-7.
const KWElementPrimitive kQuad8Primitives[] = {
    {0, 3, {0, 4, 7}}, {0, 3, {4, 1, 5}}, {0, 3, {5, 2, 6}}, {0, 3, {6, 3, 7}}, {0, 3, {4, 5, 7}}, {0, 3, {5, 6, 7}},
};

// The inner quad is divided into four triangles around the centre node 8. That node is on no
// outline, which is why this kind can share the eight-node face list.
const KWElementPrimitive kQuad9Primitives[] = {
    {0, 3, {0, 4, 7}}, {0, 3, {4, 1, 5}}, {0, 3, {5, 2, 6}}, {0, 3, {6, 3, 7}},
    {0, 3, {4, 8, 7}}, {0, 3, {4, 5, 8}}, {0, 3, {5, 6, 8}}, {0, 3, {6, 7, 8}},
};

// Faces wind so that their normals point out of the element, provided nodes 0, 1, 2 run
// counter-clockwise seen from node 3. The faces of the other solids follow the same pattern, so a
// new or changed list has to keep it for consistent normals.
const KWElementFace kTetrahedronFaces[] = {
    {3, {0, 2, 1}},
    {3, {0, 1, 3}},
    {3, {1, 2, 3}},
    {3, {0, 3, 2}},
};

// Edges name corner nodes only, which lets the ten-node kind use this list too.
const KWElementEdge kTetrahedronEdges[] = {
    {{0, 3}}, {{0, 1}}, {{1, 3}}, {{1, 2}}, {{0, 2}}, {{2, 3}},
};

const KWElementPrimitive kTetrahedronPrimitives[] = {
    {0, 3, {0, 2, 1}},
    {1, 3, {0, 1, 3}},
    {2, 3, {1, 2, 3}},
    {3, 3, {0, 3, 2}},
};

// The face order matches that of the linear tetrahedron. This is required because the table pairs
// this list with the linear corner faces, and one face number is looked up in both.
const KWElementFace kTetrahedron10Faces[] = {
    {6, {0, 6, 2, 5, 1, 4}},
    {6, {0, 4, 1, 8, 3, 7}},
    {6, {1, 5, 2, 9, 3, 8}},
    {6, {0, 7, 3, 9, 2, 6}},
};

// Four triangles for each of the four faces, 16 in all, which must equal the primitive count in
// the table row since loops run to that count.
const KWElementPrimitive kTetrahedron10Primitives[] = {
    {0, 3, {0, 6, 4}}, {0, 3, {6, 5, 4}}, {0, 3, {6, 2, 5}}, {0, 3, {4, 5, 1}}, {1, 3, {0, 4, 7}}, {1, 3, {4, 8, 7}},
    {1, 3, {4, 1, 8}}, {1, 3, {7, 8, 3}}, {2, 3, {1, 5, 8}}, {2, 3, {5, 9, 8}}, {2, 3, {5, 2, 9}}, {2, 3, {8, 9, 3}},
    {3, 3, {2, 6, 9}}, {3, 3, {6, 7, 9}}, {3, 3, {6, 0, 7}}, {3, 3, {9, 7, 3}},
};

const KWElementFace kHexahedronFaces[] = {
    {4, {0, 3, 2, 1}}, {4, {4, 5, 6, 7}}, {4, {0, 1, 5, 4}}, {4, {1, 2, 6, 5}}, {4, {2, 3, 7, 6}}, {4, {0, 4, 7, 3}},
};

const KWElementEdge kHexahedronEdges[] = {
    {{1, 5}}, {{0, 1}}, {{0, 4}}, {{0, 3}}, {{1, 2}}, {{2, 6}},
    {{5, 6}}, {{4, 5}}, {{4, 7}}, {{3, 7}}, {{6, 7}}, {{2, 3}},
};

// Each quad is fanned from the first node of its face: face 1, listed as 4-5-6-7, gives 4-5-6 and
// 4-6-7. The corner triangles built in KWElementTypeGetFaceTriangles use the same diagonal.
const KWElementPrimitive kHexahedronPrimitives[] = {
    {0, 3, {0, 3, 2}}, {0, 3, {0, 2, 1}}, {1, 3, {4, 5, 6}}, {1, 3, {4, 6, 7}}, {2, 3, {0, 1, 5}}, {2, 3, {0, 5, 4}},
    {3, 3, {1, 2, 6}}, {3, 3, {1, 6, 5}}, {4, 3, {2, 3, 7}}, {4, 3, {2, 7, 6}}, {5, 3, {0, 4, 7}}, {5, 3, {0, 7, 3}},
};

const KWElementFace kHexahedron20Faces[] = {
    {8, {0, 11, 3, 10, 2, 9, 1, 8}},  {8, {4, 12, 5, 13, 6, 14, 7, 15}}, {8, {0, 8, 1, 17, 5, 12, 4, 16}},
    {8, {1, 9, 2, 18, 6, 13, 5, 17}}, {8, {2, 10, 3, 19, 7, 14, 6, 18}}, {8, {0, 16, 4, 15, 7, 19, 3, 11}},
};

// Six triangles per face, 36 in all: four at the corners and two across the inner quad of mid-edge
// nodes.
const KWElementPrimitive kHexahedron20Primitives[] = {
    {0, 3, {3, 10, 11}},  {0, 3, {10, 9, 11}},  {0, 3, {10, 2, 9}},   {0, 3, {11, 8, 0}},   {0, 3, {11, 9, 8}},
    {0, 3, {8, 9, 1}},    {1, 3, {4, 12, 15}},  {1, 3, {12, 13, 15}}, {1, 3, {12, 5, 13}},  {1, 3, {15, 14, 7}},
    {1, 3, {15, 13, 14}}, {1, 3, {14, 13, 6}},  {2, 3, {0, 8, 16}},   {2, 3, {8, 17, 16}},  {2, 3, {8, 1, 17}},
    {2, 3, {16, 12, 4}},  {2, 3, {16, 17, 12}}, {2, 3, {12, 17, 5}},  {3, 3, {1, 9, 17}},   {3, 3, {9, 18, 17}},
    {3, 3, {9, 2, 18}},   {3, 3, {17, 13, 5}},  {3, 3, {17, 18, 13}}, {3, 3, {13, 18, 6}},  {4, 3, {2, 10, 18}},
    {4, 3, {10, 19, 18}}, {4, 3, {10, 3, 19}},  {4, 3, {18, 14, 6}},  {4, 3, {18, 19, 14}}, {4, 3, {14, 19, 7}},
    {5, 3, {3, 11, 19}},  {5, 3, {11, 16, 19}}, {5, 3, {11, 0, 16}},  {5, 3, {19, 15, 7}},  {5, 3, {19, 16, 15}},
    {5, 3, {15, 16, 4}},
};

// The two triangular ends come first, then the three quads, so the node count varies with the face
// number.
const KWElementFace kPentahedronFaces[] = {
    {3, {0, 2, 1}}, {3, {3, 4, 5}}, {4, {0, 1, 4, 3}}, {4, {1, 2, 5, 4}}, {4, {0, 3, 5, 2}},
};

const KWElementEdge kPentahedronEdges[] = {
    {{1, 4}}, {{0, 1}}, {{0, 3}}, {{0, 2}}, {{1, 2}}, {{2, 5}}, {{4, 5}}, {{3, 4}}, {{3, 5}},
};

const KWElementPrimitive kPentahedronPrimitives[] = {
    {0, 3, {0, 2, 1}}, {1, 3, {3, 4, 5}}, {2, 3, {0, 1, 4}}, {2, 3, {0, 4, 3}},
    {3, 3, {1, 2, 5}}, {3, 3, {1, 5, 4}}, {4, 3, {0, 3, 5}}, {4, 3, {0, 5, 2}},
};

const KWElementFace kPentahedron15Faces[] = {
    {6, {0, 8, 2, 7, 1, 6}},          {6, {3, 9, 4, 10, 5, 11}},        {8, {0, 6, 1, 13, 4, 9, 3, 12}},
    {8, {1, 7, 2, 14, 5, 10, 4, 13}}, {8, {0, 12, 3, 11, 5, 14, 2, 8}},
};

// The triangular ends take four triangles each and the quads six, so 2 x 4 + 3 x 6 = 26.
const KWElementPrimitive kPentahedron15Primitives[] = {
    {0, 3, {0, 8, 6}},   {0, 3, {8, 7, 6}},   {0, 3, {8, 2, 7}},   {0, 3, {6, 7, 1}},   {1, 3, {5, 11, 10}},
    {1, 3, {11, 9, 10}}, {1, 3, {11, 3, 9}},  {1, 3, {10, 9, 4}},  {2, 3, {0, 6, 12}},  {2, 3, {6, 1, 13}},
    {2, 3, {12, 6, 9}},  {2, 3, {6, 13, 9}},  {2, 3, {12, 9, 3}},  {2, 3, {9, 13, 4}},  {3, 3, {1, 7, 13}},
    {3, 3, {7, 2, 14}},  {3, 3, {13, 7, 10}}, {3, 3, {7, 14, 10}}, {3, 3, {13, 10, 4}}, {3, 3, {10, 14, 5}},
    {4, 3, {2, 8, 14}},  {4, 3, {8, 0, 12}},  {4, 3, {14, 8, 11}}, {4, 3, {8, 12, 11}}, {4, 3, {14, 11, 5}},
    {4, 3, {11, 12, 3}},
};

const KWElementPrimitive kPointPrimitives[] = {
    {KW_ELEMENT_NO_FACE, 1, {0}},
};

// Face 0 is the quad base and node 4 the apex shared by the four triangles.
const KWElementFace kPyramidFaces[] = {
    {4, {0, 3, 2, 1}}, {3, {0, 1, 4}}, {3, {1, 2, 4}}, {3, {2, 3, 4}}, {3, {0, 4, 3}},
};

const KWElementEdge kPyramidEdges[] = {
    {{0, 1}}, {{1, 2}}, {{2, 3}}, {{0, 3}}, {{0, 4}}, {{1, 4}}, {{2, 4}}, {{3, 4}},
};

const KWElementPrimitive kPyramidPrimitives[] = {
    {0, 3, {0, 3, 2}}, {0, 3, {0, 2, 1}}, {1, 3, {0, 1, 4}}, {2, 3, {1, 2, 4}}, {3, 3, {2, 3, 4}}, {4, 3, {0, 4, 3}},
};

const KWElementFace kPyramid13Faces[] = {
    {8, {0, 8, 3, 7, 2, 6, 1, 5}}, {6, {0, 5, 1, 10, 4, 9}}, {6, {1, 6, 2, 11, 4, 10}},
    {6, {2, 7, 3, 12, 4, 11}},     {6, {0, 9, 4, 12, 3, 8}},
};

// Six triangles for the base and four for each side give 6 + 4 x 4 = 22.
const KWElementPrimitive kPyramid13Primitives[] = {
    {0, 3, {1, 5, 6}},   {0, 3, {5, 8, 6}},   {0, 3, {5, 0, 8}},   {0, 3, {6, 7, 2}},   {0, 3, {6, 8, 7}},
    {0, 3, {7, 8, 3}},   {1, 3, {0, 5, 9}},   {1, 3, {5, 10, 9}},  {1, 3, {5, 1, 10}},  {1, 3, {9, 10, 4}},
    {2, 3, {1, 6, 10}},  {2, 3, {6, 11, 10}}, {2, 3, {6, 2, 11}},  {2, 3, {10, 11, 4}}, {3, 3, {2, 7, 11}},
    {3, 3, {7, 12, 11}}, {3, 3, {7, 3, 12}},  {3, 3, {11, 12, 4}}, {4, 3, {3, 8, 12}},  {4, 3, {8, 9, 12}},
    {4, 3, {8, 0, 9}},   {4, 3, {12, 9, 4}},
};

} // namespace

// type, nodes, corners, primitives, face-node slots, faces, face-node total,
// edges, volume, name, keyword, primitives, faces, corner faces, edges
const KWElementTypeInfo KWElementTypeTable[KWFEM_NUM_ELEMENT_TYPES] = {
    {0, 2, 2, 1, 2, 0, 0, 1, 0, "Beam", "%BEAMS", kBeamPrimitives, nullptr, nullptr, kBeamEdges},
    {1, 3, 2, 2, 4, 0, 0, 1, 0, "Beam_3", "%BEAMS_3", kBeam3Primitives, nullptr, nullptr, kBeam3Edges},
    {2, 3, 3, 1, 3, 1, 3, 3, 0, "Triangle", "%TRIANGLES", kTrianglePrimitives, kTriangleFaces, kTriangleFaces,
     kTriangleEdges},
    {3, 6, 3, 4, 12, 1, 6, 3, 0, "Triangle_6", "%TRIANGLES_6", kTriangle6Primitives, kTriangle6Faces, kTriangleFaces,
     kTriangleEdges},
    {4, 4, 4, 2, 4, 1, 4, 4, 0, "Quad", "%QUADS", kQuadPrimitives, kQuadFaces, kQuadFaces, kQuadEdges},
    {5, 8, 4, 6, 18, 1, 8, 4, 0, "Quad_8", "%QUADS_8", kQuad8Primitives, kQuad8Faces, kQuadFaces, kQuadEdges},
    {6, 9, 4, 8, 24, 1, 8, 4, 0, "Quad_9", "%QUADS_9", kQuad9Primitives, kQuad8Faces, kQuadFaces, kQuadEdges},
    {7, 4, 4, 4, 12, 4, 12, 6, 1, "Tetrahedron", "%TETRAHEDRONS", kTetrahedronPrimitives, kTetrahedronFaces,
     kTetrahedronFaces, kTetrahedronEdges},
    {8, 10, 4, 16, 24, 4, 24, 6, 1, "Tetrahedron_10", "%TETRAHEDRONS_10", kTetrahedron10Primitives, kTetrahedron10Faces,
     kTetrahedronFaces, kTetrahedronEdges},
    {9, 8, 8, 12, 24, 6, 24, 12, 1, "Hexahedron", "%HEXAHEDRONS", kHexahedronPrimitives, kHexahedronFaces,
     kHexahedronFaces, kHexahedronEdges},
    {10, 20, 8, 36, 48, 6, 48, 12, 1, "Hexahedron_20", "%HEXAHEDRONS_20", kHexahedron20Primitives, kHexahedron20Faces,
     kHexahedronFaces, kHexahedronEdges},
    {11, 6, 6, 8, 18, 5, 18, 9, 1, "Pentahedron", "%PENTAHEDRONS", kPentahedronPrimitives, kPentahedronFaces,
     kPentahedronFaces, kPentahedronEdges},
    {12, 15, 6, 26, 36, 5, 36, 9, 1, "Pentahedron_15", "%PENTAHEDRONS_15", kPentahedron15Primitives,
     kPentahedron15Faces, kPentahedronFaces, kPentahedronEdges},
    {13, 8, 8, 12, 24, 6, 12, 12, 1, "Brick", "%BRICK", kHexahedronPrimitives, kHexahedronFaces, kHexahedronFaces,
     kHexahedronEdges},
    {14, 8, 8, 12, 24, 6, 12, 12, 1, "Thick shell", "%THICKSHELL", kHexahedronPrimitives, kHexahedronFaces,
     kHexahedronFaces, kHexahedronEdges},
    {15, 4, 4, 2, 4, 1, 4, 4, 0, "Shell", "%SHELL", kQuadPrimitives, kQuadFaces, kQuadFaces, kQuadEdges},
    {16, 4, 4, 2, 4, 1, 4, 4, 0, "Rigid Shell", "%RIGIDSHELL", kQuadPrimitives, kQuadFaces, kQuadFaces, kQuadEdges},
    {17, 1, 1, 1, 1, 0, 0, 0, 0, "Point", "%POINTS", kPointPrimitives, nullptr, nullptr, nullptr},
    {18, 5, 5, 6, 16, 5, 16, 8, 1, "Pyramid", "%PYRAMIDS", kPyramidPrimitives, kPyramidFaces, kPyramidFaces,
     kPyramidEdges},
    {19, 13, 5, 22, 32, 5, 32, 8, 1, "Pyramid_13", "%PYRAMIDS_13", kPyramid13Primitives, kPyramid13Faces, kPyramidFaces,
     kPyramidEdges},
    {20, 0, 0, 0, 0, 0, 0, 0, 1, "Polyhedron", "%POLYHEDRONS", nullptr, nullptr, nullptr, nullptr},
    {21, 0, 0, 0, 0, 0, 0, 0, 0, "Unknown", "%UNKNOWN", nullptr, nullptr, nullptr, nullptr},
    {22, 0, 0, 0, 0, 0, 0, 0, 0, "NULL", "NULL", nullptr, nullptr, nullptr, nullptr},
};

namespace {

// The table's texts are ASCII, so a wide text equals one exactly when it
// matches character by character; a null text matches none.
bool EqualsAscii(const KWString& text, const char* ascii)
{
    // Tested first because the loop below reads through the character pointer.
    if (text.IsNull())
        return false;
    const wchar_t* w = text.GetWideChars();
    for (; *w && *ascii; ++w, ++ascii) {
        if (*w != static_cast<wchar_t>(static_cast<unsigned char>(*ascii)))
            return false;
    }
    // Both texts must have ended, otherwise "Quad" would match "Quad_8".
    return *w == 0 && *ascii == 0;
}

// The corner-face record of a face, or null when the type has no such face.
const KWElementFace* CornerFace(const KWElementTypeInfo& info, int face)
{
    // Beams and points have no corner-face list, so any face number gives null for them.
    if (!info.cornerFaces || face < 0 || face >= info.numFaces)
        return nullptr;
    return &info.cornerFaces[face];
}

} // namespace

KWString KWElementTypeName(int type)
{
    return KWString(KWElementTypeTable[type].name);
}

// The comparison is case-sensitive and covers the whole text. An unmatched or null name gives the
// same result as the name "Unknown".
KWFEMElementType KWElementTypeFromName(const KWString& name)
{
    for (int type = 0; type < KWFEM_NUM_ELEMENT_TYPES; ++type) {
        if (EqualsAscii(name, KWElementTypeTable[type].name))
            return type;
    }
    return KWFEM_UNKNOWN;
}

KWString KWElementTypeKeyword(int type)
{
    return KWString(KWElementTypeTable[type].keyword);
}

// Unlike the lookup by name, a failed search gives KWFEM_NULL, so a caller can tell an
// unrecognised keyword from "%UNKNOWN", which is found in the table.
KWFEMElementType KWElementTypeFromKeyword(const KWString& keyword)
{
    for (int type = 0; type < KWFEM_NUM_ELEMENT_TYPES; ++type) {
        if (EqualsAscii(keyword, KWElementTypeTable[type].keyword))
            return type;
    }
    return KWFEM_NULL;
}

// Scans the table, so a new row is taken into account by itself; at present Hexahedron_20 sets the
// result, 20. Rows with no fixed node count hold 0 and do not affect it.
int KWElementTypeMaxNodes()
{
    int maxNodes = 0;
    for (const KWElementTypeInfo& info : KWElementTypeTable) {
        if (info.numNodes > maxNodes)
            maxNodes = info.numNodes;
    }
    return maxNodes;
}

// Counts mid-edge nodes as well: a face of Triangle_6 has 6. A face the type lacks gives 0.
int KWElementTypeFaceNodeCount(int type, int face)
{
    const KWElementTypeInfo& info = KWElementTypeTable[type];
    if (!info.faces || face < 0 || face >= info.numFaces)
        return 0;
    return info.faces[face].numNodes;
}

int KWElementTypeFaceNodeTotal(int type)
{
    return KWElementTypeTable[type].faceNodeTotal;
}

// Both results are written on every path, so neither pointer may be null. For face 0 of
// Hexahedron_20 the full count is 6 polygons with 18 nodes, and the corner count 1 polygon with 4.
void KWElementTypeFacePolygonCount(int type, int face, int* numPolygons, int* numNodes, bool cornersOnly)
{
    const KWElementTypeInfo& info = KWElementTypeTable[type];
    if (cornersOnly) {
        if (face < 0) {
            // Adding the corner polygons of "all faces" adds the first
            // primitive alone, so count that.
            *numPolygons = info.numPrimitives > 0 ? 1 : 0;
            *numNodes = info.numPrimitives > 0 ? info.primitives[0].numNodes : 0;
            return;
        }
        const KWElementFace* corners = CornerFace(info, face);
        *numPolygons = corners ? 1 : 0;
        *numNodes = corners ? corners->numNodes : 0;
        return;
    }
    *numPolygons = 0;
    *numNodes = 0;
    for (int i = 0; i < info.numPrimitives; ++i) {
        const KWElementPrimitive& primitive = info.primitives[i];
        // Here -1 selects all faces, and it is also what includes the primitives of beams and
        // points, which carry no face number.
        if (face == -1 || primitive.face == face) {
            ++*numPolygons;
            *numNodes += primitive.numNodes;
        }
    }
}

// Gives the position at which each face starts when the nodes of all faces are laid end to end.
// The pentahedron's faces of 3, 3, 4, 4 and 4 nodes start at 0, 3, 6, 10 and 14. A type without
// faces returns false and leaves the array alone.
bool KWElementTypeGetFaceOffsets(int type, KWIntArray* offsets)
{
    const KWElementTypeInfo& info = KWElementTypeTable[type];
    if (info.numFaces == 0 || !offsets)
        return false;
    offsets->Alloc(info.numFaces, -1, true);
    int offset = 0;
    for (int f = 0; f < info.numFaces; ++f) {
        (*offsets)[f] = offset;
        offset += info.faces[f].numNodes;
    }
    return true;
}

// Appends three mesh node numbers per triangle, keeping what the vector already holds, and returns
// the number of triangles added. It works on one face at a time; no face value stands for all of
// them.
int KWElementTypeGetFaceTriangles(std::vector<unsigned int>* triangles, int type, const unsigned int* elementNodes,
                                  int face, bool cornersOnly)
{
    if (type == KWFEM_UNKNOWN)
        return 0;
    const KWElementTypeInfo& info = KWElementTypeTable[type];
    if (cornersOnly) {
        const KWElementFace* corners = CornerFace(info, face);
        if (!corners)
            return 0;
        const KWubyte* n = corners->nodes;
        triangles->push_back(elementNodes[n[0]]);
        triangles->push_back(elementNodes[n[1]]);
        triangles->push_back(elementNodes[n[2]]);
        // A corner face has three or four nodes; the second triangle completes a quad across the
        // diagonal from its first to its third node.
        if (corners->numNodes != 4)
            return 1;
        triangles->push_back(elementNodes[n[0]]);
        triangles->push_back(elementNodes[n[2]]);
        triangles->push_back(elementNodes[n[3]]);
        return 2;
    }
    int count = 0;
    for (int i = 0; i < info.numPrimitives; ++i) {
        const KWElementPrimitive& primitive = info.primitives[i];
        if (primitive.face != face)
            continue;
        triangles->push_back(elementNodes[primitive.nodes[0]]);
        triangles->push_back(elementNodes[primitive.nodes[1]]);
        triangles->push_back(elementNodes[primitive.nodes[2]]);
        ++count;
    }
    return count;
}

// False means a bad type, a null target or a failed AddPolygon. A type or face with nothing to add
// counts as success, so true does not prove that a polygon was added.
bool KWElementTypeAddFacePolygons(int type, const int* elementNodes, KWIFS* ifs, int elementIndex, int face,
                                  bool cornerPolygons)
{
    if (type < 0 || type >= KWFEM_NUM_ELEMENT_TYPES || !ifs)
        return false;
    if (type == KWFEM_UNKNOWN)
        return true;
    const KWElementTypeInfo& info = KWElementTypeTable[type];
    if (cornerPolygons) {
        if (face < 0) {
            // The first primitive of this kind is only the half from node 0 to the middle node 1,
            // so its two ends are given explicitly. This still makes one polygon of two nodes, as
            // KWElementTypeFacePolygonCount reports.
            if (type == KWFEM_BEAM_3) {
                static const KWubyte kEnds[2] = {0, 2};
                return ifs->AddPolygon(elementNodes, kEnds, 2, elementIndex, KW_ELEMENT_NO_FACE);
            }
            if (info.numPrimitives == 0)
                return true;
            const KWElementPrimitive& first = info.primitives[0];
            return ifs->AddPolygon(elementNodes, first.nodes, first.numNodes, elementIndex, first.face);
        }
        const KWElementFace* corners = CornerFace(info, face);
        if (!corners)
            return true;
        return ifs->AddPolygon(elementNodes, corners->nodes, corners->numNodes, elementIndex,
                               static_cast<KWubyte>(face));
    }
    const KWubyte faceByte = static_cast<KWubyte>(face);
    for (int i = 0; i < info.numPrimitives; ++i) {
        const KWElementPrimitive& primitive = info.primitives[i];
        if (face != -1 && primitive.face != faceByte)
            continue;
        // Stops at the first failure; polygons added by earlier passes are not taken back here.
        if (!ifs->AddPolygon(elementNodes, primitive.nodes, primitive.numNodes, elementIndex, primitive.face))
            return false;
    }
    return true;
}
