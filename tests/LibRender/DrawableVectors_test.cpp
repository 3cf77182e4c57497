/*
 * Checks the two vector glyph drawables without a GPU: a scripted function table records each
 * OpenGL call as text, and the tests compare that log with the sequence a draw should issue. The
 * matrix tests call vectorMatrix directly and compare its 16 floats, while the drawing tests trace
 * how glyph, vectors and colours become uniforms and draw calls, from client memory, from buffers
 * and through fixed function. Failed library checks are collected as condition texts, so misuse is
 * tested by its report and by the calls that do not follow. Both the call log and the reports are
 * emptied when read, which makes the order of reads part of each test.
 */
#include "AssertRecorder.h"
#include "ScriptedShaderFunctions.h"

#include "wvk/DrawableGeo.h"
#include "wvk/DrawableVectors.h"
#include "wvk/DrawableVectorsSimple.h"
#include "wvk/HitDetail.h"
#include "wvk/MatrixState.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/PrimitiveSetIndexedUShort.h"
#include "wvk/Ray.h"
#include "wvk/Shader.h"
#include "wvk/ShaderProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace drawable_vectors_test {
namespace {

// The log holds numbers as text, so the expected calls are built from the numeric values of the
// OpenGL constants.
const GLenum ARRAY_BUFFER = 0x8892;
const GLenum ELEMENT_ARRAY = 0x8893;
const GLenum UNSIGNED_SHORT = 0x1403;
const GLenum FLOAT = 0x1406;
const GLenum TRIANGLES_MODE = 4;
const GLboolean NO = 0;
// Different, non-zero locations make swapped or defaulted uniform locations visible in the log.
const GLint MATRIX_LOCATION = 4;
const GLint COLOR_LOCATION = 7;

// Lets a test write array contents in braces. The returned ref owns the array, and a temporary one
// lives to the end of the full statement, so passing its p() as an argument is valid during the
// call.
template <typename T>
wvk::ref<wvk::Array<T>> array(const std::vector<T>& values) {
    return new wvk::Array<T>(values);
}

// A scale source whose factor the tests change between draws.
struct Provider : wvk::VectorPositionScaleProvider {
    float factor = 1.0f;
    // Hands out a reference to the field, so a later change of factor is seen by the next read
    // without setting the provider again.
    const float& positionScaleFactor() const override { return factor; }
};

// Flattens the matrix in storage order, so that whole matrices compare with a single equality and
// print their values on failure.
std::vector<float> floats(const wvk::Mat4f& m) {
    return std::vector<float>(m.ptr(), m.ptr() + 16);
}

// Column-major: the three columns of L R, then the translation.
std::vector<float> columns(const wvk::Vec3f& c0, const wvk::Vec3f& c1, const wvk::Vec3f& c2, const wvk::Vec3f& p) {
    // The translation lands at elements 12 to 14, where the tests below read it back.
    return {c0.x(), c0.y(), c0.z(), 0, c1.x(), c1.y(), c1.z(), 0, c2.x(), c2.y(), c2.z(), 0, p.x(), p.y(), p.z(), 1};
}

// Templated on the drawable so that both classes can be held to the same expected matrices. No
// glyph is set, because the matrix depends on the position and the vector alone.
template <typename D>
std::vector<float> matrixOf(const wvk::Vec3f& p, const wvk::Vec3f& v) {
    wvk::ref<D> d = new D;
    d->setVectors(array<wvk::Vec3f>({p}).p(), array<wvk::Vec3f>({v}).p());
    wvk::Mat4f m;
    d->vectorMatrix(0, &m);
    return floats(m);
}

// A glyph of one triangle in the glyph's YZ plane, tip at (0, 0, 1): along
// +X it lies flat in the world XY plane.
wvk::ref<wvk::Array<wvk::Vec3f>> flatGlyphVertices() {
    // With a vector (1, 0, 0) at the origin the tip goes to (1, 0, 0) and the base corners stay at
    // y = -0.5 and 0.5.
    return array<wvk::Vec3f>({wvk::Vec3f(0, -0.5f, 0), wvk::Vec3f(0, 0.5f, 0), wvk::Vec3f(0, 0, 1)});
}

// The recording table that also keeps every matrix and colour handed to uniforms.
struct CapturingFunctions : ScriptedShaderFunctions {
    // Values accumulate over draws in call order. A test that checks a second draw has to clear
    // both lists first.
    std::vector<std::vector<float>> matrices;
    std::vector<std::vector<float>> colors;
    void glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) override {
        ScriptedShaderFunctions::glUniformMatrix4fv(location, count, transpose, value);
        // Copied during the call, because the pointer may refer to a matrix that is gone once the
        // draw has moved on.
        matrices.push_back(std::vector<float>(value, value + 16));
    }
    void glUniform3fv(GLint location, GLsizei count, const GLfloat* value) override {
        RecordingFunctions::glUniform3fv(location, count, value);
        colors.push_back(std::vector<float>(value, value + 3));
    }
};

// A linked program with the two glyph uniforms, made current, on the capturing table.
struct ShaderFixture {
    // The function table has to be in the group before the group is initialised with the context,
    // and the uniforms have to be scripted before linking. The fixture keeps a plain pointer to
    // the table and does not delete it.
    ShaderFixture() : group(new wvk::OpenGLContextGroup), gl(new CapturingFunctions) {
        group->setOpenGLFunctions(gl);
        context = new TestContext(group.p());
        group->initializeContextGroup(context.p());
        gl->activeUniforms = {{"u_transformationMatrix", MATRIX_LOCATION, 1, 0x8B5C},
                              {"u_color", COLOR_LOCATION, 1, 0x8B51}};
        program = new wvk::ShaderProgram("vectors");
        program->addShader(new wvk::Shader(wvk::Shader::VERTEX_SHADER, "v", "void main() {}"));
        program->addShader(new wvk::Shader(wvk::Shader::FRAGMENT_SHADER, "f", "void main() {}"));
        EXPECT_TRUE(program->linkProgram(context.p()));
        // Scripts the answer to the query for the current program, so the drawables find this
        // program in use. A test sets it to 0 to provoke the opposite.
        gl->currentProgram = static_cast<GLint>(program->programOglId());
        // Discards the calls made by setup and linking, so a test's log starts with its own first
        // call.
        gl->log.take();
    }
    // OpenGL objects are deleted while the context is still usable, and the context is announced
    // as shutting down last. The program object still lists its shaders after its OpenGL program
    // is deleted.
    ~ShaderFixture() {
        program->deleteProgram(context.p());
        for (size_t i = 0; i < program->shaderCount(); ++i) program->shader(i)->deleteShader(context.p());
        group->contextAboutToBeShutdown(context.p());
    }
    // Returns the log and empties it. Tests also call it without using the result, to drop calls
    // they are not interested in.
    std::vector<std::string> calls() { return gl->log.take(); }
    wvk::OpenGLContext* ctx() { return context.p(); }

    // Members are destroyed in reverse order: the program first, then the context, then the group.
    wvk::ref<wvk::OpenGLContextGroup> group;
    CapturingFunctions* gl;
    wvk::ref<TestContext> context;
    wvk::ref<wvk::ShaderProgram> program;
    const wvk::MatrixState matrices{wvk::Vec2i(0, 0), wvk::Vec2ui(1, 1), wvk::Mat4d(), wvk::Mat4d()};
};

// The check that the program is in use. It is the first call of a shader draw and appears even
// when the draw then stops for lack of vectors or a glyph.
const std::string USED_QUERY = "glGetIntegerv(35725, out)";

