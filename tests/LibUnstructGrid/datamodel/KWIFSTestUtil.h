/*
 * Helpers shared by the KWIFS tests: some turn a set and its arrays into plain vectors that can be
 * compared, the others build sets from such vectors. Readers go through the set's own accessors,
 * so they work with and without stored offsets. Sets made with new are meant to be kept in a Held,
 * which counts the reference.
 */
#pragma once

#include "KWIFS.h"
#include "KWIntArray.h"
#include "KWUbyteArray.h"

#include <initializer_list>
#include <vector>

namespace ifstest {

typedef std::vector<std::vector<int>> Polygons;

inline std::vector<int> Ints(const KWIntArray* array)
{
    return array ? std::vector<int>(array->GetDataPtr(), array->GetDataPtr() + array->GetNum()) : std::vector<int>();
}

inline std::vector<int> Bytes(const KWUbyteArray* array)
{
    return array ? std::vector<int>(array->GetDataPtr(), array->GetDataPtr() + array->GetNum()) : std::vector<int>();
}

inline KWIntArray IntArray(const std::vector<int>& values)
{
    KWIntArray array;
    // An empty vector may give a null data pointer, so the array is then left as constructed.
    if (!values.empty())
        array.SetData(values.data(), static_cast<int>(values.size()), 0);
    return array;
}

// Every polygon's node numbers by the set's own layout.
inline Polygons PolygonsOf(const KWIFS& ifs)
{
    Polygons result;
    for (int i = 0; i < ifs.GetNumPolygons(); ++i) {
        const int n = ifs.GetPolygonNodeCount(i);
        const int* nodes = ifs.GetPolygonNodes(i);
        result.emplace_back(nodes, nodes + n);
    }
    return result;
}

inline std::vector<int> IdsOf(const KWIFS& ifs)
{
    std::vector<int> ids;
    for (int i = 0; i < ifs.GetNumPolygons(); ++i)
        ids.push_back(ifs.GetPolygonId(i));
    return ids;
}

inline std::vector<int> FacesOf(const KWIFS& ifs)
{
    std::vector<int> faces;
    for (int i = 0; i < ifs.GetNumPolygons(); ++i)
        faces.push_back(ifs.GetFaceNumber(i));
    return faces;
}

// As the IndexedFaceSet block reader builds a set.
inline KWIFS* FromBlock(const std::vector<int>& connectivity, const std::vector<int>& offsets, bool* sizesOk = nullptr)
{
    // No reference is counted here; the caller has to take one, as Held does.
    KWIFS* ifs = new KWIFS;
    ifs->SetConnectivity(IntArray(connectivity));
    ifs->SetPolygonOffsets(new KWIntArray(IntArray(offsets)));
    const bool ok = ifs->ComputePolygonSizes();
    if (sizesOk)
        *sizesOk = ok;
    return ifs;
}

// A set of the given polygons appended one by one (offsets and sizes kept),
// with ids when given.
inline void Fill(KWIFS& ifs, const Polygons& polygons, const std::vector<int>& ids = {})
{
    // The id array must exist before the first append, because AppendPolygon stores no id without
    // one.
    if (!ids.empty())
        ifs.SetPolygonIdArray(new KWIntArray);
    for (size_t i = 0; i < polygons.size(); ++i) {
        // The size is passed as a byte, so a polygon may have at most 255 nodes. When ids are
        // given, there must be one for each polygon.
        ifs.AppendPolygon(polygons[i].data(), static_cast<KWubyte>(polygons[i].size()), ids.empty() ? -1 : ids[i]);
    }
}

// Counted holder for sets made with new.
struct Held {
    explicit Held(KWIFS* s) : ifs(s) { ifs->AddRef(); }
    ~Held() { ifs->Release(); }
    // A copied holder would release a second time for a single AddRef.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    KWIFS* operator->() const { return ifs; }
    KWIFS& operator*() const { return *ifs; }
    KWIFS* ifs;
};

} // namespace ifstest
