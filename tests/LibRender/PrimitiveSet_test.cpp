/*
 * Checks how indexed primitive sets divide their indices into faces, which scopes and index ranges
 * they accept, and which OpenGL calls they make to upload and draw. Before an upload a set binds
 * buffer 0 and draws from a client memory pointer; after createUploadBufferObjectsGPU it binds its
 * buffer and passes a byte offset instead. Unscoped sets draw with glDrawRangeElements and their
 * index range, scoped ones with glDrawElements from the start of their scope. The drawing tests
 * read the record with fake.calls(), which also empties it, so each comparison covers one step.
 * AssertRecorder does the same for failed assertions through take().
 */
#include "AssertRecorder.h"
#include "RenderTestSupport.h"

#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/PrimitiveSetIndexedUInt.h"
#include "wvk/PrimitiveSetIndexedUIntScoped.h"
#include "wvk/PrimitiveSetIndexedUShort.h"
#include "wvk/PrimitiveSetIndexedUShortScoped.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace primitive_set_test {
namespace {

const GLenum ELEMENT_ARRAY = 0x8893;
const GLenum UNSIGNED_SHORT = 0x1403;
const GLenum UNSIGNED_INT = 0x1405;

// Callers often pass the p() of a temporary result. That works because the set takes its own
// reference before the temporary goes at the end of the statement.
template <typename T>
wvk::ref<wvk::Array<T>> makeArray(const std::vector<T>& values) {
    return wvk::ref<wvk::Array<T>>(new wvk::Array<T>(values));
}

// Reads one face through getFaceIndices, widened to 32 bits whatever the set's index type. The
// array starts empty, so a face that does not exist comes back as an empty vector.
std::vector<uint32_t> faceOf(const wvk::PrimitiveSet& set, size_t face) {
    wvk::Array<uint32_t> indices;
    set.getFaceIndices(face, &indices);
    return std::vector<uint32_t>(indices.ptr(), indices.ptr() + indices.size());
}

// With an element buffer bound, OpenGL reads the pointer argument of a draw call as a byte offset
// into that buffer. This builds the value to compare with.
const void* offset(size_t bytes) {
    return reinterpret_cast<const void*>(bytes);
}

TEST(PrimitiveSet, FaceCountsAndFaceIndicesOfEveryType) {
    typedef std::vector<std::vector<uint32_t>> Faces;
    struct Case {
        wvk::PrimitiveType type;
        size_t indexCount; // the first n of 10, 11, 12, 13, 14
        int mode;
        // Nonzero for TRIANGLES only: a strip of five indices has three faces but reports 0
        // triangles.
        size_t triangles;
        Faces faces;
    };
    // Covers the edges of each face rule. LINES drops a leftover index, so 5 indices give 2 faces.
    // A strip or fan of n indices has n - 2 faces and must not go below zero for 0 or 1. A loop of
    // one index still closes on itself as {10, 10}. Odd strip faces swap their first two corners,
    // {12, 11, 13} rather than {11, 12, 13}, which keeps the winding the same along the strip.
    const Case cases[] = {
        {wvk::POINTS, 3, 0, 0, {{10}, {11}, {12}}},
        {wvk::POINTS, 0, 0, 0, {}},
        {wvk::LINES, 5, 1, 0, {{10, 11}, {12, 13}}},
        {wvk::LINES, 1, 1, 0, {}},
        {wvk::LINE_LOOP, 4, 2, 0, {{10, 11}, {11, 12}, {12, 13}, {13, 10}}},
        {wvk::LINE_LOOP, 1, 2, 0, {{10, 10}}},
        {wvk::LINE_STRIP, 3, 3, 0, {{10, 11}, {11, 12}}},
        {wvk::LINE_STRIP, 1, 3, 0, {}},
        {wvk::LINE_STRIP, 0, 3, 0, {}}, // never a wrapped count
        {wvk::TRIANGLES, 3, 4, 1, {{10, 11, 12}}},
        {wvk::TRIANGLES, 0, 4, 0, {}},
        {wvk::TRIANGLE_STRIP, 5, 5, 0, {{10, 11, 12}, {12, 11, 13}, {12, 13, 14}}},
        {wvk::TRIANGLE_STRIP, 1, 5, 0, {}},
        {wvk::TRIANGLE_STRIP, 0, 5, 0, {}},
        {wvk::TRIANGLE_FAN, 5, 6, 0, {{10, 11, 12}, {10, 12, 13}, {10, 13, 14}}},
        {wvk::TRIANGLE_FAN, 2, 6, 0, {}},
        {wvk::TRIANGLE_FAN, 1, 6, 0, {}},
    };
    AssertRecorder rec(0);
    const std::vector<uint32_t> all = {10, 11, 12, 13, 14};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.type) + " of " + std::to_string(c.indexCount);
        wvk::ref<wvk::PrimitiveSetIndexedUInt> set = new wvk::PrimitiveSetIndexedUInt(c.type);
        // The cases with no indices run on a set that never received an array.
        if (c.indexCount > 0) {
            set->setIndices(makeArray(std::vector<uint32_t>(all.begin(), all.begin() + c.indexCount)).p());
        }
        EXPECT_EQ(set->primitiveTypeOpenGL(), c.mode) << what;
        EXPECT_EQ(set->triangleCount(), c.triangles) << what;
        ASSERT_EQ(set->faceCount(), c.faces.size()) << what;
        for (size_t f = 0; f < c.faces.size(); ++f) EXPECT_EQ(faceOf(*set, f), c.faces[f]) << what << " face " << f;
        // Asking for the face just past the last one gives an empty result.
        EXPECT_TRUE(faceOf(*set, c.faces.size()).empty()) << what << ": a face past the last";
    }
    // None of the cases may raise an assertion, not even the incomplete line or the face past the
    // end.
    EXPECT_TRUE(rec.take().empty());
}