// Uniform values are passed by pointer: the log keeps "*" in their place
// (the values are captured apart).
std::vector<std::string> masked(const std::vector<std::string>& calls, bool matrices = true) {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
        // 13 and 19 are the lengths of the two prefixes including the parenthesis. With matrices
        // false the matrix pointers are kept, for the drawable whose matrices come from a cache
        // with a known address.
        if (c.compare(0, 13, "glUniform3fv(") == 0 || (matrices && c.compare(0, 19, "glUniformMatrix4fv(") == 0)) {
            // The pointer is the last argument, so everything up to the last comma is kept: a call
            // logged with location 7, count 1 and an address becomes "glUniform3fv(7, 1, *)".
            out.push_back(c.substr(0, c.rfind(", ") + 2) + "*)");
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The matrix scales the glyph by the vector's length, turns +Z onto the vector and moves the
// origin to the position. Special directions are compared exactly, general ones by the properties
// such a matrix must have.
TEST(VectorGlyphMatrix, PlacesTheUnitGlyphAlongEachVector) {
    using wvk::Vec3f;
    const Vec3f p(1, 2, 3);
    struct Case {
        const char* name;
        Vec3f vector;
        std::vector<float> expected;
    };
    // The half turn about Y negates the X and Z columns: length 3 along -Z gives (-3, 0, 0), (0,
    // 3, 0), (0, 0, -3). An x of 1e-11 is small enough to be treated as exactly -Z, so it
    // disappears from the third column.
    const Case cases[] = {
        {"along +Z: identity", Vec3f(0, 0, 2), columns(Vec3f(2, 0, 0), Vec3f(0, 2, 0), Vec3f(0, 0, 2), p)},
        {"along -Z: half turn about Y", Vec3f(0, 0, -3), columns(Vec3f(-3, 0, 0), Vec3f(0, 3, 0), Vec3f(0, 0, -3), p)},
        {"nearly -Z on the raw components", Vec3f(1e-11f, 0, -1),
         columns(Vec3f(-1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, -1), p)},
        // (0, 0, 1) lands at (3, 2, 3).
        {"along +X", Vec3f(2, 0, 0), columns(Vec3f(0, 0, -2), Vec3f(0, 2, 0), Vec3f(2, 0, 0), p)},
        {"zero length: no size, at its position", Vec3f(0, 0, 0),
         columns(Vec3f(0, 0, 0), Vec3f(0, 0, 0), Vec3f(0, 0, 0), p)},
        // |Z + d| underflows: without the half turn the matrix would be NaN and infinity.
        {"-Z to float precision", Vec3f(2e-10f, 0, -1e10f),
         columns(Vec3f(-1e10f, 0, 0), Vec3f(0, 1e10f, 0), Vec3f(0, 0, -1e10f), p)},
    };
    for (const Case& c : cases) {
        // Exact float equality, in which 0 and -0 count as equal, so the sign of a zero left by
        // the rotation does not matter.
        EXPECT_EQ(matrixOf<wvk::DrawableVectors>(p, c.vector), c.expected) << c.name;
        EXPECT_EQ(matrixOf<wvk::DrawableVectorsSimple>(p, c.vector), c.expected) << c.name;
    }

    // General vectors: the columns are orthogonal, each as long as the
    // vector, and the third is the vector itself (the glyph tip lands at p + v).
    for (const Vec3f& v : {Vec3f(0, 3, 4), Vec3f(1, -2, 0.5f), Vec3f(-4, 0.25f, -7), Vec3f(0.5f, 0.5f, -1)}) {
        const std::vector<float> m = matrixOf<wvk::DrawableVectors>(p, v);
        EXPECT_EQ(matrixOf<wvk::DrawableVectorsSimple>(p, v), m);
        const Vec3f c0(m[0], m[1], m[2]), c1(m[4], m[5], m[6]), c2(m[8], m[9], m[10]);
        const float length = v.length();
        // The error grows with the size of the columns. For (0, 3, 4) the length is 5 and the
        // tolerance 5e-5.
        const float tolerance = 1e-5f * length;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c2[k], v[k], tolerance) << k;
        EXPECT_NEAR(c0.length(), length, tolerance);
        EXPECT_NEAR(c1.length(), length, tolerance);
        // The operator * is the dot product here. It multiplies two columns of the vector's
        // length, so its error scales with the length squared.
        EXPECT_NEAR(c0 * c1, 0.0f, tolerance * length);
        EXPECT_NEAR(c0 * c2, 0.0f, tolerance * length);
        // The triple product is the determinant of the upper 3x3 part. A mirrored glyph would pass
        // the checks on length and angle but make this negative.
        EXPECT_GT((c0 ^ c1) * c2, 0.0f) << "a rotation, not a reflection";
        EXPECT_EQ(Vec3f(m[12], m[13], m[14]), p);
    }
    // (1e-3, 0, -1) is turned by the quaternion, not by the half turn (near
    // -Z the single-precision quaternion loses digits, not the direction).
    const std::vector<float> nearlyDown = matrixOf<wvk::DrawableVectors>(p, Vec3f(1e-3f, 0, -1));
    EXPECT_NEAR(nearlyDown[8], 1e-3f, 1e-4f);
    EXPECT_NEAR(nearlyDown[10], -1.0f, 1e-6f);
    // Turning +Z almost onto -Z within the XZ plane carries the X axis almost onto -X.
    EXPECT_NEAR(nearlyDown[0], -1.0f, 1e-6f);
}

// With an anchor and a factor the glyph is placed at anchor + factor * (position - anchor). Its
// direction and size are not part of this test.
TEST(VectorGlyphMatrix, PositionScalingMovesGlyphsFromTheirAnchors) {
    using wvk::Vec3f;
    wvk::ref<Provider> provider = new Provider;
    wvk::ref<wvk::Array<Vec3f>> anchors = array<Vec3f>({Vec3f(1, 1, 1), Vec3f(-1, 0, 2)});
    wvk::ref<wvk::DrawableVectors> d = new wvk::DrawableVectors;
    // Three vectors but two anchors, so the third tests an index past the end of the anchor array.
    d->setVectors(array<Vec3f>({Vec3f(3, 1, 1), Vec3f(0, 0, 0), Vec3f(5, 5, 5)}).p(),
                  array<Vec3f>({Vec3f(0, 0, 1), Vec3f(0, 0, 1), Vec3f(0, 0, 1)}).p());
    // Asks for a fresh matrix at each call, which is why a changed factor shows at once for this
    // class.
    auto translation = [&](size_t i) {
        wvk::Mat4f m;
        d->vectorMatrix(i, &m);
        return m.translation();
    };

    // Both are needed.
    d->setPositionScaling(anchors.p(), nullptr);
    EXPECT_EQ(translation(0), Vec3f(3, 1, 1));
    d->setPositionScaling(nullptr, provider.p());
    EXPECT_EQ(translation(0), Vec3f(3, 1, 1));

    d->setPositionScaling(anchors.p(), provider.p());
    provider->factor = 0.0f;
    EXPECT_EQ(translation(0), Vec3f(1, 1, 1)) << "factor 0: every glyph starts at its anchor";
    EXPECT_EQ(translation(1), Vec3f(-1, 0, 2));
    provider->factor = 2.0f; // read at every matrix
    // 1 + 2 * (3 - 1) = 5 in x; y and z equal the anchor's and stay 1.
    EXPECT_EQ(translation(0), Vec3f(5, 1, 1));
    // From anchor (-1, 0, 2) to position (0, 0, 0) the offset is (1, 0, -2). Doubled and added to
    // the anchor it gives (1, 0, -2).
    EXPECT_EQ(translation(1), Vec3f(1, 0, -2));
    EXPECT_EQ(translation(2), Vec3f(5, 5, 5)) << "no anchor: the position stays";

    // An object that provides no factor scales nothing.
    d->setPositionScaling(anchors.p(), new wvk::Array<float>);
    EXPECT_EQ(translation(0), Vec3f(3, 1, 1));
}

// Follows one drawable from empty through valid vectors to invalid ones. The recorder is read
// after each step, because unread reports would be mixed with those of the next one.
TEST(DrawableVectors, SettersCountsAndBounds) {
    AssertRecorder rec(0);
    wvk::ref<wvk::DrawableVectors> d = new wvk::DrawableVectors("m", "c");
    EXPECT_EQ(d->singleColor(), wvk::Color3f(1, 1, 1));
    EXPECT_FALSE(d->isRayIntersectionEnabled());
    EXPECT_EQ(d->glyphType(), 0u);
    d->setGlyphType(2);
    EXPECT_EQ(d->glyphType(), 2u);

    // Without vectors or glyph everything counts 0, also with only the glyph.
    EXPECT_EQ(d->vectorCount(), 0u);
    EXPECT_EQ(d->vertexCount(), 0u);
    d->setGlyph(array<uint16_t>({0, 1, 2}).p(), flatGlyphVertices().p());
    EXPECT_EQ(d->vectorCount(), 0u);
    EXPECT_EQ(d->faceCount(), 0u);
    EXPECT_TRUE(rec.take().empty());

    wvk::ref<wvk::Array<wvk::Vec3f>> positions = array<wvk::Vec3f>({wvk::Vec3f(-5, 0, 0), wvk::Vec3f(5, 9, 1)});
    d->setVectors(positions.p(), array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0), wvk::Vec3f(0, 1, 0)}).p());
    EXPECT_EQ(d->vertexArray(), positions.p());
    EXPECT_EQ(d->vectorCount(), 2u);
    // Counts are the glyph's times the vectors: 2 vectors of 3 vertices make 6 vertices, and of 1
    // triangle make 2.
    EXPECT_EQ(d->vertexCount(), 6u);
    EXPECT_EQ(d->triangleCount(), 2u);
    EXPECT_EQ(d->faceCount(), 2u);
    EXPECT_EQ(d->boundingBox().minimum(), wvk::Vec3d(-5, 0, 0));
    // The box is built from the positions, not from the glyphs: the second vector points up from y
    // = 9 with length 1, yet the maximum stays at 9.
    EXPECT_EQ(d->boundingBox().maximum(), wvk::Vec3d(5, 9, 1));

    // A second, smaller set of positions: the box keeps the first.
    d->setVectors(array<wvk::Vec3f>({wvk::Vec3f(0, 0, 0)}).p(), array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0)}).p());
    EXPECT_EQ(d->vectorCount(), 1u);
    EXPECT_EQ(d->boundingBox().minimum(), wvk::Vec3d(-5, 0, 0));
    EXPECT_EQ(d->boundingBox().maximum(), wvk::Vec3d(5, 9, 1));
    EXPECT_TRUE(rec.take().empty());

    // Misuse is reported; counts never read past the shorter array.
    d->setVectors(nullptr, nullptr);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"vertexArray && vectorArray"});
    EXPECT_EQ(d->vectorCount(), 0u);
    // Arrays that exist but are empty get their own report. Their sizes agree, so the size
    // comparison stays silent.
    d->setVectors(new wvk::Array<wvk::Vec3f>, new wvk::Array<wvk::Vec3f>);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"vertexArray->size() && vectorArray->size()"});
    d->setVectors(positions.p(), array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0)}).p());
    EXPECT_EQ(rec.take(), std::vector<std::string>{"vertexArray->size() == vectorArray->size()"});
    // Two positions and one vector count as one. Asking for the count also reports the mismatch,
    // which the next line has to consume.
    EXPECT_EQ(d->vectorCount(), 1u);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"m_vertexArray->size() == m_vectorArray->size()"});
    // Starts as zero so that an untouched matrix can be told from an identity or a computed one.
    // Index 1 is out of range because the shorter array has one entry.
    wvk::Mat4f m(wvk::Mat4f::ZERO);
    d->vectorMatrix(1, &m);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"index < vectorCount()"});
    EXPECT_EQ(m, wvk::Mat4f::ZERO);
}

