#pragma once

// Stateless computational-geometry helpers of the kernel on double points,
// coordinate arrays and node index lists.
//
// Rays and lines are an origin and a direction of any length; a parameter t
// means origin + t * direction. Polygons are closed implicitly (the last node
// joins the first). Optional outputs may be null; every other pointer and every
// node index must be valid. Nothing here logs, throws or keeps state. On a
// failure the outputs stay unwritten unless noted.
//
// Tolerances: parallel |n . d| < 1e-60; degenerate triangle squared normal
// length <= 1e-25f; degenerate line all |components| < 1e-30f; nearest
// searches start from 1e30f and take only strictly better candidates.

#include "KWTypes.h"
#include "KWVector.h"

class KWPlane;
class KWVectorArray;

// The infinite line against the plane through planePoint; false when parallel.
KWbool KWIntersectLinePlane(const KWVector& normal, const KWVector& planePoint, const KWVector& linePoint,
                            const KWVector& lineDirection, KWVector* hit = nullptr, double* t = nullptr);
// Point A lies on plane B and the normals are parallel (either sense).
KWbool KWIsSamePlane(const KWVector& pointA, const KWVector& normalA, const KWVector& pointB, const KWVector& normalB);

// Even-odd crossings test in the plane that drops the normal's dominant axis;
// a vertex exactly level with the point counts as above.
KWbool KWPointInPolygon(const KWVector& normal, const KWVector* points, int count, const KWVector& point);
KWbool KWPointInIndexedPolygon(const KWVector& normal, const KWVector* coordinates, const int* nodes, int count,
                               const KWVector& point);
// Strictly between the ends, or equal to one of them (relative 1e-12).
KWbool KWIsPointOnSegment(const KWVector& start, const KWVector& end, const KWVector& point);

// Ray against a triangle of the given normal (t = 0 counts). The plane hit and
// its t are written as soon as the ray is not parallel, hit or not.
KWbool KWIntersectRayTriangle(const KWVector* corners, const KWVector& normal, const KWVector& origin,
                              const KWVector& direction, KWVector* hit = nullptr, double* t = nullptr);
KWbool KWIntersectRayIndexedTriangle(const KWVector* coordinates, const int* corners, const KWVector& normal,
                                     const KWVector& origin, const KWVector& direction, KWVector* hit = nullptr,
                                     double* t = nullptr);
// Ray against the fan triangles of a polygon; the first fan triangle hit wins.
// Outputs are written on a hit only.
KWbool KWIntersectRayPolygon(const KWVector* coordinates, const int* nodes, int count, const KWVector& origin,
                             const KWVector& direction, KWVector* hit = nullptr, double* t = nullptr);
// The polygon edge whose wall (edge swept along sweepDirection) the ray
// crosses farthest along the ray: that crossing projected onto the edge and
// the edge's two positions in the node list.
KWbool KWFindPolygonEdgeCrossing(const KWVector& origin, const KWVector& direction, const KWVector& sweepDirection,
                                 const int* nodes, int count, const KWVector* coordinates, KWVector* edgePoint,
                                 int* edgeStart, int* edgeEnd);
// The infinite line against a disc; t is written as soon as the line is not
// parallel, the hit only when it lies on the disc.
KWbool KWIntersectLineDisc(const KWVector& center, const KWVector& normal, const KWVector& linePoint,
                           const KWVector& lineDirection, KWVector* hit, double* t, double radius);

// radiusPerDistance > 0 widens the radius by that much per unit of distance
// from the origin to the centre (a pick tolerance). The hit is the first
// crossing of the sphere, behind the origin when the origin is inside.
KWbool KWIntersectRaySphere(const KWVector& center, const KWVector& origin, const KWVector& direction, KWVector* hit,
                            double* t, double radius, double radiusPerDistance);
// The infinite line through p1 and p2 against a sphere: 0 (miss), 1 (tangent,
// no point appended) or 2 (both points appended to the array, emptied first,
// the one of larger parameter first).
int KWIntersectLineSphere(const KWVector& p1, const KWVector& p2, const KWVector& center, KWVectorArray* intersections,
                          double radius);

// Entering and leaving parameters of a ray against an infinite cylinder
// (unit axis direction). A ray parallel to the axis gets -1e30f .. +1e30f and
// is a hit when it runs inside.
KWbool KWIntersectRayInfiniteCylinder(const KWVector& origin, const KWVector& direction, const KWVector& axisPoint,
                                      const KWVector& axisDirection, double* tIn, double* tOut, double radius);