TEST(PrimitiveSet, FaceIndicesOfScopedAndShortSetsAndTheTargetArray) {
    // The scope's first index is face 0's first corner, also for the loop's closing face.
    wvk::ref<wvk::Array<uint16_t>> shared = makeArray<uint16_t>({1, 2, 3, 20, 21, 22, 23, 24, 25, 4});
    wvk::ref<wvk::PrimitiveSetIndexedUShortScoped> loop = new wvk::PrimitiveSetIndexedUShortScoped(wvk::LINE_LOOP);
    // Takes four elements from position 3: 20, 21, 22 and 23. The closing face must return to 20
    // and not to the 1 at the start of the shared array.
    loop->setIndices(shared.p(), 3, 4);
    EXPECT_EQ(loop->indexCount(), 4u);
    EXPECT_EQ(loop->index(0), 20u);
    EXPECT_EQ(faceOf(*loop, 3), (std::vector<uint32_t>{23, 20}));

    wvk::ref<wvk::PrimitiveSetIndexedUIntScoped> strip = new wvk::PrimitiveSetIndexedUIntScoped(wvk::TRIANGLE_STRIP);
    // The scope holds 0, 1, 2, 3. Face 1 would be {1, 2, 3} in array order and comes out as {2, 1,
    // 3} because it is odd.
    strip->setIndices(makeArray<uint32_t>({9, 9, 0, 1, 2, 3, 9}).p(), 2, 4);
    EXPECT_EQ(faceOf(*strip, 1), (std::vector<uint32_t>{2, 1, 3}));
    // Positions count from the start of the array and not from the previous scope, so this selects
    // 1, 2, 3. The same corners are now face 0 and are no longer swapped.
    strip->setScope(3, 3);
    EXPECT_EQ(strip->faceCount(), 1u);
    EXPECT_EQ(faceOf(*strip, 0), (std::vector<uint32_t>{1, 2, 3}));

    // 65534 has the top bit of a 16-bit value set. It must widen as unsigned; sign extension would
    // turn it into a huge index.
    wvk::ref<wvk::PrimitiveSetIndexedUShort> fan =
        new wvk::PrimitiveSetIndexedUShort(wvk::TRIANGLE_FAN, makeArray<uint16_t>({65534, 7, 8, 9}).p());
    EXPECT_EQ(faceOf(*fan, 1), (std::vector<uint32_t>{65534, 8, 9}));

    // The target array is emptied first and grows when it has no room.
    wvk::Array<uint32_t> target(std::vector<uint32_t>{5, 5, 5, 5, 5});
    fan->getFaceIndices(0, &target);
    EXPECT_EQ(std::vector<uint32_t>(target.ptr(), target.ptr() + target.size()), (std::vector<uint32_t>{65534, 7, 8}));
    // Three indices fit into the room for five, so the storage is kept.
    EXPECT_EQ(target.capacity(), 5u);
    wvk::Array<uint32_t> single(std::vector<uint32_t>{5});
    fan->getFaceIndices(1, &single);
    EXPECT_EQ(single.size(), 3u);
}