// Draws the same two vectors first from client memory, then from buffers, and follows the buffers
// through replacement of the glyph and release.
TEST(DrawableVectors, ShaderPathDrawsOneGlyphPerVectorFromClientMemoryOrBuffers) {
    AssertRecorder rec(0);
    ShaderFixture f;
    // Vertex 0 is deliberately unused, so the smallest index is 1 and the draw range must be 1 to
    // 3 instead of starting at 0.
    wvk::ref<wvk::Array<uint16_t>> indices = array<uint16_t>({2, 1, 3});
    wvk::ref<wvk::Array<wvk::Vec3f>> glyphVertices =
        array<wvk::Vec3f>({wvk::Vec3f(9, 9, 9), wvk::Vec3f(0, -0.5f, 0), wvk::Vec3f(0, 0.5f, 0), wvk::Vec3f(0, 0, 1)});
    wvk::ref<wvk::DrawableVectors> d = new wvk::DrawableVectors("u_transformationMatrix", "u_color");
    d->setGlyph(indices.p(), glyphVertices.p());
    const wvk::Array<wvk::Vec3f>* normals = d->glyph()->normalArray();
    ASSERT_NE(normals, nullptr);
    ASSERT_EQ(normals->size(), 4u);
    // The order 2, 1, 3 runs from (0, 0.5, 0) to (0, -0.5, 0) to the tip. The cross product of its
    // edges points along -X; the order 1, 2, 3 would give +X.
    EXPECT_EQ((*normals)[1], wvk::Vec3f(-1, 0, 0)) << "per-vertex normals of the glyph's triangle";
    // Setting the glyph switches it to buffer mode, but until an upload it is still drawn from
    // client pointers, as the first draw below shows.
    EXPECT_EQ(d->glyph()->renderMode(), wvk::DrawableGeo::BUFFER_OBJECT);

    d->setVectors(array<wvk::Vec3f>({wvk::Vec3f(1, 2, 3), wvk::Vec3f(0, 0, 0)}).p(),
                  array<wvk::Vec3f>({wvk::Vec3f(2, 0, 0), wvk::Vec3f(0, 0, -3)}).p());
    d->setSingleColor(wvk::Color3f(0.25f, 0.5f, 0.75f));

    // Vertex, normal and index arrays are bound once for all glyphs, after which each glyph costs
    // a matrix and a draw. Client memory is expressed by buffer 0 with real addresses, uploaded
    // data by buffer names with offset 0.
    auto expectedCalls = [&](const void* vertexPointer, const void* normalPointer, const void* indexPointer,
                             GLuint vertexBuffer, GLuint normalBuffer, GLuint indexBuffer, bool perVectorColors) {
        std::vector<std::string> expected = {USED_QUERY,
                                             Call("glBindBuffer", ARRAY_BUFFER, vertexBuffer),
                                             Call("glVertexAttribPointer", 0u, 3, FLOAT, NO, 0, vertexPointer),
                                             Call("glEnableVertexAttribArray", 0u),
                                             Call("glBindBuffer", ARRAY_BUFFER, normalBuffer),
                                             Call("glVertexAttribPointer", 2u, 3, FLOAT, NO, 0, normalPointer),
                                             Call("glEnableVertexAttribArray", 2u),
                                             Call("glBindBuffer", ELEMENT_ARRAY, indexBuffer)};
        // The single colour is set once before the loop. With a colour per vector the uniform
        // follows each matrix instead, as a colour left from the previous glyph would be wrong.
        if (!perVectorColors) expected.push_back("glUniform3fv(7, 1, *)");
        for (int i = 0; i < 2; ++i) {
            expected.push_back("glUniformMatrix4fv(4, 1, 0, *)");
            if (perVectorColors) expected.push_back("glUniform3fv(7, 1, *)");
            // Smallest index 1, largest index 3, then the count of 3 indices.
            expected.push_back(Call("glDrawRangeElements", TRIANGLES_MODE, 1u, 3u, 3, UNSIGNED_SHORT, indexPointer));
        }
        // The attribute arrays are switched off again after the last glyph, so they do not leak
        // into the next drawable.
        expected.push_back(Call("glDisableVertexAttribArray", 0u));
        expected.push_back(Call("glDisableVertexAttribArray", 2u));
        expected.push_back(Call("glGetError"));
        return expected;
    };
    // Computes the expected matrices through vectorMatrix, so the draw is checked against the
    // method tested above and not against a second set of numbers.
    auto matricesOf = [&](const wvk::DrawableVectors& drawable) {
        std::vector<std::vector<float>> all;
        for (size_t i = 0; i < drawable.vectorCount(); ++i) {
            wvk::Mat4f m;
            drawable.vectorMatrix(i, &m);
            all.push_back(floats(m));
        }
        return all;
    };

    // Client memory, the single colour set once.
    d->render(f.ctx(), f.program.p(), f.matrices, nullptr);
    // Compares real addresses: the arrays given to the drawable are the ones handed to OpenGL,
    // without a copy.
    EXPECT_EQ(masked(f.calls()), expectedCalls(glyphVertices->ptr(), normals->ptr(), indices->ptr(), 0, 0, 0, false));
    EXPECT_EQ(f.gl->matrices, matricesOf(*d));
    EXPECT_EQ(f.gl->colors, (std::vector<std::vector<float>>{{0.25f, 0.5f, 0.75f}}));

    // Uploaded: the three buffers (names after the program's) bound at
    // offset 0; one colour per vector.
    d->createUploadBufferObjectsGPU(f.ctx());
    EXPECT_EQ(f.group->resourceManager()->bufferObjectCount(), 3u);
    // Drops the upload's own calls, since the next comparison covers the draw alone.
    f.calls();
    d->setVectorColors(array<wvk::Color3f>({wvk::Color3f(1, 0, 0), wvk::Color3f(0, 1, 0)}).p());
    // Without clearing, the values of the first draw would stand in front of those of the second.
    f.gl->matrices.clear();
    f.gl->colors.clear();
    d->render(f.ctx(), f.program.p(), f.matrices, nullptr);
    // Null pointers are byte offsets here, because a buffer is bound. The names 4, 5 and 6 are
    // those of vertices, normals and indices in this order.
    EXPECT_EQ(masked(f.calls()), expectedCalls(nullptr, nullptr, nullptr, 4, 5, 6, true));
    EXPECT_EQ(f.gl->matrices, matricesOf(*d));
    EXPECT_EQ(f.gl->colors, (std::vector<std::vector<float>>{{1, 0, 0}, {0, 1, 0}}));
    EXPECT_TRUE(rec.take().empty());

    // Buffers exist only for a drawable with positions; a second upload uploads nothing.
    d->createUploadBufferObjectsGPU(f.ctx());
    EXPECT_TRUE(f.calls().empty());

    // A new glyph drops the buffers; the manager deletes them as orphans.
    d->setGlyph(indices.p(), flatGlyphVertices().p());
    // Dropping a buffer does not delete it. The count falls when the manager runs with a context
    // at hand, and after that the new glyph can be uploaded afresh.
    f.group->resourceManager()->deleteOrphanedOpenGLResources(f.ctx());
    EXPECT_EQ(f.group->resourceManager()->bufferObjectCount(), 0u);
    d->createUploadBufferObjectsGPU(f.ctx());
    EXPECT_EQ(f.group->resourceManager()->bufferObjectCount(), 3u);
    f.calls();
    // Issues no OpenGL call itself, as the empty log shows, so it needs no context.
    d->releaseBufferObjectsGPU();
    EXPECT_TRUE(f.calls().empty());
    f.group->resourceManager()->deleteOrphanedOpenGLResources(f.ctx());
    EXPECT_EQ(f.group->resourceManager()->bufferObjectCount(), 0u);
    EXPECT_TRUE(rec.take().empty());
}