// Clips the interval [startIn, startOut] by two planes (inside where
// a x + b y + c z + d < 0). Surface codes: 0 none, 1 bottom, 2 top; they are
// reset to 0 first. True when a non-empty interval remains.
KWbool KWClipRayInterval(const KWVector& origin, const KWVector& direction, const KWPlane& bottom, const KWPlane& top,
                         double* tIn, double* tOut, int* surfaceIn, int* surfaceOut, double startIn, double startOut);
// Ray against the capped cylinder of the axis segment; t may be negative when
// the origin is inside.
KWbool KWIntersectRayCylinder(const KWVector& axisStart, const KWVector& axisEnd, const KWVector& origin,
                              const KWVector& direction, KWVector* hit, double* t, double radius);

// Closest points of two infinite lines (parameter 0 at the first point, 1 at
// the second); false when a line is degenerate or the lines are parallel.
KWbool KWClosestPointsOfLines(const KWVector& a1, const KWVector& a2, const KWVector& b1, const KWVector& b2,
                              KWVector* onA, KWVector* onB, double* sA = nullptr, double* sB = nullptr);
KWbool KWClosestPointsOfLineAndRay(const KWVector& a1, const KWVector& a2, const KWVector& origin,
                                   const KWVector& direction, KWVector* onA, KWVector* onRay, double* sA = nullptr,
                                   double* tRay = nullptr);
// The segment passes the ray within the radius (widened with distance when
// radiusPerDistance > 0); t is where the ray enters that zone. t receives the
// ray parameter of the closest point as soon as it is known, picked or not.
KWbool KWPickSegmentWithRay(const KWVector& start, const KWVector& end, const KWVector& origin,
                            const KWVector& direction, KWVector* segmentPoint, double* t, double radius,
                            double radiusPerDistance);

// Mean of the listed nodes' coordinates (through nodeMap when given); zero for
// an empty list.
void KWComputePolygonCentroid(const int* nodes, int count, const KWVector* coordinates, KWVector* centroid,
                              const int* nodeMap = nullptr);
// Unit normal of the largest fan triangle over the corners (every second node
// of 6- and 8-node faces); (0, 0, 1) when degenerate. Without node indices
// the first count coordinates are the polygon.
void KWComputePolygonNormal(const int* nodes, int count, const KWVector* coordinates, KWVector* normal);
// (c1 - c0) x (c2 - c0), normalised on request; (0, 0, 1) and false when
// degenerate.
KWbool KWComputeTriangleNormal(const int* corners, const KWVector* coordinates, KWVector* normal, KWbool normalize);
KWbool KWComputeTriangleNormal(const KWVector& c0, const KWVector& c1, const KWVector& c2, KWVector* normal,
                               KWbool normalize);

// The first nearest listed node index; -1 for none.
int KWFindNearestNode(const int* nodes, int count, const KWVector* coordinates, const KWVector& point);
// The position of the first nearest point; -1 for none.
int KWFindNearestPoint(const KWVector* points, int count, const KWVector& point);
// Position of the edge (i joins node i and i + 1; the closing edge is
// count - 1) whose supporting line is nearest; the closing edge wins ties.
int KWFindNearestPolygonEdge(const int* nodes, int count, const KWVector* coordinates, const KWVector& point);

// Replaces each node index by the first point of its run of equal points
// (relative 1e-12) in x, y, z order; only sorted neighbours are compared.
void KWMergeCoincidentNodes(int* nodes, int indexCount, const KWVector* coordinates, int pointCount);
// The same with the caller's axis order and points closer than the tolerance.
void KWMergeNearbyNodes(int* nodes, int indexCount, const KWVector* coordinates, int pointCount, const int axisOrder[3],
                        double tolerance);

// Compacts one polygon's node list into out (which may be in); with removal,
// runs of one node collapse and a closing repeat of the first node goes.
// Returns the new count, 0 for a degenerate polygon.
int KWCompactPolygonIndices(const int* in, int count, KWbool removeDuplicates, int* out);
// Compacts a list of polygons in place, dropping degenerate ones; true when
// the index total or the polygon count changed.
KWbool KWCompactPolygonList(int* nodes, int totalCount, KWubyte* nodeCounts, int polygonCount, KWbool removeDuplicates,
                            int* newTotalCount, int* newPolygonCount);
