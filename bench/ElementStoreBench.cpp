// The element store's bulk paths: adding elements one by one (linear in the
// count, as the growth step grows with the capacity) and the face-neighbour
// hash join over a structured grid of hexahedra (linear in the faces).

#include "KWODataFEMGeometry.h"

#include <benchmark/benchmark.h>

namespace {

// n x n x n hexahedra over an (n+1)^3 grid of nodes.
void AddHexGrid(KWDataFEMElements* store, int n) {
    const int m = n + 1;
    auto node = [m](int x, int y, int z) { return x + m * (y + m * z); };
    for (int z = 0; z < n; ++z) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const int hex[8] = {
                    node(x, y, z),     node(x + 1, y, z),     node(x + 1, y + 1, z),     node(x, y + 1, z),
                    node(x, y, z + 1), node(x + 1, y, z + 1), node(x + 1, y + 1, z + 1), node(x, y + 1, z + 1)};
                store->AddElement(KWFEM_HEXAHEDRON, hex, 8, -1, -1);
            }
        }
    }
}

void BM_AddElement(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        KWDataFEMElements store;
        AddHexGrid(&store, n);
        benchmark::DoNotOptimize(store.GetElementStarts().GetDataPtr());
    }
    state.SetComplexityN(static_cast<long long>(n) * n * n);
    state.SetItemsProcessed(state.iterations() * n * n * n);
}
BENCHMARK(BM_AddElement)->Arg(16)->Arg(32)->Arg(64)->Complexity(benchmark::oN);

void BM_ComputeNeighbourInformation(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    KWDataFEMElements store;
    AddHexGrid(&store, n);
    for (auto _ : state) {
        store.ClearNeighbourInformation();
        store.ComputeNeighbourInformation();
        benchmark::DoNotOptimize(store.GetFirstFaceSlot(0));
    }
    state.SetComplexityN(6LL * n * n * n);
    state.SetItemsProcessed(state.iterations() * 6 * n * n * n);
}
BENCHMARK(BM_ComputeNeighbourInformation)->Arg(16)->Arg(32)->Arg(64)->Complexity(benchmark::oN);

} // namespace