// Each step breaks one precondition and then checks two things: the exact report, and how far the
// draw got before it stopped.
TEST(DrawableVectors, DrawingReportsMisuseAndDrawsOnlyWhatIsSafe) {
    AssertRecorder rec(0);
    ShaderFixture f;
    wvk::ref<wvk::DrawableVectors> d = new wvk::DrawableVectors("u_transformationMatrix", "u_color");

    // Without a program not even the query for the current program is issued.
    d->render(f.ctx(), nullptr, f.matrices, nullptr);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"shaderProgram"});
    EXPECT_TRUE(f.calls().empty());

    // No vectors yet (glyph or not): the size check, then nothing.
    d->render(f.ctx(), f.program.p(), f.matrices, nullptr);
    // The missing arrays fail the size check, which comes before the check for a glyph, so the
    // missing glyph is not reported as well.
    EXPECT_EQ(rec.take(), std::vector<std::string>{"m_vertexArray->size() == m_vectorArray->size()"});
    EXPECT_EQ(f.calls(), std::vector<std::string>{USED_QUERY});
    d->setGlyph(array<uint16_t>({0, 1, 2}).p(), flatGlyphVertices().p());
    d->render(f.ctx(), f.program.p(), f.matrices, nullptr);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"m_vertexArray->size() == m_vectorArray->size()"});

    // Vectors without a glyph.
    wvk::ref<wvk::DrawableVectors> noGlyph = new wvk::DrawableVectors("u_transformationMatrix", "u_color");
    noGlyph->setVectors(array<wvk::Vec3f>({wvk::Vec3f(0, 0, 0)}).p(), array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0)}).p());
    // Clears the query left by the previous draw, whose log was not read.
    f.calls();
    noGlyph->render(f.ctx(), f.program.p(), f.matrices, nullptr);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"m_vectorGlyph.notNull()"});
    EXPECT_EQ(f.calls(), std::vector<std::string>{USED_QUERY});

    // A program not in use and a colour array of another
    // size are reported; the glyphs are drawn all the same, in the single colour.
    d->setVectors(array<wvk::Vec3f>({wvk::Vec3f(0, 0, 0), wvk::Vec3f(1, 0, 0)}).p(),
                  array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0), wvk::Vec3f(0, 1, 0)}).p());
    // One colour for two vectors. Using it per vector would read past its end for the second
    // glyph, so the single colour takes over.
    d->setVectorColors(array<wvk::Color3f>({wvk::Color3f(1, 0, 0)}).p());
    f.gl->currentProgram = 0;
    f.calls();
    d->render(f.ctx(), f.program.p(), f.matrices, nullptr);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"shaderProgram->isProgramUsed(oglContext)",
                                                    "m_colorArray.isNull() || (m_colorArray->size() == "
                                                    "m_vectorArray->size())"}));
    std::vector<std::string> calls = masked(f.calls());
    // Exactly one colour call for two draws shows that the single colour was used.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "glUniform3fv(7, 1, *)"), 1);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.compare(0, 19, "glDrawRangeElements") == 0; }),
              2);

    // Indices past the glyph's vertices would read beyond the client arrays: not drawn.
    wvk::ref<wvk::DrawableVectors> broken = new wvk::DrawableVectors("u_transformationMatrix", "u_color");
    // The glyph has vertices 0 to 2, so index 7 points outside its arrays.
    broken->setGlyph(array<uint16_t>({0, 1, 7}).p(), flatGlyphVertices().p());
    broken->setVectors(array<wvk::Vec3f>({wvk::Vec3f(0, 0, 0)}).p(), array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0)}).p());
    // Puts the program back in use, as the previous step set it to 0 and the draw would report
    // that too.
    f.gl->currentProgram = static_cast<GLint>(f.program->programOglId());
    f.calls();
    broken->render(f.ctx(), f.program.p(), f.matrices, nullptr);
    std::vector<std::string> reports = rec.take();
    ASSERT_EQ(reports.size(), 1u);
    // Searched for as a part of the report, since the message may carry more text than the phrase.
    EXPECT_NE(reports[0].find("Glyph indices beyond its vertices"), std::string::npos) << reports[0];
    EXPECT_EQ(f.calls(), std::vector<std::string>{USED_QUERY});
}