TEST(PrimitiveSet, ReportsOddTriangleCountsUnknownTypesAndBadScopes) {
    AssertRecorder rec(0);
    wvk::ref<wvk::PrimitiveSetIndexedUInt> seven =
        new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLES, makeArray<uint32_t>({0, 1, 2, 3, 4, 5, 6}).p());
    // Seven indices make two whole triangles and the spare one is ignored. Both queries check the
    // count, hence the same report twice.
    EXPECT_EQ(seven->triangleCount(), 2u);
    EXPECT_EQ(seven->faceCount(), 2u);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"indexCount()%3 == 0", "indexCount()%3 == 0"}));

    // 99 matches no primitive type. The queries answer with -1, zero or nothing, and four of them
    // leave three reports. Only part of each text is compared, because the rest is not fixed here.
    wvk::ref<wvk::PrimitiveSetIndexedUInt> unknown =
        new wvk::PrimitiveSetIndexedUInt(static_cast<wvk::PrimitiveType>(99), makeArray<uint32_t>({0, 1, 2}).p());
    EXPECT_EQ(unknown->primitiveTypeOpenGL(), -1);
    EXPECT_EQ(unknown->faceCount(), 0u);
    EXPECT_EQ(unknown->triangleCount(), 0u);
    EXPECT_TRUE(faceOf(*unknown, 0).empty());
    const std::vector<std::string> reports = rec.take();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[0].find("Unhandled primitive type"), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("Unhandled primitive type"), std::string::npos) << reports[1];
    EXPECT_NE(reports[2].find("Not implemented"), std::string::npos) << reports[2];

    // A scope beyond the array is reported and never taken.
    wvk::ref<wvk::Array<uint32_t>> five = makeArray<uint32_t>({0, 1, 2, 3, 4});
    wvk::ref<wvk::PrimitiveSetIndexedUIntScoped> scoped = new wvk::PrimitiveSetIndexedUIntScoped(wvk::POINTS);
    // Position 5 is already past the five elements and 5 + 1 exceeds the size, so both checks fail
    // and the set stays without an array.
    scoped->setIndices(five.p(), 5, 1);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"firstElement < indices->size()",
                                                    "firstElement + elementCount <= indices->size()"}));
    EXPECT_EQ(scoped->indices(), nullptr);
    EXPECT_EQ(scoped->indexCount(), 0u);
    scoped->setIndices(five.p(), 1, 4);
    // The start is valid, but 2 + 4 = 6 goes beyond five elements. Only the second check reports,
    // and the earlier scope of 1 and 4 stays in force.
    scoped->setScope(2, 4);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"firstElement + elementCount <= m_indices->size()"}));
    EXPECT_EQ(scoped->firstElement(), 1u);
    EXPECT_EQ(scoped->elementCount(), 4u);
    // SIZE_MAX + 2 wraps round to 1, which a plain comparison with the size would accept. The
    // second report shows that the check is not misled by this.
    scoped->setScope(SIZE_MAX, 2); // a sum that would wrap
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"firstElement < m_indices->size()",
                                                    "firstElement + elementCount <= m_indices->size()"}));
    EXPECT_EQ(scoped->firstElement(), 1u);

    // Without an array the scope has to be empty. A nonzero one is reported, but the array is
    // still dropped and the scope becomes zero, unlike setScope, which keeps the old state.
    scoped->setIndices(nullptr, 1, 2);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"firstElement == 0", "elementCount == 0"}));
    EXPECT_EQ(scoped->indices(), nullptr);
    EXPECT_EQ(scoped->elementCount(), 0u);
    scoped->setScope(0, 3);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"elementCount == 0"}));
    EXPECT_EQ(scoped->elementCount(), 0u);
}

