/*
 * Buffers polygon cells as parallel arrays (points with hash keys, corner lists, sizes, tags and
 * optional values) and copies them into the caller's output arrays. The value arrays are allocated
 * on request, and a reset empties the buffer while keeping those arrays for the next fill. Merging
 * shares points through a hash table that the caller can keep across several buffers, whereas
 * appending copies the arrays as they stand. The free functions split faces into triangles,
 * flatten a polygon into a 2D frame and order or classify its points by angle around one of them.
 */
#include "KWODataFEMGeometry.h"

#include "KWFEMResultTypes.h"
#include "KWIntHashTable.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace {

// Count 0, buffer kept.
template <class Array>
void Empty(Array* a)
{
    // Null is accepted because the optional value arrays may never have been allocated.
    if (a && a->GetNum() > 0)
        a->Remove(0, a->GetNum());
}

inline double ValueAt(const KWRealArray& values, int i)
{
    // A missing value becomes DBL_MAX rather than being skipped, so the output keeps one value per
    // point, corner or cell.
    return (i >= 0 && i < values.GetNum()) ? values[i] : DBL_MAX;
}

inline KWVector VectorAt(const KWVectorArray& values, int i)
{
    return (i >= 0 && i < values.GetNum()) ? values[i] : KWVector(DBL_MAX, DBL_MAX, DBL_MAX);
}

inline void Append(KWRealArray* out, double v)
{
    out->SetAtGrow(out->GetNum(), v);
}

inline void Append(KWVectorArray* out, const KWVector& v)
{
    out->SetAtGrow(out->GetNum(), v);
}

// Per-cell values: the value at each cell's first corner position.
template <class Values, class Out, class Get>
void AppendPerCell(const Values& values, Out* out, const KWUbyteArray& sizes, int numCells, Get get)
{
    int first = 0;
    // The values are looked up by corner position, not by point number: cells of sizes 3, 4 and 3
    // read values 0, 3 and 7. A cell without a size entry advances the position by nothing.
    for (int c = 0; c < numCells; ++c) {
        Append(out, get(values, first));
        first += c < sizes.GetNum() ? sizes[c] : 0;
    }
}

// Per-corner values: the value of each corner's point.
template <class Values, class Out, class Get>
void AppendPerCorner(const Values& values, Out* out, const KWIntArray& corners, Get get)
{
    const int n = corners.GetNum();
    for (int k = 0; k < n; ++k)
        Append(out, get(values, corners[k]));
}

} // namespace

// A null value array means that kind of value is not carried, and the copying methods skip it.
KWClippedCells::KWClippedCells() : m_pScalars(nullptr), m_pVectors(nullptr), m_pScalars2(nullptr) {}

KWClippedCells::~KWClippedCells()
{
    delete m_pScalars;
    delete m_pVectors;
    delete m_pScalars2;
}

// Only adds arrays: a false flag leaves an array from an earlier call in place, and a second call
// keeps the existing contents.
void KWClippedCells::AllocateValueArrays(KWbool scalars, KWbool vectors, KWbool scalars2)
{
    if (scalars && !m_pScalars)
        m_pScalars = new KWRealArray();
    if (vectors && !m_pVectors)
        m_pVectors = new KWVectorArray();
    if (scalars2 && !m_pScalars2)
        m_pScalars2 = new KWRealArray();
}

void KWClippedCells::Reset()
{
    Empty(&m_points);
    Empty(&m_pointKeys);
    Empty(&m_corners);
    Empty(&m_cellSizes);
    Empty(&m_cellTags);
    Empty(m_pScalars);
    Empty(m_pVectors);
    Empty(m_pScalars2);
}