// The names given to the constructor do not exist in the program, so both lookups yield -1. The
// draw goes on after the reports, because OpenGL silently ignores a uniform call to location -1.
TEST(DrawableVectors, UniformsMissingFromTheProgramAreReported) {
    AssertRecorder rec(0);
    ShaderFixture f;
    wvk::ref<wvk::DrawableVectors> d = new wvk::DrawableVectors("u_nothing", "u_none");
    d->setGlyph(array<uint16_t>({0, 1, 2}).p(), flatGlyphVertices().p());
    d->setVectors(array<wvk::Vec3f>({wvk::Vec3f(0, 0, 0)}).p(), array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0)}).p());
    d->render(f.ctx(), f.program.p(), f.matrices, nullptr);
    EXPECT_EQ(rec.take(),
              (std::vector<std::string>{"vectorMatrixUniformLocation != -1", "colorUniformLocation != -1"}));
    const std::vector<std::string> calls = masked(f.calls());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "glUniformMatrix4fv(-1, 1, 0, *)"), calls.end());
}

// The expected log is assembled from the calls one glyph makes by itself, wrapped in the matrix
// and colour calls that the vectors add.
TEST(DrawableVectors, FixedFunctionPathPushesOneMatrixPerGlyph) {
    AssertRecorder rec(0);
    RecordingGroup fake;
    fake.gl->hasFixedFunction = true;
    wvk::OpenGLCapabilities compat;
    compat.configureOpenGLSupport(2, 1, true);
    fake.group->forceCapabilities(compat);
    const wvk::MatrixState matrices(wvk::Vec2i(0, 0), wvk::Vec2ui(1, 1), wvk::Mat4d(), wvk::Mat4d());

    wvk::ref<wvk::DrawableVectors> d = new wvk::DrawableVectors;
    d->setGlyph(array<uint16_t>({0, 1, 2}).p(), flatGlyphVertices().p());
    d->setVectors(array<wvk::Vec3f>({wvk::Vec3f(0, 0, 0), wvk::Vec3f(1, 0, 0)}).p(),
                  array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0), wvk::Vec3f(0, 1, 0)}).p());
    d->setSingleColor(wvk::Color3f(0.5f, 0.5f, 0.5f));

    // What the glyph itself issues for one copy.
    const_cast<wvk::DrawableGeo*>(d->glyph())->renderNonShader(fake.context.p(), matrices, nullptr);
    const std::vector<std::string> glyphCalls = fake.calls();
    ASSERT_FALSE(glyphCalls.empty());

    auto expected = [&](bool perVectorColors) {
        std::vector<std::string> calls = {Call("glEnable", 0x0BA1u), Call("glColorMaterial", 0x0408u, 0x1602u),
                                          Call("glEnable", 0x0B57u)};
        if (!perVectorColors) calls.push_back("glColor3fv(*)");
        for (int i = 0; i < 2; ++i) {
            // Push and pop enclose each glyph. Without the pop the second matrix would be
            // multiplied onto the first and the glyph would be placed relative to its predecessor.
            calls.push_back(Call("glPushMatrix"));
            calls.push_back("glMultMatrixf(*)");
            if (perVectorColors) calls.push_back("glColor3fv(*)");
            calls.insert(calls.end(), glyphCalls.begin(), glyphCalls.end());
            calls.push_back(Call("glPopMatrix"));
        }
        calls.push_back(Call("glDisable", 0x0BA1u)); // GL_COLOR_MATERIAL stays on
        calls.push_back(Call("glGetError"));
        return calls;
    };
    // Addresses of matrices and colours are replaced by "*", because they are not known to the
    // test. The order and number of the calls are what is compared.
    auto maskedFF = [](std::vector<std::string> calls) {
        for (std::string& c : calls) {
            if (c.compare(0, 14, "glMultMatrixf(") == 0) c = "glMultMatrixf(*)";
            if (c.compare(0, 11, "glColor3fv(") == 0) c = "glColor3fv(*)";
        }
        return calls;
    };

    d->renderNonShader(fake.context.p(), matrices, nullptr);
    EXPECT_EQ(maskedFF(fake.calls()), expected(false));
    d->setVectorColors(array<wvk::Color3f>({wvk::Color3f(1, 0, 0), wvk::Color3f(0, 1, 0)}).p());
    d->renderNonShader(fake.context.p(), matrices, nullptr);
    EXPECT_EQ(maskedFF(fake.calls()), expected(true));
    EXPECT_TRUE(rec.take().empty());

    // No fixed-function table: reported, nothing drawn.
    fake.gl->hasFixedFunction = false;
    d->renderNonShader(fake.context.p(), matrices, nullptr);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"glff"});
    EXPECT_TRUE(fake.calls().empty());
}

// Vectors along +X lying flat in planes z = const, and a ray straight down through x = 0.25.
wvk::ref<wvk::Ray> downRay(double x) {
    wvk::ref<wvk::Ray> ray = new wvk::Ray;
    // Starts at z = 10, above the glyphs placed by expectPicking, whose highest position is z = 8.
    // The nearest hit is therefore the one with the largest z.
    ray->setOrigin(wvk::Vec3d(x, 0, 10));
    ray->setDirection(wvk::Vec3d(0, 0, -1));
    return ray;
}

