/*
 * Turns the elements that pass a visibility filter into an indexed face set, in two passes over
 * the same elements and faces. The first pass checks the elements and sums polygons and polygon
 * nodes, the set is allocated from those sums, and the second pass appends the faces and writes
 * one flag byte per element. A change to the filter, the free-face test or the corner option in
 * one pass has to be made in the other too.
 */
#include "KWODataFEMGeometry.h"

#include "KWElementType.h"
#include "KWIFS.h"

#include <climits>

namespace {

// Without a visibility array each element passes. With mask 3 and criterion 1, a byte of 5 passes
// (5 & 3 is 1) and a byte of 6 does not (6 & 3 is 2).
inline bool PassesFilter(const KWubyte* visibility, KWubyte mask, KWubyte criterion, int e)
{
    return !visibility || (visibility[e] & mask) == criterion;
}

inline bool IsTableType(int type)
{
    return type >= 0 && type < KWFEM_NUM_ELEMENT_TYPES;
}

} // namespace

KWbool KWDataFEMElements::ExtractFreeSurface(KWIFS* ifs, const KWubyte* visibility, KWubyte mask, KWubyte criterion,
                                             KWbool freeFacesOnly, KWbool cornerPolygons)
{
    if (!ifs)
        return false;
    ComputeNeighbourInformation();
    const int count = GetNumElements();
    if (count == 0)
        return true;

    // The appends never grow the set, so this pass must count exactly what
    // the adding pass below adds.
    long long numPolygons = 0;
    long long numNodes = 0;
    for (int e = 0; e < count; ++e) {
        if (!PassesFilter(visibility, mask, criterion, e))
            continue;
        const int type = GetElementType(e);
        int start = 0;
        int n = 0;
        // A node list shorter than its type's would have the face tables read
        // past it.
        if (!IsTableType(type) || !NodeSpan(e, &start, &n) ||
            (type != KWFEM_POLYHEDRON && n < KWElementTypeTable[type].numNodes))
            return false;
        const int numFaces = GetNumFacesOfType(e, type);
        // An element type without faces goes in whole, as face -1, and is not subject to
        // freeFacesOnly. The corner option is fixed to false here and in the adding pass, so both
        // see the same node count.
        if (numFaces == 0) {
            int polygons = 0;
            int polygonNodes = 0;
            KWElementTypeFacePolygonCount(type, -1, &polygons, &polygonNodes, false);
            numPolygons += polygons;
            numNodes += polygonNodes;
            continue;
        }
        for (int j = 0; j < numFaces; ++j) {
            if (freeFacesOnly && !IsExternalFace(e, j, visibility, mask, criterion))
                continue;
            // A polyhedron face of fewer than 3 nodes counts as nothing, as
            // it adds nothing.
            int polygons = 0;
            int polygonNodes = 0;
            GetFacePolygonCount(e, type, j, &polygons, &polygonNodes, cornerPolygons);
            numPolygons += polygons;
            numNodes += polygonNodes;
        }
    }
    if (numPolygons == 0 || numNodes == 0)
        return true;
    // The sums are 64-bit so that a total beyond int is caught here instead of wrapping before the
    // casts below.
    if (numPolygons > INT_MAX || numNodes > INT_MAX)
        return false;
    if (!ifs->Allocate(static_cast<int>(numPolygons), static_cast<int>(numNodes), true, count, true, false, false))
        return false;

    KWubyte* flags = ifs->GetElementFlags();
    for (int e = 0; e < count; ++e) {
        // Flag 1 marks an element that put nothing into the set: filtered out, or without a free
        // face. The visibility byte is then or-ed in, so a filtered element with byte 4 ends up as
        // 5.
        KWubyte flag = 1;
        bool ok = true;
        if (PassesFilter(visibility, mask, criterion, e)) {
            const int type = GetElementType(e);
            const int* nodes = GetElementNodes(e);
            const int numFaces = GetNumFacesOfType(e, type);
            if (numFaces == 0) {
                ok = AddFaceToIFS(e, type, nodes, ifs, -1, false);
                flag = 0;
            } else if (freeFacesOnly) {
                bool anyFree = false;
                for (int j = 0; j < numFaces && ok; ++j) {
                    if (!IsExternalFace(e, j, visibility, mask, criterion))
                        continue;
                    anyFree = true;
                    ok = AddFaceToIFS(e, type, nodes, ifs, j, cornerPolygons);
                }
                flag = anyFree ? 0 : 1;
            } else {
                for (int j = 0; j < numFaces && ok; ++j)
                    ok = AddFaceToIFS(e, type, nodes, ifs, j, cornerPolygons);
                flag = 0;
            }
        }
        // A failed append empties the set, so the caller never receives a partly filled one.
        if (!ok) {
            ifs->Clear();
            return false;
        }
        if (visibility)
            flag |= visibility[e];
        flags[e] = flag;
    }
    return true;
}
