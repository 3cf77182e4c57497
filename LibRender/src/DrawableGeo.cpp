/*
 * Draws and picks geometry kept as one bundle of vertex arrays and a list of primitive sets that
 * index into it. Drawing sets up the bundle, lets the sets issue their draw calls and then takes
 * the set-up down; a context without buffer objects gets its vertices sent one by one instead.
 * Picking goes through one shared face walk, which numbers faces across the sets in list order, so
 * a reported face number can be passed to getFaceIndices. The bounding box is stored, not derived
 * on demand, so positions changed in place need a call to recomputeBoundingBox.
 */
#include "wvk/DrawableGeo.h"

#include "PrimitiveSetIndexReader.h"
#include "wvk/Assert.h"
#include "wvk/BufferObjectManaged.h"
#include "wvk/CodeLocation.h"
#include "wvk/HitDetail.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLError.h"
#include "wvk/OpenGLFunctions.h"

#include <cmath>

namespace wvk {

// The face number counts across all primitive sets of the drawable, as rayIntersect reports it.
HitDetailDrawableGeo::HitDetailDrawableGeo(uint32_t faceIndex) : m_faceIndex(faceIndex) {}

// The bundle exists from here until the destructor, so the methods use it without a null test. In
// the initial VERTEX_ARRAY mode createUploadBufferObjectsGPU does nothing.
DrawableGeo::DrawableGeo() : m_vertexBundle(new VertexBundle), m_renderMode(VERTEX_ARRAY) {}

DrawableGeo::~DrawableGeo() {
    // Must come first, as it goes through the bundle and the sets that are dropped below. The
    // qualified name shows that no override can run here: a derived part is already destroyed.
    DrawableGeo::releaseBufferObjectsGPU();
    for (ref<PrimitiveSet>& set : m_primitiveSets) set = nullptr;
    m_primitiveSets.clear();
    m_vertexBundle = nullptr;
}

void DrawableGeo::render(OpenGLContext* oglContext, ShaderProgram* shaderProgram, const MatrixState&,
                         const RenderHints*) {
    if (m_primitiveSets.empty() || m_vertexBundle->vertexCount() == 0) return;

    VertexBundleUsage usage;
    // The sets draw from the arrays made current here, so this must come before them. usage
    // carries the set-up on to finishUseBundle, which needs the same object.
    m_vertexBundle->useBundle(oglContext, &usage, shaderProgram);
    for (const ref<PrimitiveSet>& set : m_primitiveSets) set->render(oglContext);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    m_vertexBundle->finishUseBundle(oglContext, &usage);
}

// Chooses between two paths without shaders: array drawing when the context supports buffer
// objects, otherwise sending each vertex through glBegin and glEnd.
void DrawableGeo::renderNonShader(OpenGLContext* oglContext, const MatrixState&, const RenderHints*) {
    WVK_ASSERT_TEXT(oglContext->capabilities().supportsFixedFunction(),
                    "oglContext->capabilities()->supportsFixedFunction()");
    if (BufferObjectManaged::supportedOpenGL(oglContext)) {
        renderFixedFunction(oglContext);
    } else {
        renderImmediateMode(oglContext);
    }
}

void DrawableGeo::renderFixedFunction(OpenGLContext* oglContext) {
    WVK_ASSERT_TEXT(oglContext->capabilities().supportsFixedFunction(),
                    "oglContext->capabilities()->supportsFixedFunction()");
    WVK_ASSERT(BufferObjectManaged::supportedOpenGL(oglContext));
    if (m_primitiveSets.empty() || m_vertexBundle->vertexCount() == 0) return;

    VertexBundleUsage usage;
    m_vertexBundle->useBundleFixedFunction(oglContext, &usage);
    // Without fixed-function entry points no array was set up (reported there): nothing to draw from.
    if (!oglContext->functions()->fixedFunction()) return;
    for (const ref<PrimitiveSet>& set : m_primitiveSets) set->render(oglContext);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    m_vertexBundle->finishUseBundle(oglContext, &usage);
}

void DrawableGeo::renderImmediateMode(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    OpenGLFunctions_FF* glff = oglContext->functions()->fixedFunction();
    WVK_ASSERT(glff);
    if (!glff) return;

    const Array<Vec3f>* vertices = m_vertexBundle->vertexArray();
    const Array<Vec3f>* normals = m_vertexBundle->normalArray();
    const Array<Vec2f>* textureCoords = m_vertexBundle->textureCoordArray();
    const Array<Color3ub>* colors = m_vertexBundle->colorArray();
    // Without a vertex array the total is 0, so the range test in the loop skips every index and
    // the null pointer is never used.
    const size_t vertexTotal = vertices ? vertices->size() : 0;

    for (const ref<PrimitiveSet>& set : m_primitiveSets) {
        // Between glBegin and glEnd OpenGL accepts little more than vertex and attribute calls, so
        // state changes and error queries belong outside the pair.
        glff->glBegin(static_cast<GLenum>(set->primitiveTypeOpenGL()));
        const size_t n = set->indexCount();
        for (size_t i = 0; i < n; ++i) {
            const uint32_t k = set->index(i);
            // An index beyond the arrays is skipped rather than read.
            if (k >= vertexTotal) continue;
            // glVertex3fv emits the vertex with the attributes current at that moment.
            if (normals && k < normals->size()) glff->glNormal3fv((*normals)[k].ptr());
            // A vertex beyond the end of a shorter attribute array keeps the value that was last
            // current in OpenGL.
            if (colors && k < colors->size()) glff->glColor3ubv((*colors)[k].ptr());
            if (textureCoords && k < textureCoords->size()) glff->glTexCoord2fv((*textureCoords)[k].ptr());
            glff->glVertex3fv((*vertices)[k].ptr());
        }
        glff->glEnd();
    }
}

// Call it after setRenderMode(BUFFER_OBJECT): in another mode it returns at once, and a change of
// mode releases the buffers again.
void DrawableGeo::createUploadBufferObjectsGPU(OpenGLContext* oglContext) {
    if (m_renderMode != BUFFER_OBJECT) return;
    m_vertexBundle->createUploadBufferObjectsGPU(oglContext);
    for (const ref<PrimitiveSet>& set : m_primitiveSets) set->createUploadBufferObjectsGPU(oglContext);
}

void DrawableGeo::releaseBufferObjectsGPU() {
    m_vertexBundle->releaseBufferObjectsGPU();
    for (const ref<PrimitiveSet>& set : m_primitiveSets) set->releaseBufferObjectsGPU();
}

size_t DrawableGeo::vertexCount() const {
    return m_vertexBundle->vertexCount();
}

size_t DrawableGeo::triangleCount() const {
    size_t count = 0;
    for (const ref<PrimitiveSet>& prim : m_primitiveSets) {
        WVK_ASSERT_TEXT(prim.notNull(), "prim");
        if (prim.notNull()) count += prim->triangleCount();
    }
    return count;
}

// The total is one more than the highest face number that picking can report and getFaceIndices
// can resolve.
size_t DrawableGeo::faceCount() const {
    size_t count = 0;
    for (const ref<PrimitiveSet>& prim : m_primitiveSets) {
        WVK_ASSERT_TEXT(prim.notNull(), "prim");
        if (prim.notNull()) count += prim->faceCount();
    }
    return count;
}

// The face walk all picking shares: onHit(point, normal, face) for every face
// the ray hits, in list order. Faces that cannot be tested (neither 1, 2 nor 3
// corners, or an index beyond the positions) still take their number.
// directTriangles: TRIANGLES sets read their three indices without the face query.
template <typename OnHit>
void DrawableGeo::walkFaces(const Ray& ray, bool directTriangles, bool wantNormal, OnHit onHit) const {
    // The reference keeps the array alive for the whole walk, since p points into it.
    const ref<Array<Vec3f>> positions = m_vertexBundle->vertexArray();
    if (positions.isNull() || positions->size() == 0) return;
    const Vec3f* p = positions->ptr();
    const size_t positionCount = positions->size();

    uint32_t face = 0;
    uint32_t corners[3];
    for (const ref<PrimitiveSet>& primSet : m_primitiveSets) {
        WVK_ASSERT_TEXT(primSet.notNull(), "primSet");
        if (primSet.isNull()) continue;
        const size_t faceTotal = primSet->faceCount();
        Array<uint32_t> scratch;
        scratch.reserve(3);
        // A triangle list stores face f at positions 3f to 3f + 2, so its corners can be read
        // without a getFaceIndices call per face.
        const bool direct = directTriangles && primSet->primitiveType() == TRIANGLES;

        // The lambda is generic, so it is compiled for each reader type that withIndexReader hands
        // it.
        primitive_set_detail::withIndexReader(*primSet, [&](auto index) {
            // face advances in the loop header, so every continue below still uses up a number.
            // After a set of 10 faces, the next set starts at face 10.
            for (size_t f = 0; f < faceTotal; ++f, ++face) {
                // Stays zero for points and lines, which have no normal to report.
                Vec3d normal(Vec3d::ZERO);
                size_t cornerCount = 3;
                if (direct) {
                    corners[0] = index(3 * f);
                    corners[1] = index(3 * f + 1);
                    corners[2] = index(3 * f + 2);
                } else {
                    primSet->getFaceIndices(f, &scratch);
                    cornerCount = scratch.size();
                    // Copies three corners at most, so a larger face cannot overrun the array; the
                    // test below then skips it.
                    for (size_t k = 0; k < cornerCount && k < 3; ++k) corners[k] = scratch[k];
                }
                if (cornerCount < 1 || cornerCount > 3) continue;
                bool inRange = true;
                // All corners are checked before a position is read, as an index may point beyond
                // the array.
                for (size_t k = 0; k < cornerCount; ++k) inRange = inRange && corners[k] < positionCount;
                if (!inRange) continue;

                Vec3d hit;
                bool isHit = false;
                if (cornerCount == 3) {
                    isHit = ray.triangleIntersect(Vec3d(p[corners[0]]), Vec3d(p[corners[1]]), Vec3d(p[corners[2]]),
                                                  &hit, wantNormal ? &normal : nullptr);
                } else if (cornerCount == 1) {
                    isHit = ray.pointIntersect(Vec3d(p[corners[0]]), &hit);
                } else {
                    isHit = ray.lineIntersect(Vec3d(p[corners[0]]), Vec3d(p[corners[1]]), &hit);
                }
                if (isHit) onHit(hit, normal, face);
            }
        });
    }
}

// Keeps the nearest hit. Each output may be null, and on a miss none of them is written.
bool DrawableGeo::rayIntersect(const Ray& ray, Vec3d* intersectionPoint, Vec3d* normal, uint32_t* faceHit) const {
    bool anyHit = false;
    double best = 1e300;
    walkFaces(ray, true, normal != nullptr, [&](const Vec3d& hit, const Vec3d& hitNormal, uint32_t face) {
        anyHit = true;
        // Squared distances order the hits just as distances do, without a root for each hit.
        const double distanceSquared = (hit - ray.origin()).lengthSquared();
        // Strictly nearer: of equally near faces the first in walk order stays.
        if (distanceSquared < best) {
            if (intersectionPoint) *intersectionPoint = hit;
            if (normal) *normal = hitNormal;
            if (faceHit) *faceHit = face;
            best = distanceSquared;
        }
    });
    return anyHit;
}

// hitDetail is replaced only on a hit, so after a miss it still holds whatever the caller had in
// it.
bool DrawableGeo::rayIntersectWithDetail(const Ray& ray, Vec3d* intersectionPoint, ref<HitDetail>* hitDetail) const {
    Vec3d normal;
    uint32_t face = 0;
    const bool hit = rayIntersect(ray, intersectionPoint, &normal, &face);
    if (hit && hitDetail) *hitDetail = new HitDetailDrawableGeo(face);
    return hit;
}

// Empties both outputs first, so a miss leaves them empty. Hits come in walk order, not sorted by
// distance, and entry k of both arrays belongs to the same hit.
bool DrawableGeo::rayIntersectAll(const Ray& ray, Array<Vec3d>* intersectionPoints, Array<uint32_t>* facesHit) const {
    if (intersectionPoints) intersectionPoints->setSizeZero();
    if (facesHit) facesHit->setSizeZero();

    std::vector<Vec3d> points;
    std::vector<uint32_t> faces;
    walkFaces(ray, false, false, [&](const Vec3d& hit, const Vec3d&, uint32_t face) {
        points.push_back(hit);
        faces.push_back(face);
    });
    if (points.empty()) return false;
    if (intersectionPoints) intersectionPoints->assign(points);
    if (facesHit) facesHit->assign(faces);
    return true;
}

// Adds to the lists without clearing them, so hits from several drawables can be gathered in one
// go. Lists that start with equal lengths stay in step: entry k of each belongs to the same hit.
bool DrawableGeo::appendRayIntersections(const Ray& ray, std::vector<Vec3d>* intersectionPoints,
                                         std::vector<Vec3d>* normals, std::vector<uint32_t>* faceIndices,
                                         std::vector<double>* distances) const {
    bool anyHit = false;
    walkFaces(ray, true, normals != nullptr, [&](const Vec3d& hit, const Vec3d& normal, uint32_t face) {
        anyHit = true;
        if (intersectionPoints) intersectionPoints->push_back(hit);
        if (normals) normals->push_back(normal);
        if (faceIndices) faceIndices->push_back(face);
        // A true distance rather than its square, as the caller receives this value.
        if (distances) distances->push_back(std::sqrt((hit - ray.origin()).lengthSquared()));
    });
    return anyHit;
}

void DrawableGeo::setVertexArray(Array<Vec3f>* vertexArray) {
    m_vertexBundle->setVertexArray(vertexArray);
    recomputeBoundingBox();
}

// Stores the given box without checking it, which saves a pass over the positions. The box must
// enclose them.
void DrawableGeo::setVertexArray(Array<Vec3f>* vertexArray, const BoundingBox& boundingBox) {
    m_vertexBundle->setVertexArray(vertexArray);
    m_boundingBox = boundingBox;
}

void DrawableGeo::setNormalArray(Array<Vec3f>* normals) {
    m_vertexBundle->setNormalArray(normals);
}

void DrawableGeo::setTextureCoordArray(Array<Vec2f>* textureCoords) {
    m_vertexBundle->setTextureCoordArray(textureCoords);
}

void DrawableGeo::setColorArray(Array<Color3ub>* colors) {
    m_vertexBundle->setColorArray(colors);
}

void DrawableGeo::setVertexAttribute(VertexAttribute* vertexAttribute) {
    m_vertexBundle->setGenericAttribute(vertexAttribute);
}

// Setting the current mode again keeps existing buffers. After a real change they are released,
// and createUploadBufferObjectsGPU must run again to fill new ones.
void DrawableGeo::setRenderMode(RenderMode renderMode) {
    if (renderMode == m_renderMode) return;
    m_renderMode = renderMode;
    releaseBufferObjectsGPU();
}

const PrimitiveSet* DrawableGeo::primitiveSet(size_t index) const {
    WVK_ASSERT(index < primitiveSetCount());
    return index < primitiveSetCount() ? m_primitiveSets[index].p() : nullptr;
}

PrimitiveSet* DrawableGeo::primitiveSet(size_t index) {
    WVK_ASSERT(index < primitiveSetCount());
    return index < primitiveSetCount() ? m_primitiveSets[index].p() : nullptr;
}

// Shares the set rather than copying it: a set added to two drawables is the same object in both.
void DrawableGeo::addPrimitiveSet(PrimitiveSet* primitiveSet) {
    WVK_ASSERT(primitiveSet);
    if (!primitiveSet) return;
    m_primitiveSets.push_back(ref<PrimitiveSet>(primitiveSet));
}

void DrawableGeo::removeAllPrimitiveSets() {
    m_primitiveSets.clear();
}

// Takes a number counted across all sets and hands the rest to the set that holds the face. The
// output is emptied first, so a number beyond the last face gives an empty array.
void DrawableGeo::getFaceIndices(size_t faceIndex, Array<uint32_t>* indices) const {
    WVK_ASSERT(indices);
    if (!indices) return;
    indices->setSizeZero();

    size_t start = 0;
    for (const ref<PrimitiveSet>& set : m_primitiveSets) {
        const size_t count = set->faceCount();
        // The first test keeps the unsigned subtraction from wrapping. With sets of 10 and 5
        // faces, face 12 is face 2 of the second set.
        if (faceIndex >= start && faceIndex - start < count) {
            set->getFaceIndices(faceIndex - start, indices);
            return;
        }
        start += count;
    }
}

void DrawableGeo::recomputeBoundingBox() {
    // Reset before the early returns, so a drawable without vertices ends up with an empty box and
    // not its former one.
    m_boundingBox.reset();
    if (m_vertexBundle->vertexCount() == 0) return;
    ref<Array<Vec3f>> vertexArr = m_vertexBundle->vertexArray();
    WVK_ASSERT(vertexArr.notNull());
    if (vertexArr.isNull()) return;
    m_boundingBox.add(*vertexArr);
}

ref<DrawableGeo> DrawableGeo::shallowCopy() const {
    ref<DrawableGeo> copy = new DrawableGeo;
    copy->m_vertexBundle = m_vertexBundle->shallowCopy();
    // Copies the list but not the sets. Adding or removing a set later affects one drawable only,
    // while a change inside a set shows in both.
    copy->m_primitiveSets = m_primitiveSets;
    copy->m_boundingBox = m_boundingBox;
    copy->m_renderMode = m_renderMode;
    return copy;
}

} // namespace wvk
