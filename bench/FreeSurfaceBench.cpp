// Free surface of a structured grid of hexahedra (linear in the faces once
// the neighbours are known) and locating one point per cell in it.

#include "KWIFS.h"
#include "KWNodes.h"
#include "KWODataFEMGeometry.h"

#include <benchmark/benchmark.h>

namespace {

// n x n x n unit hexahedra over an (n+1)^3 grid of nodes.
void AddHexGrid(KWDataFEMElements* store, KWNodes* nodes, int n) {
    const int m = n + 1;
    // Nodes are added with x running fastest, then y, then z, because the node lambda below
    // computes its indexes in that order. For n = 2, m is 3 and node(1, 2, 1) is 1 + 3 * (2 + 3 *
    // 1) = 16.
    for (int z = 0; z < m; ++z)
        for (int y = 0; y < m; ++y)
            for (int x = 0; x < m; ++x) nodes->AddNode(KWVector(x, y, z));
    auto node = [m](int x, int y, int z) { return x + m * (y + m * z); };
    for (int z = 0; z < n; ++z) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                // Four corners around the lower face, then the four above them in the same order.
                // The first cell for n = 2 is 0, 1, 4, 3, 9, 10, 13, 12.
                const int hex[8] = {
                    node(x, y, z),     node(x + 1, y, z),     node(x + 1, y + 1, z),     node(x, y + 1, z),
                    node(x, y, z + 1), node(x + 1, y, z + 1), node(x + 1, y + 1, z + 1), node(x, y + 1, z + 1)};
                store->AddElement(KWFEM_HEXAHEDRON, hex, 8, -1, -1);
            }
        }
    }
}

void BM_ExtractFreeSurface(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    KWDataFEMElements store;
    KWNodes nodes;
    AddHexGrid(&store, &nodes, n);
    // Done before the loop, so the timing covers the extraction without the neighbour search.
    store.ComputeNeighbourInformation();
    for (auto _ : state) {
        KWIFS ifs;
        store.ExtractFreeSurface(&ifs, nullptr, 0, 0, true, true);
        benchmark::DoNotOptimize(ifs.GetNumPolygons());
    }
    // Counts six faces per cell, shared ones twice: 24576 for n = 16, although just 6 * 16 * 16 =
    // 1536 lie on the surface.
    state.SetComplexityN(6LL * n * n * n);
    state.SetItemsProcessed(state.iterations() * 6 * n * n * n);
}
BENCHMARK(BM_ExtractFreeSurface)->Arg(16)->Arg(32)->Arg(64)->Complexity(benchmark::oN);

void BM_FindElementsContainingPoints(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    KWDataFEMElements store;
    KWNodes nodes;
    AddHexGrid(&store, &nodes, n);
    KWVectorArray points;
    // Cell centres, such as (0.5, 0.5, 0.5), lie strictly inside one cell, so no point falls on a
    // shared face.
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) points.Add(KWVector(x + 0.5, y + 0.5, z + 0.5));
    KWIntArray codes;
    for (auto _ : state) {
        store.FindElementsContainingPoints(points, nullptr, nodes, &codes);
        benchmark::DoNotOptimize(codes.GetDataPtr());
    }
    state.SetComplexityN(static_cast<long long>(n) * n * n);
    state.SetItemsProcessed(state.iterations() * n * n * n);
}
// Without an argument, Complexity lets the library choose the best-fitting curve instead of
// assuming a linear one.
BENCHMARK(BM_FindElementsContainingPoints)->Arg(8)->Arg(16)->Arg(32)->Complexity();

} // namespace