TEST(PrimitiveSet, IndexRangeOfUnscopedSets) {
    wvk::ref<wvk::PrimitiveSetIndexedUShort> shorts = new wvk::PrimitiveSetIndexedUShort(wvk::POINTS);
    // With no indices there is no range, and both ends read as the largest 32-bit value.
    EXPECT_EQ(shorts->minIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(shorts->maxIndex(), 0xFFFFFFFFu);
    // Given no range, the set finds it from the values themselves, here 3 to 9.
    shorts->setIndices(makeArray<uint16_t>({7, 3, 9}).p());
    EXPECT_EQ(shorts->minIndex(), 3u);
    EXPECT_EQ(shorts->maxIndex(), 9u);
    shorts->setIndices(new wvk::Array<uint16_t>);
    // An empty array must clear the earlier range; otherwise the old minimum of 3 would remain.
    EXPECT_EQ(shorts->minIndex(), 0xFFFFFFFFu);

    // 4000000000 does not fit a signed 32-bit integer, so the search has to compare unsigned
    // values.
    wvk::ref<wvk::PrimitiveSetIndexedUInt> ints =
        new wvk::PrimitiveSetIndexedUInt(wvk::LINES, makeArray<uint32_t>({70000, 5, 4000000000u, 12}).p());
    EXPECT_EQ(ints->minIndex(), 5u);
    EXPECT_EQ(ints->maxIndex(), 4000000000u);
    ints->setIndices(makeArray<uint32_t>({2, 3}).p(), 1, 8); // the caller's range is kept
    EXPECT_EQ(ints->minIndex(), 1u);
    EXPECT_EQ(ints->maxIndex(), 8u);
    ints->setIndices(nullptr);
    EXPECT_EQ(ints->indexCount(), 0u);
    EXPECT_EQ(ints->maxIndex(), 0xFFFFFFFFu);
}

TEST(PrimitiveSet, DrawsFromClientMemoryWithTheFormsCalls) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::ref<wvk::Array<uint32_t>> ints = makeArray<uint32_t>({4, 9, 6, 8, 5, 7});
    wvk::ref<wvk::Array<uint16_t>> shorts = makeArray<uint16_t>({4, 9, 6, 8, 5, 7});

    wvk::ref<wvk::PrimitiveSetIndexedUInt> a = new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLES, ints.p());
    a->render(ctx);
    // Mode 4 with the range 4 to 9, the smallest and largest index, and all six indices. Binding 0
    // first matters: with another element buffer bound, OpenGL would take the client pointer for
    // an offset.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glBindBuffer", ELEMENT_ARRAY, 0u),
                                                      Call("glDrawRangeElements", 4u, 4u, 9u, 6, UNSIGNED_INT,
                                                           static_cast<const void*>(ints->ptr())),
                                                      Call("glGetError")}));

    // The 16-bit set leaves the error check to its drawable.
    wvk::ref<wvk::PrimitiveSetIndexedUShort> b = new wvk::PrimitiveSetIndexedUShort(wvk::LINE_STRIP, shorts.p());
    b->render(ctx);
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glBindBuffer", ELEMENT_ARRAY, 0u),
                                                      Call("glDrawRangeElements", 3u, 4u, 9u, 6, UNSIGNED_SHORT,
                                                           static_cast<const void*>(shorts->ptr()))}));

    wvk::ref<wvk::PrimitiveSetIndexedUIntScoped> c = new wvk::PrimitiveSetIndexedUIntScoped(wvk::LINES);
    c->setIndices(ints.p(), 2, 4);
    c->render(ctx);
    // The scope shows in the pointer, moved on by two elements, and in the count of 4. No index
    // range is passed.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                                Call("glBindBuffer", ELEMENT_ARRAY, 0u),
                                Call("glDrawElements", 1u, 4, UNSIGNED_INT, static_cast<const void*>(ints->ptr() + 2)),
                                Call("glGetError")}));

    wvk::ref<wvk::PrimitiveSetIndexedUShortScoped> d = new wvk::PrimitiveSetIndexedUShortScoped(wvk::TRIANGLE_FAN);
    // 1 + 5 equals the array size of 6, the largest scope that can start at position 1.
    d->setIndices(shorts.p(), 1, 5);
    d->render(ctx);
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glBindBuffer", ELEMENT_ARRAY, 0u),
                                                      Call("glDrawElements", 6u, 5, UNSIGNED_SHORT,
                                                           static_cast<const void*>(shorts->ptr() + 1)),
                                                      Call("glGetError")}));
}

