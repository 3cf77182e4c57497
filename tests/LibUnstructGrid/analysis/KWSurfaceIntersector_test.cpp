/*
 * Exercises the iso-surface and cut-plane intersectors on a three-element mesh whose results can
 * be worked out by hand. Part supplies the mesh and result arrays, IsoRecord or PlaneRecord fills
 * a parameter record, and an intersector is constructed from both. ClassifyElement then tells
 * which edges of an element are cut, and ComputeEdgeCrossing interpolates position and results
 * along one edge given by its end nodes. Every test builds its own Part, so no state passes from
 * one test to the next. Node i carries the value i, which is why iso values such as 3.5 separate
 * the cube's bottom corners from its top ones.
 */
#include "KWSurfaceIntersector.h"

#include "KWElementType.h"
#include "KWFEMResultTypes.h"
#include "KWOCutPlaneParameters.h"
#include "KWODataFEMGeometry.h"
#include "KWOIsoSurfaceParameters.h"
#include "KWRealArray.h"
#include "KWUbyteArray.h"
#include "KWVectorArray.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace kw_surface_intersector_test {
namespace {

typedef std::vector<int> Ints;

// Element 0: hexahedron over the cube [0, 2]^3 (nodes 0 .. 7, the type's
// corner order); element 1: tetrahedron on nodes 8 .. 11; element 2: the same
// cube as a polyhedron.
struct Part {
    // The order matters: the elements come first, because positionValues is sized from their
    // finished connectivity.
    Part()
    {
        const double c[12][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 2}, {2, 0, 2},
                                 {2, 2, 2}, {0, 2, 2}, {3, 0, 0}, {4, 0, 0}, {3, 1, 0}, {3, 0, 1}};
        for (const auto& p : c)
            nodes.Add(KWVector(p[0], p[1], p[2]));
        const int hex[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        const int tet[4] = {8, 9, 10, 11};
        elements.AddElement(KWFEM_HEXAHEDRON, hex, 8, -1, -1);
        elements.AddElement(KWFEM_TETRAHEDRON, tet, 4, -1, -1);
        elements.AddElement(KWFEM_POLYHEDRON, hex, 8, -1, -1);
        // Six faces of four corners each make the 24 entries passed below. Each face runs
        // counter-clockwise seen from outside: 0, 3, 2, 1 is the bottom with its normal towards
        // -z, 4, 5, 6, 7 the top towards +z.
        const KWubyte faces[24] = {0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 0, 4, 7, 3};
        const KWubyte sizes[6] = {4, 4, 4, 4, 4, 4};
        const KWubyte count[1] = {6};
        elements.AllocatePolyhedra(1);
        // Ties element 2 to polyhedron record 0, the only one allocated. The edges are built last,
        // once the counts, sizes and nodes of the faces are in place.
        elements.SetPolyhedronIndex(2, 0);
        elements.SetPolyhedronFaceCounts(count, 1);
        elements.SetPolyhedronFaceSizes(sizes, 6);
        elements.SetPolyhedronFaceNodes(faces, 24);
        elements.BuildPolyhedronEdges();
        // Node values 0 .. 11, element values 100 + e, element-node values by
        // connectivity position.
        for (int i = 0; i < 12; ++i)
            nodeValues.Add(i);
        for (int e = 0; e < 3; ++e)
            elementValues.Add(100 + e);
        // The connectivity holds 8 + 4 + 8 = 20 entries, so these values run from 1000 to 1019.
        // For elements 0 and 1 the position equals the node number; the polyhedron starts again at
        // position 12 with node 0.
        for (int k = 0; k < elements.GetConnectivity().GetNum(); ++k)
            positionValues.Add(1000 + k);
        // The vectors are linear in the node number, so an interpolated vector shows directly
        // which weights were used.
        for (int i = 0; i < 12; ++i)
            nodeVectors.Add(KWVector(i, -i, 2 * i));
    }