template <typename D>
void expectPicking(D* d) {
    // Glyphs at z = 0, 5 and 2 (the nearest in the middle of the list) and a
    // zero-length one on the ray, whose matrix cannot be inverted.
    d->setVectors(
        array<wvk::Vec3f>({wvk::Vec3f(0, 0, 0), wvk::Vec3f(0, 0, 5), wvk::Vec3f(0, 0, 2), wvk::Vec3f(0.25f, 0, 8)}).p(),
        array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0), wvk::Vec3f(1, 0, 0), wvk::Vec3f(1, 0, 0), wvk::Vec3f(0, 0, 0)}).p());
    // Recognisable values for both outputs: the point and a hit detail of another class. A miss
    // must leave them as they are.
    wvk::Vec3d point(7, 7, 7);
    wvk::ref<wvk::HitDetail> detail = new wvk::HitDetailDrawableGeo(3);
    const wvk::HitDetail* before = detail.p();

    EXPECT_FALSE(d->rayIntersectWithDetail(*downRay(0.25), &point, &detail)) << "picking is off by default";
    EXPECT_EQ(point, wvk::Vec3d(7, 7, 7));
    EXPECT_EQ(detail.p(), before);

    d->setRayIntersectionEnabled(true);
    // The glyphs reach from x = 0 to their tips at x = 1, so a ray at x = 5 passes beside them.
    EXPECT_FALSE(d->rayIntersectWithDetail(*downRay(5.0), &point, &detail));
    EXPECT_EQ(point, wvk::Vec3d(7, 7, 7));
    EXPECT_EQ(detail.p(), before);

    // At x = 0.25 the ray crosses the glyphs at z = 0, 2 and 5. The hit at z = 5 wins although it
    // is second in the list, and the zero-length vector at z = 8 is passed over despite being
    // closer.
    ASSERT_TRUE(d->rayIntersectWithDetail(*downRay(0.25), &point, &detail));
    EXPECT_NEAR(point.x(), 0.25, 1e-12);
    EXPECT_NEAR(point.y(), 0.0, 1e-12);
    EXPECT_NEAR(point.z(), 5.0, 1e-12);
    // The detail passed in is replaced by one of the drawable's own kind, which tells the vector
    // by its index.
    const wvk::HitDetailDrawableVectors* vectorHit = dynamic_cast<wvk::HitDetailDrawableVectors*>(detail.p());
    ASSERT_NE(vectorHit, nullptr);
    EXPECT_EQ(vectorHit->vectorIndex(), 1u);

    // Neither output is needed.
    EXPECT_TRUE(d->rayIntersectWithDetail(*downRay(0.25), nullptr, nullptr));
    wvk::ref<wvk::HitDetail> onlyDetail;
    EXPECT_TRUE(d->rayIntersectWithDetail(*downRay(0.25), nullptr, &onlyDetail));
    ASSERT_NE(dynamic_cast<wvk::HitDetailDrawableVectors*>(onlyDetail.p()), nullptr);

    // Without vectors nothing is hit.
    wvk::ref<D> empty = new D;
    // Picking is switched on, so the miss comes from the lack of vectors and a glyph and not from
    // the default setting.
    empty->setRayIntersectionEnabled(true);
    EXPECT_FALSE(empty->rayIntersectWithDetail(*downRay(0.25), &point, &detail));
}

TEST(DrawableVectors, PickingFindsTheNearestGlyphInWorldCoordinates) {
    wvk::ref<wvk::DrawableVectors> d = new wvk::DrawableVectors;
    d->setGlyph(array<uint16_t>({0, 1, 2}).p(), flatGlyphVertices().p());
    expectPicking(d.p());
}

// Runs the same picking checks with a generated glyph. The matrix cache must stay empty, which
// shows that picking computes its matrices separately from drawing.
TEST(DrawableVectorsSimple, PickingFindsTheNearestGlyphWithoutFillingTheCache) {
    wvk::ref<wvk::DrawableVectorsSimple> d = new wvk::DrawableVectorsSimple;
    // The arrow's head triangle (0, +-r, 1 - l) - (0, 0, 1) lies flat; make it wide.
    d->setHeadRelativeRadius(1.0f);
    // The length 1 puts the head's base at z = 0, so the head spans the full vector. At x = 0.25
    // it is 0.75 wide to either side, well around the ray at y = 0.
    d->setHeadRelativeLength(1.0f);
    d->generateGlyph();
    expectPicking(d.p());
    EXPECT_EQ(d->vectorMatrices()->size(), 0u);
}

TEST(DrawableVectorsSimple, GeneratesTheThreeGlyphTables) {
    using wvk::Vec3f;
    // Expected contents of a glyph for one type. Type 0 runs from 0 to 1 along Z; types 1 and 2
    // are centred, run from -0.5 to 0.5 and use half the head size, so r = 0.25 gives 0.125.
    struct Case {
        uint32_t type;
        std::vector<Vec3f> vertices;
        // Each head is two triangles crossed at right angles, so it stays visible from the side.
        // In type 1 the tips are the end points 0 and 1; in type 2 they are the inner points 10
        // and 11, so the heads point to the middle.
        std::vector<uint32_t> triangles;
        std::vector<uint32_t> lines;
    };
    // l = 0.5, r = 0.25
    const Case cases[] = {
        {0,
         {Vec3f(0, 0, 0), Vec3f(0, 0, 1), Vec3f(0.25f, 0, 0.5f), Vec3f(-0.25f, 0, 0.5f), Vec3f(0, 0.25f, 0.5f),
          Vec3f(0, -0.25f, 0.5f), Vec3f(0, 0, 0.6f)},
         {2, 3, 1, 4, 5, 1},
         {0, 6}},
        {1,
         {Vec3f(0, 0, -0.5f), Vec3f(0, 0, 0.5f), Vec3f(0.125f, 0, 0.25f), Vec3f(-0.125f, 0, 0.25f),
          Vec3f(0, 0.125f, 0.25f), Vec3f(0, -0.125f, 0.25f), Vec3f(0.125f, 0, -0.25f), Vec3f(-0.125f, 0, -0.25f),
          Vec3f(0, 0.125f, -0.25f), Vec3f(0, -0.125f, -0.25f)},
         {2, 3, 1, 4, 5, 1, 6, 7, 0, 8, 9, 0},
         {0, 1}},
        {2,
         {Vec3f(0, 0, -0.5f), Vec3f(0, 0, 0.5f), Vec3f(0.125f, 0, 0.5f), Vec3f(-0.125f, 0, 0.5f),
          Vec3f(0, 0.125f, 0.5f), Vec3f(0, -0.125f, 0.5f), Vec3f(0.125f, 0, -0.5f), Vec3f(-0.125f, 0, -0.5f),
          Vec3f(0, 0.125f, -0.5f), Vec3f(0, -0.125f, -0.5f), Vec3f(0, 0, -0.25f), Vec3f(0, 0, 0.25f)},
         {2, 3, 11, 4, 5, 11, 6, 7, 10, 8, 9, 10},
         {0, 1}},
    };
    // Reads through the common index interface, which makes the comparison independent of the
    // width in which the set stores its indices.
    auto indicesOf = [](const wvk::PrimitiveSet* set) {
        std::vector<uint32_t> v;
        for (size_t i = 0; i < set->indexCount(); ++i) v.push_back(set->index(i));
        return v;
    };
    for (const Case& c : cases) {
        // Type 7 is unknown and must give the same glyph as type 0. For the other types both list
        // entries are equal.
        for (uint32_t type : {c.type, c.type == 0 ? 7u : c.type}) {
            wvk::ref<wvk::DrawableVectorsSimple> d = new wvk::DrawableVectorsSimple;
            d->setHeadRelativeLength(0.5f);
            d->setHeadRelativeRadius(0.25f);
            d->setGlyphType(type);
            // The setters store values without building anything, so generateGlyph has to be
            // called after them.
            EXPECT_EQ(d->glyph(), nullptr) << "nothing before generateGlyph";
            d->generateGlyph();
            const wvk::DrawableGeo* glyph = d->glyph();
            ASSERT_NE(glyph, nullptr);
            ASSERT_EQ(glyph->vertexCount(), c.vertices.size()) << type;
            for (size_t i = 0; i < c.vertices.size(); ++i) {
                for (int k = 0; k < 3; ++k) {
                    EXPECT_FLOAT_EQ((*glyph->vertexArray())[i][k], c.vertices[i][k]) << type << " " << i;
                }
            }
            // The simple glyph carries no normals, and its draw therefore binds no normal array.
            EXPECT_EQ(glyph->normalArray(), nullptr);
            ASSERT_EQ(glyph->primitiveSetCount(), 2u);
            EXPECT_EQ(glyph->primitiveSet(0)->primitiveType(), wvk::TRIANGLES);
            // Triangles come first and lines second. The draw and the combined index array rely on
            // this order.
            EXPECT_EQ(indicesOf(glyph->primitiveSet(0)), c.triangles) << type;
            EXPECT_EQ(glyph->primitiveSet(1)->primitiveType(), wvk::LINES);
            EXPECT_EQ(indicesOf(glyph->primitiveSet(1)), c.lines) << type;
            EXPECT_EQ(glyph->renderMode(), wvk::DrawableGeo::BUFFER_OBJECT);
        }
    }

    // Defaults: head base at 0.8, half-width 0.07, the shaft ending at 0.84.
    wvk::ref<wvk::DrawableVectorsSimple> d = new wvk::DrawableVectorsSimple;
    EXPECT_EQ(d->glyphType(), 0u);
    EXPECT_EQ(d->singleColor(), wvk::Color3f(1, 1, 1));
    d->generateGlyph();
    const wvk::Array<Vec3f>& v = *d->glyph()->vertexArray();
    EXPECT_FLOAT_EQ(v[2].x(), 0.07f);
    EXPECT_FLOAT_EQ(v[2].z(), 0.8f);
    // The shaft ends inside the head at 1 - 0.8 * l: 0.84 for the default l = 0.2, and 0.6 for l =
    // 0.5 as in the table above.
    EXPECT_FLOAT_EQ(v[6].z(), 0.84f);

    // Counts: the glyph's times the vectors (a line counts as a face).
    EXPECT_EQ(d->vertexCount(), 0u);
    d->setVectors(array<Vec3f>({Vec3f(0, 0, 0), Vec3f(1, 1, 1), Vec3f(2, 2, 2)}).p(),
                  array<Vec3f>({Vec3f(1, 0, 0), Vec3f(1, 0, 0), Vec3f(1, 0, 0)}).p());
    // Type 0 has 7 vertices, 2 triangles and 1 line, so three vectors give 21 vertices, 6
    // triangles and 2 + 1 faces each, 9 in all.
    EXPECT_EQ(d->vertexCount(), 21u);
    EXPECT_EQ(d->triangleCount(), 6u);
    EXPECT_EQ(d->faceCount(), 9u);
    EXPECT_EQ(d->boundingBox().maximum(), wvk::Vec3d(2, 2, 2));
}

