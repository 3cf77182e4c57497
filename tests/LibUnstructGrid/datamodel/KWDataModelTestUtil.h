#pragma once

// Fixtures for the FEM model and state tests: small geometries and results
// built part by part.

#include "KWDataFEMPartTestUtil.h"
#include "KWODataFEMModel.h"

#include <vector>

namespace datamodeltest {

using femparttest::Held;

// A part with the unit cube's nodes moved by offset and the given elements.
inline KWDataFEMPart* MakeCubePart(int partId, const KWVector& offset,
                                   const std::vector<femparttest::TestElement>& elements)
{
    KWDataFEMPart* part = new KWDataFEMPart;
    part->SetID(partId);
    part->SetNodes(femparttest::MakeNodes(femparttest::UnitCubePoints(offset)));
    part->SetElements(femparttest::MakeElements(elements));
    return part;
}

inline femparttest::TestElement Hexahedron()
{
    return {KWFEM_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7}, -1};
}

// Two quadrilaterals: the bottom and the top face of the cube.
inline std::vector<femparttest::TestElement> TwoQuads()
{
    return {{KWFEM_QUAD, {0, 1, 2, 3}, -1}, {KWFEM_QUAD, {4, 5, 6, 7}, -1}};
}

// Geometry `id` with parts 10 (a hexahedron at the origin) and 20 (two
// quadrilaterals on the cube moved by (2, 0, 0)).
inline KWDataFEMGeometry* MakeTwoPartGeometry(int id)
{
    KWDataFEMGeometry* geometry = new KWDataFEMGeometry;
    geometry->SetID(id);
    geometry->AddPart(MakeCubePart(10, KWVector(), {Hexahedron()}));
    geometry->AddPart(MakeCubePart(20, KWVector(2, 0, 0), TwoQuads()));
    return geometry;
}

// A geometry of n hexahedron parts with ids 1 .. n.
inline KWDataFEMGeometry* MakeGeometryWithParts(int id, int n)
{
    KWDataFEMGeometry* geometry = new KWDataFEMGeometry;
    geometry->SetID(id);
    for (int i = 0; i < n; ++i)
        geometry->AddPart(MakeCubePart(i + 1, KWVector(3.0 * i, 0, 0), {Hexahedron()}));
    return geometry;
}

inline KWRealArray* Reals(const std::vector<double>& values)
{
    KWRealArray* array = new KWRealArray;
    for (double v : values)
        array->Add(v);
    return array;
}

// One part result per entry (null for an empty entry list marked by
// `missing`), all with the mapping.
inline KWDataScalarResult* MakeScalar(const KWIntCoord2D& id, int mapping,
                                      const std::vector<std::vector<double>>& parts, int missing = -1)
{
    KWDataScalarResult* result = new KWDataScalarResult;
    result->SetResultID(id);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (static_cast<int>(i) == missing) {
            result->AddPart(nullptr);
            continue;
        }
        KWDataPartScalarResult* part = new KWDataPartScalarResult;
        part->SetMapping(mapping);
        part->SetValues(Reals(parts[i]));
        result->AddPart(part);
    }
    return result;
}

inline KWDataVectorResult* MakeVector(const KWIntCoord2D& id, int mapping,
                                      const std::vector<std::vector<KWVector>>& parts, int missing = -1)
{
    KWDataVectorResult* result = new KWDataVectorResult;
    result->SetResultID(id);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (static_cast<int>(i) == missing) {
            result->AddPart(nullptr);
            continue;
        }
        KWDataPartVectorResult* part = new KWDataPartVectorResult;
        part->SetMapping(mapping);
        KWVectorArray* values = new KWVectorArray;
        for (const KWVector& v : parts[i])
            values->Add(v);
        part->SetValues(values);
        result->AddPart(part);
    }
    return result;
}

// n copies of v.
inline std::vector<KWVector> Repeat(const KWVector& v, int n)
{
    return std::vector<KWVector>(static_cast<size_t>(n), v);
}

} // namespace datamodeltest
