// Part results over a structured grid of hexahedra: node averaging (one pass
// over values and connectivity) and face-mapped element values on a store of
// mixed types (constant time per element through the face-value positions).

#include "KWDataPartResults.h"
#include "KWODataFEMGeometry.h"

#include <benchmark/benchmark.h>

namespace {

// n x n x n hexahedra over an (n+1)^3 grid of nodes, a beam after every
// hexahedron when asked.
void AddHexGrid(KWDataFEMElements* store, int n, bool withBeams) {
    const int m = n + 1;
    // Node indices run along x first, then y, then z, from 0 to m^3 - 1: for n = 2, m is 3 and
    // node(1, 2, 0) is 1 + 3 * 2 = 7.
    auto node = [m](int x, int y, int z) { return x + m * (y + m * z); };
    for (int z = 0; z < n; ++z) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                // Corners go round the lower face and then round the upper one in the same order,
                // so corner k + 4 lies straight above corner k.
                const int hex[8] = {
                    node(x, y, z),     node(x + 1, y, z),     node(x + 1, y + 1, z),     node(x, y + 1, z),
                    node(x, y, z + 1), node(x + 1, y, z + 1), node(x + 1, y + 1, z + 1), node(x, y + 1, z + 1)};
                store->AddElement(KWFEM_HEXAHEDRON, hex, 8, -1, -1);
                // The beam takes the first two corners, the hexahedron's edge along x, so it needs
                // no nodes beyond the grid's.
                if (withBeams) store->AddElement(KWFEM_BEAM, hex, 2, -1, -1);
            }
        }
    }
}

// Values cycle through 0 to 96, so entry 97 is 0 again.
KWRealArray* Ramp(int n) {
    KWRealArray* values = new KWRealArray();
    values->Alloc(n, -1, true);
    for (int i = 0; i < n; ++i) (*values)[i] = i % 97;
    return values;
}

void BM_NodeAveraging(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int mapping = static_cast<int>(state.range(1));
    KWDataFEMElements store;
    AddHexGrid(&store, n, false);
    KWDataPartScalarResult result;
    result.SetMapping(mapping);
    // The array's length has to follow the mapping, so the store, already filled, gives the count.
    const int count = mapping == KWFEM_RESMAPPING_ELEMENT_NODES   ? store.GetNumElementNodes(-1)
                      : mapping == KWFEM_RESMAPPING_ELEMENT_FACES ? store.GetNumFaces(-1)
                                                                  : store.GetNumElements();
    result.SetValues(Ramp(count));
    // Must match the grid of AddHexGrid: n = 16 gives 17^3 = 4913 nodes, the highest index being
    // 4912.
    const int numNodes = (n + 1) * (n + 1) * (n + 1);
    for (auto _ : state) {
        result.ComputeNodeAveragedValues(&store, numNodes);
        benchmark::DoNotOptimize(result.GetNodeAveragedValues()->GetDataPtr());
    }
    state.SetComplexityN(static_cast<long long>(n) * n * n);
    state.SetItemsProcessed(state.iterations() * n * n * n);
}
// Three grid sizes by three mappings make nine runs; range(0) is n, range(1) the mapping.
BENCHMARK(BM_NodeAveraging)
    ->ArgsProduct({{16, 32, 64},
                   {KWFEM_RESMAPPING_ELEMENT, KWFEM_RESMAPPING_ELEMENT_NODES, KWFEM_RESMAPPING_ELEMENT_FACES}});

void BM_FaceMappedElementValues(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    KWDataFEMElements store;
    AddHexGrid(&store, n, true);
    KWDataPartScalarResult result;
    result.SetMapping(KWFEM_RESMAPPING_ELEMENT_FACES);
    result.SetValues(Ramp(store.GetNumFaces(-1)));
    const int numElements = store.GetNumElements();
    for (auto _ : state) {
        // Summing uses each returned value, so the compiler cannot drop the calls.
        double sum = 0.0;
        for (int e = 0; e < numElements; ++e)
            sum += result.GetElementValue(e, &store, nullptr, KW_RESULT_ELEMENT_VALUE_MAXIMUM, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    // N is the element count, not n, so constant time per element shows as a linear fit.
    state.SetComplexityN(numElements);
    state.SetItemsProcessed(state.iterations() * numElements);
}
BENCHMARK(BM_FaceMappedElementValues)->Arg(16)->Arg(32)->Arg(64)->Complexity(benchmark::oN);

} // namespace