// Welds the buffered points into the output. The table maps a point's key to indices in outPoints,
// so the same table must accompany the same outPoints from call to call. The tolerance is compared
// with a squared distance: to merge points up to 0.01 apart, pass 0.0001.
KWbool KWClippedCells::MergeClippedPoints(KWIntHashTable* table, KWVectorArray* outPoints, KWIntArray* outCorners,
                                          KWUbyteArray* outSizes, KWIntArray* outTags, int scalarMapping,
                                          KWRealArray* outScalars, int vectorMapping, KWVectorArray* outVectors,
                                          int scalar2Mapping, KWRealArray* outScalars2, double tolerance) const
{
    if (!table || !outPoints || !outCorners || !outSizes || !outTags)
        return false;
    // Checked first, so that a bad buffer leaves the output as it was.
    const int numPoints = m_points.GetNum();
    const int numCorners = m_corners.GetNum();
    const int numBuckets = table->GetNumBuckets();
    if (m_pointKeys.GetNum() < numPoints)
        return false;
    for (int k = 0; k < numCorners; ++k) {
        const int q = m_corners[k];
        if (q < 0 || q >= numPoints || m_pointKeys[q] < 0 || m_pointKeys[q] >= numBuckets)
            return false;
    }

    // Values per point are written inside the merge loop, because only there is it known whether a
    // point is new. The other mappings do not depend on merging and are written afterwards.
    const bool pointScalars = m_pScalars && outScalars && scalarMapping == KWFEM_RESMAPPING_NODES;
    const bool pointScalars2 = m_pScalars2 && outScalars2 && scalar2Mapping == KWFEM_RESMAPPING_NODES;
    const bool pointVectors = m_pVectors && outVectors && vectorMapping == KWFEM_RESMAPPING_NODES;

    for (int k = 0; k < numCorners; ++k) {
        const int q = m_corners[k];
        const int key = m_pointKeys[q];
        const KWVector& point = m_points[q];
        int reused = -1;
        // The first candidate within tolerance wins, not the nearest. Only the point's own bucket
        // is searched, so close points with different keys stay separate.
        for (const KWIntHashTableEntry* entry = table->GetBucket(key); entry; entry = entry->next) {
            const int candidate = entry->value;
            if (candidate >= 0 && candidate < outPoints->GetNum() &&
                (*outPoints)[candidate].GetSquaredDistance(point) <= tolerance) {
                reused = candidate;
                break;
            }
        }
        // A reused point keeps the values it was first stored with; those of the duplicate are
        // dropped, which keeps the per-point values parallel to outPoints.
        if (reused >= 0) {
            outCorners->Add(reused);
            continue;
        }
        if (pointScalars)
            Append(outScalars, ValueAt(*m_pScalars, q));
        if (pointScalars2)
            Append(outScalars2, ValueAt(*m_pScalars2, q));
        if (pointVectors)
            Append(outVectors, VectorAt(*m_pVectors, q));
        // The index is taken before the point is appended, so it is the slot the point will
        // occupy.
        const int index = outPoints->GetNum();
        outCorners->Add(index);
        Append(outPoints, point);
        table->Add(key, index);
    }

    const int numCells = m_cellTags.GetNum();
    if (m_pScalars && outScalars) {
        if (scalarMapping == KWFEM_RESMAPPING_ELEMENT)
            AppendPerCell(*m_pScalars, outScalars, m_cellSizes, numCells, ValueAt);
        else if (scalarMapping == KWFEM_RESMAPPING_ELEMENT_NODES)
            AppendPerCorner(*m_pScalars, outScalars, m_corners, ValueAt);
    }
    // The second scalars (contours) have no per-cell form.
    if (m_pScalars2 && outScalars2 && scalar2Mapping == KWFEM_RESMAPPING_ELEMENT_NODES)
        AppendPerCorner(*m_pScalars2, outScalars2, m_corners, ValueAt);
    if (m_pVectors && outVectors) {
        if (vectorMapping == KWFEM_RESMAPPING_ELEMENT)
            AppendPerCell(*m_pVectors, outVectors, m_cellSizes, numCells, VectorAt);
        else if (vectorMapping == KWFEM_RESMAPPING_ELEMENT_NODES)
            AppendPerCorner(*m_pVectors, outVectors, m_corners, VectorAt);
    }
    // Sizes stay valid because merging renumbers corners but never removes one: a triangle with
    // two merged corners still has size 3, with an index repeated.
    outSizes->Append(m_cellSizes);
    outTags->Append(m_cellTags);
    return true;
}

// Concatenates without merging or using the keys. Corner numbers are copied unshifted, so they
// still count from this buffer's first point.
void KWClippedCells::AppendTo(KWVectorArray* outPoints, KWIntArray* outCorners, KWUbyteArray* outSizes,
                              KWIntArray* outTags, KWRealArray* outScalars, KWVectorArray* outVectors,
                              KWRealArray* outScalars2) const
{
    if (outCorners)
        outCorners->Append(m_corners);
    if (outPoints)
        outPoints->Append(m_points);
    if (m_pScalars && outScalars)
        outScalars->Append(*m_pScalars);
    if (m_pVectors && outVectors)
        outVectors->Append(*m_pVectors);
    if (m_pScalars2 && outScalars2)
        outScalars2->Append(*m_pScalars2);
    if (outSizes)
        outSizes->Append(m_cellSizes);
    if (outTags)
        outTags->Append(m_cellTags);
}

// Gives triangle i of a face as positions within the face, not node numbers. For 6 and 8 nodes,
// odd positions lie between the corners, so each corner is cut off and the middle is filled: 4 and
// 6 triangles. Other faces become a fan from position 0, where i = 1 gives 0, 2, 3; there i is not
// checked and must stay below n - 2.
KWbool KWTriangulateFace(int i, int n, int* a, int* b, int* c)
{
    static const int kSix[4][3] = {{0, 1, 5}, {1, 3, 5}, {1, 2, 3}, {5, 3, 4}};
    static const int kEight[6][3] = {{0, 1, 7}, {1, 2, 3}, {3, 4, 5}, {5, 6, 7}, {1, 3, 7}, {3, 5, 7}};
    const int* corners = nullptr;
    if (n == 6) {
        if (i < 0 || i >= 4)
            return false;
        corners = kSix[i];
    } else if (n == 8) {
        if (i < 0 || i >= 6)
            return false;
        corners = kEight[i];
    } else {
        *a = 0;
        *b = i + 1;
        *c = i + 2;
        return true;
    }
    *a = corners[0];
    *b = corners[1];
    *c = corners[2];
    return true;
}