TEST(PrimitiveSet, EmptySetsMakeNoCallAtAll) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::ref<wvk::Array<uint32_t>> empty32 = new wvk::Array<uint32_t>;
    wvk::ref<wvk::Array<uint16_t>> empty16 = new wvk::Array<uint16_t>;
    wvk::ref<wvk::Array<uint32_t>> ints = makeArray<uint32_t>({1, 2});

    wvk::ref<wvk::PrimitiveSetIndexedUInt> noArray = new wvk::PrimitiveSetIndexedUInt(wvk::POINTS);
    wvk::ref<wvk::PrimitiveSetIndexedUInt> emptyArray = new wvk::PrimitiveSetIndexedUInt(wvk::POINTS, empty32.p());
    wvk::ref<wvk::PrimitiveSetIndexedUShort> emptyShorts = new wvk::PrimitiveSetIndexedUShort(wvk::POINTS, empty16.p());
    wvk::ref<wvk::PrimitiveSetIndexedUIntScoped> emptyScope = new wvk::PrimitiveSetIndexedUIntScoped(wvk::POINTS);
    emptyScope->setIndices(ints.p(), 1, 0);
    wvk::ref<wvk::PrimitiveSetIndexedUShortScoped> noScope = new wvk::PrimitiveSetIndexedUShortScoped(wvk::POINTS);
    // Different ways to have nothing to draw: no array at all, an array without elements, and a
    // scope of zero elements over a filled array.
    const std::vector<wvk::PrimitiveSet*> sets = {noArray.p(), emptyArray.p(), emptyShorts.p(), emptyScope.p(),
                                                  noScope.p()};
    for (wvk::PrimitiveSet* set : sets) {
        // An empty scope of a filled array still uploads that array; the others have nothing.
        if (set != emptyScope.p()) set->createUploadBufferObjectsGPU(ctx);
        set->render(ctx);
        EXPECT_TRUE(fake.calls().empty());
    }
    EXPECT_EQ(fake.group->resourceManager()->bufferObjectCount(), 0u);
    // This set now has a buffer, yet render still returns before binding it, because its scope
    // holds no indices.
    emptyScope->createUploadBufferObjectsGPU(ctx);
    fake.calls();
    emptyScope->render(ctx);
    EXPECT_TRUE(fake.calls().empty());
}