    KWVectorArray nodes;
    KWDataFEMElements elements;
    KWRealArray nodeValues;
    KWRealArray elementValues;
    KWRealArray positionValues;
    KWVectorArray nodeVectors;
};

// Widens the edge numbers to int so that they compare with a plain list, order included.
Ints Edges(const KWUbyteArray& a)
{
    Ints edges;
    for (int i = 0; i < a.GetNum(); ++i)
        edges.push_back(a[i]);
    return edges;
}

// The four result ids differ, so a getter that returns the wrong one is noticed.
KWIsoSurfaceParameters IsoRecord(double iso)
{
    KWIsoSurfaceParameters p;
    p.SetIsoValue(iso);
    p.SetComputeResultId(KWIntCoord2D(1, -1));
    p.SetScalarResultId(KWIntCoord2D(2, -1));
    p.SetContourResultId(KWIntCoord2D(3, -1));
    p.SetVectorResultId(KWIntCoord2D(4, -1));
    return p;
}

// The normal is passed on at its given length. The contour id keeps its default; a test that needs
// one sets it afterwards. The tolerance differs from the 1e-10 of a default record, so a test can
// see that it was taken over.
KWCutPlaneParameters PlaneRecord(const KWVector& point, const KWVector& normal)
{
    KWCutPlaneParameters p;
    p.SetPlanePoint(point);
    p.SetPlaneNormal(normal);
    p.SetScalarResultId(KWIntCoord2D(5, 0));
    p.SetTolerance(1e-8);
    return p;
}

TEST(KWIsoSurfaceIntersector, ClassifiesByIsoValue)
{
    Part part;
    // The case index has bit 1 << e set for each cut edge e: edges 0, 2, 5, 9 give 1 + 4 + 32 +
    // 512 = 549.
    struct Case {
        double iso;
        int element;
        Ints cut;
        KWuint caseIndex;
    };
    // At 4.0 node 4 joins the lower side. Edge (0, 4) is then no longer cut, while (4, 5) and (4,
    // 7) are, so edge 2 leaves the list and 7 and 8 enter it. At 7.0 even the highest corner
    // counts as below, and at -1.0 all are above, so nothing is cut.
    const std::vector<Case> cases = {
        // The four vertical edges of the cube: (1, 5), (0, 4), (2, 6), (3, 7).
        {3.5, 0, {0, 2, 5, 9}, 1u + 4u + 32u + 512u},
        // A corner equal to the iso value counts as below it.
        {4.0, 0, {0, 5, 7, 8, 9}, 1u + 32u + 128u + 256u + 512u},
        {3.0, 0, {0, 2, 5, 9}, 549u},
        {-1.0, 0, {}, 0u},
        {7.0, 0, {}, 0u},
        // Tetrahedron: node 11 above, the others below: edges (0, 3), (1, 3), (2, 3).
        {10.5, 1, {0, 2, 5}, 1u + 4u + 32u},
        // The polyhedron lists its cut edges but adds no bit.
        {3.5, 2, {}, 0u},
    };
    for (const Case& c : cases) {
        const KWIsoSurfaceParameters record = IsoRecord(c.iso);
        const KWIsoSurfaceIntersector x(record, &part.nodeValues, nullptr, KWFEM_RESMAPPING_NODES,
                                        KWFEM_RESMAPPING_NODES, nullptr, 1, nullptr, 1, &part.nodes, nullptr);
        KWUbyteArray cut;
        // A start value that no case expects: the rows without cut edges show that the index is
        // set to 0, not left alone.
        KWuint caseIndex = 77;
        const int n = x.ClassifyElement(&part.elements, c.element, &caseIndex, &cut);
        // The polyhedron's edges are numbered by its own edge list, so only their count is
        // compared. It is the same cube with the same values, hence again four.
        if (c.element == 2) {
            EXPECT_EQ(n, 4);
            EXPECT_EQ(cut.GetNum(), 4);
        } else {
            EXPECT_EQ(n, static_cast<int>(c.cut.size())) << c.iso;
            EXPECT_EQ(Edges(cut), c.cut) << c.iso;
        }
        EXPECT_EQ(caseIndex, c.caseIndex) << c.iso;
        // Without a case index the count is the same.
        EXPECT_EQ(x.ClassifyElement(&part.elements, c.element, nullptr, &cut), n);
    }
}

TEST(KWIsoSurfaceIntersector, ClassifiesByMapping)
{
    Part part;
    const KWIsoSurfaceParameters record = IsoRecord(1003.5);
    // Element-node values by connectivity position give the hexahedron the
    // same cut as node values 0 .. 7 at 3.5.
    const KWIsoSurfaceIntersector byPosition(record, &part.positionValues, nullptr, KWFEM_RESMAPPING_ELEMENT_NODES, 1,
                                             nullptr, 1, nullptr, 1, &part.nodes, nullptr);
    KWUbyteArray cut;
    KWuint caseIndex = 0;
    EXPECT_EQ(byPosition.ClassifyElement(&part.elements, 0, &caseIndex, &cut), 4);
    // Positions 0 .. 3 hold 1000 .. 1003, below 1003.5, and 4 .. 7 lie above, which gives the case
    // index of the four vertical edges.
    EXPECT_EQ(caseIndex, 549u);

    // One value per element never cuts it.
    const KWIsoSurfaceParameters atElement = IsoRecord(100.5);
    // The iso value lies between elements 0 and 1, yet all corners of one element read the same
    // value, so no edge has ends on different sides.
    const KWIsoSurfaceIntersector byElement(atElement, &part.elementValues, nullptr, KWFEM_RESMAPPING_ELEMENT, 1,
                                            nullptr, 1, nullptr, 1, &part.nodes, nullptr);
    for (int e = 0; e < 3; ++e) {
        // Preset again, since an element that was classified and found uncut must still write 0.
        caseIndex = 5;
        EXPECT_EQ(byElement.ClassifyElement(&part.elements, e, &caseIndex, &cut), 0);
        EXPECT_EQ(caseIndex, 0u);
    }
}

TEST(KWIsoSurfaceIntersector, UndefinedOrMissingValuesLeaveTheElementUncut)
{
    Part part;
    const KWIsoSurfaceParameters record = IsoRecord(3.5);
    KWUbyteArray cut;
    // Marks both outputs before the calls. When an element cannot be classified they keep these
    // contents, unlike an uncut element, which sets the index to 0. The return value 0 alone does
    // not tell the two apart.
    cut.Add(42);
    KWuint caseIndex = 12345;

    KWRealArray values(part.nodeValues);
    // DBL_MAX stands for an undefined value. One such corner is enough to give up the whole
    // hexahedron.
    values[6] = DBL_MAX;
    const KWIsoSurfaceIntersector undefinedAtCorner(record, &values, nullptr, 1, 1, nullptr, 1, nullptr, 1, &part.nodes,
                                                    nullptr);
    EXPECT_EQ(undefinedAtCorner.ClassifyElement(&part.elements, 0, &caseIndex, &cut), 0);
    EXPECT_EQ(caseIndex, 12345u);
    EXPECT_EQ(Edges(cut), (Ints{42}));
    // Slightly smaller huge values count as undefined too. Taken as an ordinary number, 1e308
    // would lie above 3.5 just like the usual 6, and four edges would be cut.
    values[6] = 1e308;
    EXPECT_EQ(undefinedAtCorner.ClassifyElement(&part.elements, 0, &caseIndex, &cut), 0);

    // Values that stop short of the nodes, no value array, an element
    // outside the store.
    KWRealArray shortValues;
    shortValues.Add(0.0);
    const KWIsoSurfaceIntersector tooShort(record, &shortValues, nullptr, 1, 1, nullptr, 1, nullptr, 1, &part.nodes,
                                           nullptr);
    // Only node 0 has a value, while the hexahedron reads nodes 0 .. 7.
    EXPECT_EQ(tooShort.ClassifyElement(&part.elements, 0, &caseIndex, &cut), 0);
    const KWIsoSurfaceIntersector none(record, nullptr, nullptr, 1, 1, nullptr, 1, nullptr, 1, &part.nodes, nullptr);
    EXPECT_EQ(none.ClassifyElement(&part.elements, 0, &caseIndex, &cut), 0);
    const KWIsoSurfaceIntersector good(record, &part.nodeValues, nullptr, 1, 1, nullptr, 1, nullptr, 1, &part.nodes,
                                       nullptr);
    // The store holds elements 0 .. 2, so 3 is the first number past its end.
    EXPECT_EQ(good.ClassifyElement(&part.elements, 3, &caseIndex, &cut), 0);
    EXPECT_EQ(good.ClassifyElement(&part.elements, -1, &caseIndex, &cut), 0);
    EXPECT_EQ(good.ClassifyElement(nullptr, 0, &caseIndex, &cut), 0);
    EXPECT_EQ(caseIndex, 12345u);
    EXPECT_EQ(Edges(cut), (Ints{42}));
}

TEST(KWIsoSurfaceIntersector, EdgeCrossing)
{
    Part part;
    const KWIsoSurfaceParameters record = IsoRecord(3.5);
    KWVectorArray positionVectors;
    for (int k = 0; k < 16; ++k)
        positionVectors.Add(KWVector(k, 0, 0));
    // Each array has its own mapping here: compute values by node, scalars by element, vectors and
    // contours by connectivity position. A lookup with the wrong mapping gives a different number.
    const KWIsoSurfaceIntersector x(record, &part.nodeValues, &part.elementValues, KWFEM_RESMAPPING_NODES,
                                    KWFEM_RESMAPPING_ELEMENT, &positionVectors, KWFEM_RESMAPPING_ELEMENT_NODES,
                                    &part.positionValues, KWFEM_RESMAPPING_ELEMENT_NODES, &part.nodes, nullptr);
    EXPECT_EQ(x.GetScalarResultId(), KWIntCoord2D(2, -1));
    EXPECT_EQ(x.GetContourResultId(), KWIntCoord2D(3, -1));
    EXPECT_EQ(x.GetVectorResultId(), KWIntCoord2D(4, -1));
    EXPECT_EQ(x.m_computeResultId, KWIntCoord2D(1, -1));
    EXPECT_TRUE(x.HasOrientation());
    // An iso surface has no single normal; its orientation comes from the direction of each edge
    // crossing.
    EXPECT_EQ(x.GetNormal(), KWVector(0, 0, 0));

    // Edge (1, 5) of the hexahedron: values 1 and 5, t = 2.5 / 4.
    KWVector point;
    KWVector vector;
    KWVector direction;
    double scalar = 0;
    double contour = 0;
    double t = 0;
    // The arguments are the two end nodes, the element, then the connectivity positions of the
    // same two corners.
    x.ComputeEdgeCrossing(1, 5, 0, 1, 5, &point, &scalar, &vector, &contour, &direction, &t);
    // (3.5 - 1) / (5 - 1) = 0.625, exact in binary, so exact comparison works. Over an edge of
    // length 2 it gives z = 1.25, and the contour becomes 1003.5.
    EXPECT_EQ(t, 0.625);
    EXPECT_EQ(point, KWVector(2, 0, 1.25));
    EXPECT_EQ(direction, KWVector(0, 0, 2));
    EXPECT_EQ(scalar, 100.0);
    EXPECT_EQ(contour, 0.375 * 1001 + 0.625 * 1005);
    EXPECT_EQ(vector, KWVector(0.375 * 1 + 0.625 * 5, 0, 0));

    // The other way round: the same point, the direction still towards the
    // higher value.
    x.ComputeEdgeCrossing(5, 1, 0, 5, 1, &point, nullptr, nullptr, nullptr, &direction, &t);
    // Now t counts from node 5: (3.5 - 5) / (1 - 5) = 0.375. Outputs passed as null are skipped.
    EXPECT_EQ(t, 0.375);
    EXPECT_EQ(point, KWVector(2, 0, 1.25));
    EXPECT_EQ(direction, KWVector(0, 0, 2));

    // Tetrahedron edge (8, 11): values 8 and 11 at iso 3.5 clamp to t = 0.
    x.ComputeEdgeCrossing(8, 11, 1, 8, 11, &point, nullptr, nullptr, nullptr, nullptr, &t);
    // (3.5 - 8) / (11 - 8) = -1.5 lies before the edge, so the result is the first node itself.
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(point, KWVector(3, 0, 0));
}

TEST(KWIsoSurfaceIntersector, EqualEndValuesAndCarriedIsoValue)
{
    Part part;
    KWRealArray flat;
    for (int i = 0; i < 12; ++i)
        flat.Add(2.0);
    // Equal values: the division by the tiny denominator clamps to an end.
    for (const auto& c : {std::make_pair(1.0, 0.0), std::make_pair(3.0, 1.0), std::make_pair(2.0, 0.0)}) {
        // With both ends at 2, iso 1 gives a huge negative quotient and t = 0, iso 3 a huge
        // positive one and t = 1, and iso 2 gives 0 divided by the tiny number, again t = 0.
        const KWIsoSurfaceParameters record = IsoRecord(c.first);
        const KWIsoSurfaceIntersector x(record, &flat, &flat, 1, 1, nullptr, 1, nullptr, 1, &part.nodes, nullptr);
        // The scalar array is the compute array: the carried scalar is the iso
        // value itself and the record's iso-result id names it.
        EXPECT_EQ(x.GetScalarResultId(), KWIntCoord2D(1, -1));
        KWVector direction;
        double t = -1;
        double scalar = 0;
        KWVector vector;
        x.ComputeEdgeCrossing(0, 1, 0, 0, 1, nullptr, &scalar, &vector, nullptr, &direction, &t);
        EXPECT_EQ(t, c.second) << c.first;
        EXPECT_EQ(scalar, c.first);
        // Without a higher end the direction runs from the first node to the second.
        EXPECT_EQ(direction, KWVector(2, 0, 0));
        EXPECT_EQ(vector, KW_VECTOR_UNDEFINED);
    }

    // The exact iso value even where interpolation would round.
    KWRealArray values;
    values.Add(0.1);
    values.Add(0.7);
    // Here t is about 1 / 3, which a double cannot hold exactly, so the carried scalar must come
    // from the record and not from interpolation.
    const KWIsoSurfaceParameters record = IsoRecord(0.3);
    const KWIsoSurfaceIntersector x(record, &values, &values, 1, 1, nullptr, 1, nullptr, 1, &part.nodes, nullptr);
    double scalar = 0;
    x.ComputeEdgeCrossing(0, 1, 0, 0, 1, nullptr, &scalar, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(scalar, 0.3);
}

TEST(KWIsoSurfaceIntersector, OutOfRangeIndicesGiveUndefinedValues)
{
    Part part;
    const KWIsoSurfaceParameters record = IsoRecord(3.5);
    const KWRealArray contours(part.nodeValues);
    const KWIsoSurfaceIntersector x(record, &part.nodeValues, &part.elementValues, 1, KWFEM_RESMAPPING_ELEMENT,
                                    &part.nodeVectors, 1, &contours, 1, &part.nodes, nullptr);
    double scalar = 0;
    double contour = 0;
    KWVector vector;
    KWVector point;
    // Element 7 has no value; node 20 has neither coordinates nor values.
    x.ComputeEdgeCrossing(1, 5, 7, 1, 5, &point, &scalar, &vector, &contour, nullptr, nullptr);
    // Each output fails separately: the missing element value leaves the point intact.
    EXPECT_EQ(scalar, DBL_MAX);
    EXPECT_EQ(point, KWVector(2, 0, 1.25));
    x.ComputeEdgeCrossing(1, 20, 0, 1, 20, &point, &scalar, &vector, &contour, nullptr, nullptr);
    EXPECT_EQ(point, KW_VECTOR_UNDEFINED);
    EXPECT_EQ(vector, KW_VECTOR_UNDEFINED);
    EXPECT_EQ(contour, DBL_MAX);
    // The scalar is read by element, so the bad node does not affect it.
    EXPECT_EQ(scalar, 100.0);
}

TEST(KWPlaneIntersector, ClassifiesAndCrosses)
{
    Part part;
    // The normal has length 2 and is not normalised: the plane constant is its dot product with
    // the point, 0.5 * 2 = 1, and the plane is z = 0.5.
    KWCutPlaneParameters record = PlaneRecord(KWVector(7, -3, 0.5), KWVector(0, 0, 2));
    record.SetContourResultId(KWIntCoord2D(6, 0));
    const KWPlaneIntersector x(record, &part.nodeValues, KWFEM_RESMAPPING_NODES, &part.positionValues,
                               KWFEM_RESMAPPING_ELEMENT_NODES, &part.nodeVectors, KWFEM_RESMAPPING_NODES, &part.nodes,
                               nullptr);
    EXPECT_EQ(x.m_planeConstant, 1.0);
    EXPECT_EQ(x.GetTolerance(), 1e-8);
    EXPECT_EQ(x.GetSideOffset(), 0.0);
    EXPECT_EQ(x.GetNormal(), KWVector(0, 0, 2));
    EXPECT_TRUE(x.HasOrientation());
    EXPECT_EQ(x.GetScalarResultId(), KWIntCoord2D(5, 0));
    EXPECT_EQ(x.GetContourResultId(), KWIntCoord2D(6, 0));

    KWUbyteArray cut;
    KWuint caseIndex = 0;
    EXPECT_EQ(x.ClassifyElement(&part.elements, 0, &caseIndex, &cut), 4);
    EXPECT_EQ(Edges(cut), (Ints{0, 2, 5, 9}));
    EXPECT_EQ(caseIndex, 549u);
    // Nodes 8, 9 and 10 lie at z = 0 and node 11 at z = 1, so the three edges meeting at node 11
    // are cut.
    EXPECT_EQ(x.ClassifyElement(&part.elements, 1, &caseIndex, &cut), 3);
    EXPECT_EQ(Edges(cut), (Ints{0, 2, 5}));
    EXPECT_EQ(caseIndex, 37u);
    EXPECT_EQ(x.ClassifyElement(&part.elements, 2, &caseIndex, &cut), 4);
    EXPECT_EQ(caseIndex, 0u);

    KWVector point;
    KWVector vector;
    KWVector direction;
    double scalar = 0;
    double contour = 0;
    double t = 0;
    x.ComputeEdgeCrossing(1, 5, 0, 1, 5, &point, &scalar, &vector, &contour, &direction, &t);
    // The plane lies 0.5 up an edge of length 2, so node 1 weighs 0.75 and node 5 weighs 0.25.
    // That makes the scalar 2 and the contour 1002.
    EXPECT_EQ(t, 0.25);
    EXPECT_EQ(point, KWVector(2, 0, 0.5));
    EXPECT_EQ(scalar, 0.75 * 1 + 0.25 * 5);
    EXPECT_EQ(contour, 0.75 * 1001 + 0.25 * 1005);
    EXPECT_EQ(vector, KWVector(2, -2, 4));
    EXPECT_EQ(direction, KWVector(0, 0, 2));

    x.ComputeEdgeCrossing(11, 8, 1, 11, 8, &point, &scalar, nullptr, nullptr, nullptr, &t);
    EXPECT_EQ(t, 0.5);
    EXPECT_EQ(point, KWVector(3, 0, 0.5));
    EXPECT_EQ(scalar, 9.5);

    // An edge in the plane: t clamps to an end.
    x.ComputeEdgeCrossing(0, 1, 0, 0, 1, &point, nullptr, nullptr, nullptr, nullptr, &t);
    // Both ends have the same distance to the plane z = 0.5, so the tiny denominator drives t to
    // the far end, node 1.
    EXPECT_EQ(t, 1.0);
    EXPECT_EQ(point, KWVector(2, 0, 0));
}

TEST(KWPlaneIntersector, SideOffsetPutsNodesOnThePlaneBelow)
{
    Part part;
    // A plane 5e-8 below the top of the cube.
    const KWCutPlaneParameters record = PlaneRecord(KWVector(0, 0, 2.0 - 5e-8), KWVector(0, 0, 1));
    // Classification needs only the coordinates, so all result arrays may be null.
    KWPlaneIntersector x(record, nullptr, 1, nullptr, 1, nullptr, 1, &part.nodes, nullptr);
    KWUbyteArray cut;
    KWuint caseIndex = 9;
    EXPECT_EQ(x.ClassifyElement(&part.elements, 0, &caseIndex, &cut), 4);
    // The top corners are 5e-8 above the plane. An offset of 1e-7 exceeds that, so they join the
    // bottom corners on the lower side and no edge is cut.
    x.SetSideOffset(1e-7);
    EXPECT_EQ(x.ClassifyElement(&part.elements, 0, &caseIndex, &cut), 0);
    EXPECT_EQ(caseIndex, 0u);

    // Through the bottom corners exactly: they count as below.
    const KWCutPlaneParameters bottom = PlaneRecord(KWVector(0, 0, 0), KWVector(0, 0, 1));
    const KWPlaneIntersector y(bottom, nullptr, 1, nullptr, 1, nullptr, 1, &part.nodes, nullptr);
    EXPECT_EQ(y.ClassifyElement(&part.elements, 0, &caseIndex, &cut), 4);
    double scalar = 0;
    KWVector vector;
    y.ComputeEdgeCrossing(0, 4, 0, 0, 4, nullptr, &scalar, &vector, nullptr, nullptr, nullptr);
    // Without a scalar or vector array the requested outputs are set to the undefined markers.
    EXPECT_EQ(scalar, DBL_MAX);
    EXPECT_EQ(vector, KW_VECTOR_UNDEFINED);

    // Corners without coordinates leave the element uncut.
    KWVectorArray fewNodes;
    fewNodes.Add(KWVector(0, 0, 0));
    const KWPlaneIntersector z(bottom, nullptr, 1, nullptr, 1, nullptr, 1, &fewNodes, nullptr);
    caseIndex = 9;
    EXPECT_EQ(z.ClassifyElement(&part.elements, 0, &caseIndex, &cut), 0);
    // The index stays at 9 because the element could not be classified; the offset case above
    // wrote 0.
    EXPECT_EQ(caseIndex, 9u);
}

TEST(KWSurfaceIntersector, BoundingBoxAndIndexChecks)
{
    Part part;
    const KWCutPlaneParameters record;
    const KWPlaneIntersector computed(record, &part.nodeValues, 1, &part.positionValues, 3, &part.nodeVectors, 1,
                                      &part.nodes, nullptr);
    KWBoundingBox box;
    EXPECT_TRUE(computed.GetBoundingBox(&box));
    EXPECT_EQ(box.m_min, KWVector(0, 0, 0));
    // The largest x comes from node 9 of the tetrahedron, the largest y and z from the cube.
    EXPECT_EQ(box.m_max, KWVector(4, 2, 2));
    EXPECT_EQ(computed.GetNumNodes(), 12);

    const KWBoundingBox given(-1, -1, -1, 1, 1, 1);
    const KWPlaneIntersector withBox(record, nullptr, 1, nullptr, 1, nullptr, 1, &part.nodes, &given);
    EXPECT_TRUE(withBox.GetBoundingBox(&box));
    // A box passed in is returned as it stands, although the nodes reach x = 4, outside it.
    EXPECT_EQ(box, given);

    const KWPlaneIntersector empty(record, nullptr, 1, nullptr, 1, nullptr, 1, nullptr, nullptr);
    EXPECT_FALSE(empty.GetBoundingBox(&box));
    // The box still held the previous result, so this shows that it is invalidated when there are
    // no nodes.
    EXPECT_FALSE(box.IsValid());
    EXPECT_EQ(empty.GetNumNodes(), 0);
    EXPECT_EQ(empty.GetTolerance(), 1e-10);

    // Node, first index into the scalar values, second into the contour values.
    EXPECT_TRUE(computed.IsValidIndex(11, 11, 19));
    // The limits are 12 nodes, 12 scalar values and 20 contour values; each call below breaks one
    // of them.
    EXPECT_FALSE(computed.IsValidIndex(12, 0, 0));
    EXPECT_FALSE(computed.IsValidIndex(0, 12, 0));
    EXPECT_FALSE(computed.IsValidIndex(0, 0, 20));
    EXPECT_FALSE(computed.IsValidIndex(0, 0, -1));
    EXPECT_FALSE(empty.IsValidIndex(0, 0, 0));
    // Arrays that are absent are not checked for a plane, so even -7 passes.
    EXPECT_TRUE(withBox.IsValidIndex(3, -7, -7));

    const KWIsoSurfaceParameters iso;
    const KWIsoSurfaceIntersector isoX(iso, &part.elementValues, nullptr, 2, 1, nullptr, 1, nullptr, 1, &part.nodes,
                                       nullptr);
    EXPECT_TRUE(isoX.IsValidIndex(5, 2, 0));
    // For the iso surface the second index is held against the three compute values. The third is
    // checked as well, although there is no contour array.
    EXPECT_FALSE(isoX.IsValidIndex(5, 3, 0));
    EXPECT_FALSE(isoX.IsValidIndex(5, 0, -1));
    const KWIsoSurfaceIntersector noCompute(iso, nullptr, nullptr, 2, 1, nullptr, 1, nullptr, 1, &part.nodes, nullptr);
    // Without compute values no edge can be interpolated, so even index 0 is refused.
    EXPECT_FALSE(noCompute.IsValidIndex(5, 0, 0));
}

} // namespace
} // namespace kw_surface_intersector_test