// This drawable hands OpenGL pointers into its own matrix array, so the test compares matrix
// addresses as well as values.
TEST(DrawableVectorsSimple, ShaderPathDrawsTrianglesThenLinesFromTheMatrixCache) {
    AssertRecorder rec(0);
    ShaderFixture f;
    wvk::ref<wvk::DrawableVectorsSimple> d = new wvk::DrawableVectorsSimple("u_transformationMatrix", "u_color");
    d->generateGlyph();
    d->setLineWidth(2.5f);
    EXPECT_EQ(d->vectorMatrices()->size(), 0u) << "empty after construction";
    d->setVectors(array<wvk::Vec3f>({wvk::Vec3f(1, 2, 3), wvk::Vec3f(0, 0, 0)}).p(),
                  array<wvk::Vec3f>({wvk::Vec3f(2, 0, 0), wvk::Vec3f(0, 0, -3)}).p());
    const wvk::DrawableGeo* glyph = d->glyph();
    // The casts rely on the generated glyph storing 16-bit indices. The addresses are needed
    // because client memory draws pass them directly.
    const void* triangles =
        static_cast<const wvk::PrimitiveSetIndexedUShort*>(glyph->primitiveSet(0))->indices()->ptr();
    const void* lines = static_cast<const wvk::PrimitiveSetIndexedUShort*>(glyph->primitiveSet(1))->indices()->ptr();

    // May be called only after a draw, since it reads the address of the matrix array, which the
    // first draw allocates. Line width and index buffer are set once before the loop, the latter
    // because both primitive sets share it.
    auto expectedCalls = [&](const void* vertexPointer, GLuint vertexBuffer, GLuint indexBuffer,
                             const void* trianglePointer, const void* linePointer) {
        std::vector<std::string> calls = {USED_QUERY,
                                          Call("glBindBuffer", ARRAY_BUFFER, vertexBuffer),
                                          Call("glVertexAttribPointer", 0u, 3, FLOAT, NO, 0, vertexPointer),
                                          Call("glEnableVertexAttribArray", 0u),
                                          "glUniform3fv(7, 1, *)",
                                          Call("glLineWidth", 2.5f),
                                          Call("glDisable", 0x0B20u),
                                          Call("glBindBuffer", ELEMENT_ARRAY, indexBuffer)};
        for (size_t i = 0; i < 2; ++i) {
            // Matrix i begins 16 floats after its predecessor.
            calls.push_back(Call("glUniformMatrix4fv", MATRIX_LOCATION, 1, NO, d->vectorMatrices()->ptr() + 16 * i));
            // The triangles use vertices 1 to 5 with 6 indices, the line vertices 0 to 6 with 2
            // indices.
            calls.push_back(Call("glDrawRangeElements", TRIANGLES_MODE, 1u, 5u, 6, UNSIGNED_SHORT, trianglePointer));
            calls.push_back(Call("glDrawRangeElements", 1u, 0u, 6u, 2, UNSIGNED_SHORT, linePointer));
        }
        calls.push_back(Call("glDisableVertexAttribArray", 0u));
        calls.push_back(Call("glGetError"));
        return calls;
    };

    // The first draw fills the cache: 16 floats per vector.
    d->render(f.ctx(), f.program.p(), f.matrices, nullptr);
    // Two vectors of 16 floats each.
    ASSERT_EQ(d->vectorMatrices()->size(), 32u);
    EXPECT_EQ(masked(f.calls(), false), expectedCalls(glyph->vertexArray()->ptr(), 0, 0, triangles, lines));
    for (size_t i = 0; i < 2; ++i) {
        wvk::Mat4f m;
        d->vectorMatrix(i, &m);
        // The cache must hold the same values that vectorMatrix computes on demand, otherwise
        // drawing and picking would disagree.
        EXPECT_EQ(std::vector<float>(d->vectorMatrices()->ptr() + 16 * i, d->vectorMatrices()->ptr() + 16 * i + 16),
                  floats(m));
    }

    // Uploaded: one vertex buffer, one index buffer of triangles then lines;
    // the line indices start at byte 12 (after the arrow's 6 triangle indices).
    d->createUploadBufferObjectsGPU(f.ctx());
    // One buffer fewer than for the other drawable, as there are no normals.
    EXPECT_EQ(f.group->resourceManager()->bufferObjectCount(), 2u);
    const wvk::Array<uint16_t>* combined = d->combinedIndices();
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(combined->ptr(), combined->ptr() + combined->size()),
              (std::vector<uint16_t>{2, 3, 1, 4, 5, 1, 0, 6}));
    f.calls();
    d->render(f.ctx(), f.program.p(), f.matrices, nullptr);
    // The triangles start at offset 0, a null pointer, and the lines at 6 indices * 2 bytes = 12.
    EXPECT_EQ(masked(f.calls(), false), expectedCalls(nullptr, 4, 5, nullptr, reinterpret_cast<const void*>(12)));

    // The release keeps the combined array; the manager deletes the orphaned buffers.
    d->releaseBufferObjectsGPU();
    // Same address as before, so a later upload can use the array again.
    EXPECT_EQ(d->combinedIndices(), combined);
    f.group->resourceManager()->deleteOrphanedOpenGLResources(f.ctx());
    EXPECT_EQ(f.group->resourceManager()->bufferObjectCount(), 0u);
    EXPECT_TRUE(rec.take().empty());
}