TEST(PrimitiveSet, UploadsTheWholeArrayAndKeepsTheBufferAcrossScopeChanges) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::ref<wvk::Array<uint16_t>> shorts = makeArray<uint16_t>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});

    wvk::ref<wvk::PrimitiveSetIndexedUShortScoped> set = new wvk::PrimitiveSetIndexedUShortScoped(wvk::POINTS);
    // Selects elements 10 to 14 of 16.
    set->setIndices(shorts.p(), 10, 5);
    EXPECT_EQ(set->indexCount(), 5u);
    EXPECT_EQ(set->index(0), 10u);
    set->createUploadBufferObjectsGPU(ctx);
    std::vector<std::string> calls = fake.calls();
    // The checks below read the first and last entry, so the test must stop here if the record is
    // too short.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::string("glGenBuffers(1, out)"));
    // 32 bytes are all 16 elements of two bytes each, taken from the start of the array. The scope
    // alone would be 10 bytes.
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        Call("glBufferData", ELEMENT_ARRAY, 32L, static_cast<const void*>(shorts->ptr()), 0x88E4u)),
              calls.end());
    EXPECT_EQ(calls.back(), Call("glGetError")); // the upload's own check

    // Already uploaded: nothing happens.
    set->createUploadBufferObjectsGPU(ctx);
    EXPECT_TRUE(fake.calls().empty());

    set->render(ctx);
    // The scope starts at element 10, which is byte 20 in a buffer of 16-bit indices.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glBindBuffer", ELEMENT_ARRAY, 1u),
                                                      Call("glDrawElements", 0u, 5, UNSIGNED_SHORT, offset(20)),
                                                      Call("glGetError")}));
    set->setScope(2, 3);
    set->render(ctx);
    // The same buffer with a new offset of 2 * 2 = 4 bytes. Because the whole array was uploaded,
    // a change of scope needs no further upload.
    EXPECT_EQ(fake.calls(),
              (std::vector<std::string>{Call("glBindBuffer", ELEMENT_ARRAY, 1u),
                                        Call("glDrawElements", 0u, 3, UNSIGNED_SHORT, offset(4)), Call("glGetError")}));

    // New indices drop the buffer: drawing reads client memory again.
    set->setIndices(shorts.p(), 0, 2);
    set->render(ctx);
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                                Call("glBindBuffer", ELEMENT_ARRAY, 0u),
                                Call("glDrawElements", 0u, 2, UNSIGNED_SHORT, static_cast<const void*>(shorts->ptr())),
                                Call("glGetError")}));

    // Release drops the reference only.
    wvk::ref<wvk::PrimitiveSetIndexedUInt> ints =
        new wvk::PrimitiveSetIndexedUInt(wvk::LINES, makeArray<uint32_t>({3, 4, 5, 6}).p());
    ints->createUploadBufferObjectsGPU(ctx);
    fake.calls();
    ints->render(ctx);
    // The second buffer made in this test, hence name 2. An unscoped set starts at offset 0 and
    // still passes its range, 3 to 6.
    EXPECT_EQ(fake.calls(),
              (std::vector<std::string>{Call("glBindBuffer", ELEMENT_ARRAY, 2u),
                                        Call("glDrawRangeElements", 1u, 3u, 6u, 4, UNSIGNED_INT, offset(0)),
                                        Call("glGetError")}));
    ints->releaseBufferObjectsGPU();
    // No glDeleteBuffers here: the manager still holds the buffer, and its name is left to a
    // cleanup of orphans.
    EXPECT_TRUE(fake.calls().empty());
    ints->render(ctx);
    EXPECT_EQ(fake.calls().front(), Call("glBindBuffer", ELEMENT_ARRAY, 0u));
}

TEST(PrimitiveSet, FailedUploadDrawsFromClientMemory) {
    RecordingGroup fake;
    fake.gl->generateNames = false;
    wvk::ref<wvk::Array<uint32_t>> ints = makeArray<uint32_t>({0, 1, 2});
    wvk::ref<wvk::PrimitiveSetIndexedUInt> set = new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLES, ints.p());
    set->createUploadBufferObjectsGPU(fake.context.p());
    // A failed buffer creation makes only the first call, so the glGetError comes from the set's
    // own upload code.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{std::string("glGenBuffers(1, out)"), Call("glGetError")}));
    set->render(fake.context.p());
    // The failed upload leaves the set without a buffer, and drawing goes on from client memory.
    EXPECT_EQ(fake.calls().front(), Call("glBindBuffer", ELEMENT_ARRAY, 0u));
}

TEST(PrimitiveSet, ScopedShortSetChecksForBufferObjectSupportFirst) {
    AssertRecorder rec(0);
    RecordingGroup fake;
    wvk::OpenGLCapabilities old;
    old.configureOpenGLSupport(1, 5, true);
    fake.group->forceCapabilities(old);
    wvk::ref<wvk::PrimitiveSetIndexedUShortScoped> set = new wvk::PrimitiveSetIndexedUShortScoped(wvk::POINTS);
    // The set has no indices, yet the assertion is raised, so the support check comes before the
    // test for an empty set.
    set->render(fake.context.p());
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"BufferObjectManaged::supportedOpenGL(oglContext)"}));
    EXPECT_TRUE(fake.calls().empty());

    wvk::ref<wvk::PrimitiveSetIndexedUIntScoped> other = new wvk::PrimitiveSetIndexedUIntScoped(wvk::POINTS);
    other->render(fake.context.p());
    // The 32-bit scoped set returns without a report on the same context, because it finds nothing
    // to draw.
    EXPECT_TRUE(rec.take().empty());
}

} // namespace
} // namespace primitive_set_test