KWbool KWProjectPolygonTo2D(const double* points, int n, const double normal[3], std::vector<KWPoint2D>* out)
{
    if (!points || !normal || !out || n < 1)
        return false;
    const KWVector p0(points[0], points[1], points[2]);
    auto point = [points](int i) { return KWVector(points[3 * i], points[3 * i + 1], points[3 * i + 2]); };
    KWVector u;
    bool found = false;
    // Points coinciding with the first give no direction, so the search moves on to the first that
    // does.
    for (int i = 1; i < n && !found; ++i) {
        u = point(i) - p0;
        found = u.Normalize();
    }
    if (!found)
        return false;
    // The normal need not have unit length, but must not be parallel to u. With u = (1,0,0) and
    // normal (0,0,1), v is (0,-1,0), so a ring counterclockwise about the normal comes out
    // clockwise in 2D.
    KWVector v = u.Cross(KWVector(normal[0], normal[1], normal[2]));
    if (!v.Normalize())
        return false;
    // Resized only after both axes are found, so a failure leaves the caller's list untouched.
    out->resize(static_cast<size_t>(n));
    (*out)[0] = KWPoint2D{0, 0.0, 0.0};
    for (int i = 1; i < n; ++i) {
        const KWVector d = point(i) - p0;
        (*out)[static_cast<size_t>(i)] = KWPoint2D{i, d.Dot(u), d.Dot(v)};
    }
    return true;
}

// Insertion sort into counterclockwise order around record 0, nearer points first on the same ray.
// The order is consistent only if the other points span less than half a turn around record 0, as
// when it is the lowest point.
void KWSortPointsByAngle(std::vector<KWPoint2D>* points, double tolerance)
{
    if (!points || points->size() < 3)
        return;
    std::vector<KWPoint2D>& list = *points;
    const KWPoint2D p0 = list[0];
    for (size_t j = 2; j < list.size(); ++j) {
        const KWPoint2D q = list[j];
        size_t k = j;
        // Record 0 is the pivot and stays in front.
        while (k > 1) {
            const KWPoint2D& p = list[k - 1];
            // Positive when p0, p, q turn clockwise, so q belongs before p: with p0 (0,0), p (0,1)
            // and q (1,0) it is 1. The tolerance bounds this cross product, not a distance, and
            // must be positive for the distance rule to apply.
            const double c = (p.y - p0.y) * (q.x - p.x) - (p.x - p0.x) * (q.y - p.y);
            const bool passes =
                std::fabs(c) < tolerance ? KWGetSquaredDistance2D(p0, q) < KWGetSquaredDistance2D(p0, p) : c > 0.0;
            if (!passes)
                break;
            list[k] = p;
            --k;
        }
        list[k] = q;
    }
}

void KWSwapPoint2D(KWPoint2D& a, KWPoint2D& b)
{
    std::swap(a, b);
}

double KWGetSquaredDistance2D(const KWPoint2D& a, const KWPoint2D& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Returns 0 for nearly collinear points, 1 for a clockwise turn and 2 for a counterclockwise one:
// (0,0), (1,0), (1,1) gives c = -1, hence 2.
int KWGetTurnDirection(const KWPoint2D& p1, const KWPoint2D& p2, const KWPoint2D& p3, double tolerance)
{
    const double c = (p2.y - p1.y) * (p3.x - p2.x) - (p2.x - p1.x) * (p3.y - p2.y);
    if (std::fabs(c) < tolerance)
        return 0;
    return c > 0.0 ? 1 : 2;
}

int KWComparePointsByAngle(const KWPoint2D& pivot, const KWPoint2D& a, const KWPoint2D& b, double tolerance)
{
    // The turn runs from b through pivot to a, and ties compare distances from b. The result is
    // never 0; if a equals pivot, a positive tolerance gives -1.
    const double c = (pivot.y - b.y) * (a.x - pivot.x) - (pivot.x - b.x) * (a.y - pivot.y);
    if (std::fabs(c) < tolerance)
        return KWGetSquaredDistance2D(b, a) >= KWGetSquaredDistance2D(b, pivot) ? -1 : 1;
    return c > 0.0 ? 1 : -1;
}

// The top is popped to reach the record below and then pushed back, leaving the stack unchanged.
// With fewer than two records the result has index -1.
KWPoint2D KWGetNextToTop(std::stack<KWPoint2D>& stack)
{
    if (stack.size() < 2)
        return KWPoint2D{-1, 0.0, 0.0};
    const KWPoint2D top = stack.top();
    stack.pop();
    const KWPoint2D below = stack.top();
    stack.push(top);
    return below;
}