// Only setters empty the cache. A caller who changes the provider's factor has to call
// setPositionScaling again before the change is drawn.
TEST(DrawableVectorsSimple, TheMatrixCacheLivesUntilTheVectorsOrScalingChange) {
    AssertRecorder rec(0);
    ShaderFixture f;
    wvk::ref<Provider> provider = new Provider;
    wvk::ref<wvk::DrawableVectorsSimple> d = new wvk::DrawableVectorsSimple("u_transformationMatrix", "u_color");
    d->generateGlyph();
    d->setVectors(array<wvk::Vec3f>({wvk::Vec3f(2, 0, 0)}).p(), array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0)}).p());
    d->setPositionScaling(array<wvk::Vec3f>({wvk::Vec3f(0, 0, 0)}).p(), provider.p());
    // Draws once and returns the x translation that reached the uniform, element 12 of the
    // captured matrix. If nothing was captured it returns a default vector, so the test fails
    // without reading an empty list.
    auto drawnTranslation = [&]() {
        f.gl->matrices.clear();
        d->render(f.ctx(), f.program.p(), f.matrices, nullptr);
        EXPECT_EQ(f.gl->matrices.size(), 1u);
        return f.gl->matrices.empty() ? wvk::Vec3f() : wvk::Vec3f(f.gl->matrices[0][12], 0, 0);
    };

    // The anchor is the origin and the factor 1, so x is 0 + 1 * 2 = 2.
    EXPECT_EQ(drawnTranslation(), wvk::Vec3f(2, 0, 0));
    provider->factor = 3.0f;
    EXPECT_EQ(drawnTranslation(), wvk::Vec3f(2, 0, 0)) << "a new factor is not noticed while the cache lives";
    // The same anchor and provider again: the call alone empties the cache, and the next draw
    // gives 3 * 2 = 6.
    d->setPositionScaling(array<wvk::Vec3f>({wvk::Vec3f(0, 0, 0)}).p(), provider.p());
    EXPECT_EQ(d->vectorMatrices()->size(), 0u);
    EXPECT_EQ(drawnTranslation(), wvk::Vec3f(6, 0, 0));

    // setVectors empties the cache (freeing it); the next draw has the new vectors.
    d->setVectors(array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0)}).p(), array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0)}).p());
    EXPECT_EQ(d->vectorMatrices()->size(), 0u);
    EXPECT_EQ(d->vectorMatrices()->capacity(), 0u);
    // The scaling stays in force when the vectors change: 3 * 1 = 3.
    EXPECT_EQ(drawnTranslation(), wvk::Vec3f(3, 0, 0));
    EXPECT_TRUE(rec.take().empty());

    // The checks of setVectors run twice.
    d->setVectors(array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0)}).p(),
                  array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0), wvk::Vec3f(0, 1, 0)}).p());
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"vertexArray->size() == vectorArray->size()",
                                                    "vertexArray->size() == vectorArray->size()"}));

    // Without a glyph: reported, nothing drawn.
    wvk::ref<wvk::DrawableVectorsSimple> noGlyph = new wvk::DrawableVectorsSimple("u_transformationMatrix", "u_color");
    noGlyph->setVectors(array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0)}).p(), array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0)}).p());
    // Drops the calls of the earlier draws, so that the log shows what the drawable without a
    // glyph does.
    f.calls();
    noGlyph->render(f.ctx(), f.program.p(), f.matrices, nullptr);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"m_vectorGlyph.notNull()"});
    EXPECT_EQ(f.calls(), std::vector<std::string>{USED_QUERY});
    noGlyph->setVectors(nullptr, nullptr);
    // The null arrays are reported by the setter already. Those reports are discarded to leave the
    // draw's own.
    rec.take();
    noGlyph->render(f.ctx(), f.program.p(), f.matrices, nullptr);
    // The glyph is missing as well, but the size check comes first and ends the draw.
    EXPECT_EQ(rec.take(), std::vector<std::string>{"m_vertexArray->size() == m_vectorArray->size()"});
}

TEST(DrawableVectorsSimple, FixedFunctionPathUsesTheCachedMatricesAndNoLineWidth) {
    AssertRecorder rec(0);
    RecordingGroup fake;
    fake.gl->hasFixedFunction = true;
    wvk::OpenGLCapabilities compat;
    compat.configureOpenGLSupport(2, 1, true);
    fake.group->forceCapabilities(compat);
    const wvk::MatrixState matrices(wvk::Vec2i(0, 0), wvk::Vec2ui(1, 1), wvk::Mat4d(), wvk::Mat4d());

    wvk::ref<wvk::DrawableVectorsSimple> d = new wvk::DrawableVectorsSimple;
    d->generateGlyph();
    d->setVectors(array<wvk::Vec3f>({wvk::Vec3f(0, 0, 0), wvk::Vec3f(1, 0, 0)}).p(),
                  array<wvk::Vec3f>({wvk::Vec3f(1, 0, 0), wvk::Vec3f(0, 1, 0)}).p());
    // Kept in a variable because the expected calls contain the addresses of its elements.
    wvk::ref<wvk::Array<wvk::Color3f>> colors = array<wvk::Color3f>({wvk::Color3f(1, 0, 0), wvk::Color3f(0, 1, 0)});
    d->setVectorColors(colors.p());
    // Records what a single glyph issues, to be inserted once per vector below.
    const_cast<wvk::DrawableGeo*>(d->glyph())->renderNonShader(fake.context.p(), matrices, nullptr);
    const std::vector<std::string> glyphCalls = fake.calls();

    // Has to come before the expected list is built, because this draw fills the cache whose
    // addresses the list contains.
    d->renderNonShader(fake.context.p(), matrices, nullptr);
    ASSERT_EQ(d->vectorMatrices()->size(), 32u);
    std::vector<std::string> expected = {Call("glEnable", 0x0BA1u), Call("glColorMaterial", 0x0408u, 0x1602u),
                                         Call("glEnable", 0x0B57u)};
    for (size_t i = 0; i < 2; ++i) {
        expected.push_back(Call("glPushMatrix"));
        expected.push_back(Call("glMultMatrixf", d->vectorMatrices()->ptr() + 16 * i));
        // The colour is passed as a pointer into the caller's array, so this also shows that the
        // drawable did not copy it.
        expected.push_back(Call("glColor3fv", static_cast<const float*>((*colors)[i].ptr())));
        expected.insert(expected.end(), glyphCalls.begin(), glyphCalls.end());
        expected.push_back(Call("glPopMatrix"));
    }
    // Apart from the glyph's own calls the list contains no glLineWidth, unlike the shader path,
    // where the drawable sets its width before the loop.
    expected.push_back(Call("glDisable", 0x0BA1u));
    expected.push_back(Call("glGetError"));
    EXPECT_EQ(fake.calls(), expected);
    EXPECT_TRUE(rec.take().empty());
}

} // namespace
} // namespace drawable_vectors_test
