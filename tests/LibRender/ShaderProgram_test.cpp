/*
 * Checks how wvk::ShaderProgram links, relinks, is used and receives uniforms, without a real
 * OpenGL driver. The OpenGL calls go to a scripted table that records them as text and answers
 * with the object names, statuses and errors a test has set, and the tests compare that record
 * with the expected sequence. Reading the record also empties it, so a test reads it once to drop
 * the calls of its setup and again after the step it examines. Captured log lines, in contrast,
 * stay after being read and pile up. Scripted active uniforms have to be set before the link,
 * because the link is what asks for them.
 */
#include "AssertRecorder.h"
#include "RenderTestSupport.h"
#include "ScriptedShaderFunctions.h"

#include "wvk/MatrixState.h"
#include "wvk/OpenGLContextGroup.h"
#include "wvk/Shader.h"
#include "wvk/ShaderProgram.h"
#include "wvk/Uniform.h"
#include "wvk/UniformSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace shader_program_test {
namespace {

// The two texts differ by one space, so a compiler that merges equal literals cannot give both the
// same address.
const char* const VERTEX_SOURCE = "void main() {}";
const char* const FRAGMENT_SOURCE = "void main() { }";

// A program of a vertex and a fragment shader on the scripted table.
struct ProgramFixture {
    // The shaders are only attached here. Nothing is compiled until a test calls linkProgram,
    // which leaves the test time to script names, statuses and active uniforms first.
    explicit ProgramFixture(const char* name = "prog") {
        vertex = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "prog-vert", VERTEX_SOURCE);
        fragment = new wvk::Shader(wvk::Shader::FRAGMENT_SHADER, "prog-frag", FRAGMENT_SOURCE);
        program = new wvk::ShaderProgram(name);
        program->addShader(vertex.p());
        program->addShader(fragment.p());
    }
    // The OpenGL objects are deleted while the context still exists, since each delete call needs
    // it.
    ~ProgramFixture() {
        // After contextAboutToBeShutdown the context no longer has a group, and the delete calls
        // below must be skipped.
        if (!fake.context->group()) return; // shut down: the group deleted everything
        program->deleteProgram(ctx());
        vertex->deleteShader(ctx());
        fragment->deleteShader(ctx());
    }
    wvk::OpenGLContext* ctx() { return fake.context.p(); }
    std::vector<std::string> calls() { return fake.calls(); }
    void setActiveUniforms(std::vector<ScriptedShaderFunctions::ActiveUniform> uniforms) {
        fake.gl->activeUniforms = std::move(uniforms);
    }

    // Declared first so that it is destroyed last: the program and shader references below are
    // released while the context and its table are still there.
    ScriptedGroup fake;
    wvk::ref<wvk::Shader> vertex;
    wvk::ref<wvk::Shader> fragment;
    wvk::ref<wvk::ShaderProgram> program;
};

// Lists the calls of one successful compile. The glCreateShader call comes before them and is not
// included, because its argument is the shader type and not the id.
std::vector<std::string> compiled(GLuint id, const char* source) {
    return {Call("glShaderSource", id, 1, source, nullptr), Call("glGetError"), Call("glCompileShader", id),
            "glGetShaderiv(" + std::to_string(id) + ", 35713, out)"};
}

TEST(ShaderProgram, NameHashAndFallbackName) {
    struct Case {
        wvk::String name;
        uint32_t hash;
    };
    // The hash starts at 0 and takes hash * 31 + character for each character: "ab" gives 97 * 31
    // + 98 = 3105. Characters count as signed bytes, so 0xE9 adds -23, which is 0xFFFFFFE9 in 32
    // bits, and the last case wraps around to 3007 - 23 = 2984.
    const Case cases[] = {
        {"", 0u},
        {"ab", 3105u},
        {"hello", 99162322u},
        {wvk::String(L"\x3B1"), 63u}, // beyond 254: '?'
        {wvk::String(L"\xE9"), 0xFFFFFFE9u}, // a signed byte
        {wvk::String(L"a\xE9"), 97u * 31u + 0xFFFFFFE9u},
    };
    for (const Case& c : cases) {
        wvk::ref<wvk::ShaderProgram> p = new wvk::ShaderProgram(c.name);
        EXPECT_EQ(p->programNameHash(), c.hash) << c.name.toStdString();
    }

    // With an empty name, programName() is put together from the names of the attached shaders,
    // but the hash still belongs to the empty name and stays 0. Setting a name replaces both.
    ProgramFixture f("");
    EXPECT_EQ(f.program->programName(), "prog-vert # prog-frag");
    EXPECT_EQ(f.program->programNameHash(), 0u);
    f.program->setProgramName("hello");
    EXPECT_EQ(f.program->programName(), "hello");
    EXPECT_EQ(f.program->programNameHash(), 99162322u);
    EXPECT_EQ(f.program->shaderCount(), 2u);
    EXPECT_EQ(f.program->shader(1), f.fragment.p());
}

TEST(ShaderProgram, LinksOnceWithFixedAttributesAndDiscoversUniforms) {
    ProgramFixture f;
    // Names are handed out in order of creation: the program gets 20, the vertex shader 21 and the
    // fragment shader 22.
    f.fake.gl->nextName = 20;
    // The list mixes a fixed uniform, plain ones, an array reported with the "[0]" suffix, and a
    // name that differs from a fixed one only by the case of one letter.
    f.setActiveUniforms({{"wvku_modelViewProjectionMatrix", 0, 1, 0x8B5C},
                         {"u_color", 1, 1, 0x8B52},
                         {"u_values[0]", 2, 4, 0x1406},
                         {"wvku_ViewMatrix", 6, 1, 0x8B5C}});
    EXPECT_TRUE(f.program->isLinkingNeeded());
    EXPECT_FALSE(f.program->useProgram(f.ctx()));

    ASSERT_TRUE(f.program->linkProgram(f.ctx()));
    // The program object comes first, then each shader is created, compiled and attached before
    // the next one is begun.
    std::vector<std::string> expected = {Call("glCreateProgram"), Call("glCreateShader", 0x8B31)};
    for (const std::string& c : compiled(21, VERTEX_SOURCE)) expected.push_back(c);
    expected.push_back(Call("glAttachShader", 20, 21));
    expected.push_back(Call("glGetError"));
    expected.push_back(Call("glCreateShader", 0x8B30));
    for (const std::string& c : compiled(22, FRAGMENT_SOURCE)) expected.push_back(c);
    // The attribute locations have to be bound before glLinkProgram, because OpenGL applies such
    // bindings only at the next link. The plain literals are wrapped in std::string since a braced
    // list in a range-for needs elements of a single type.
    for (const std::string& c :
         {Call("glAttachShader", 20, 22), Call("glGetError"), Call("glBindAttribLocation", 20, 0, "wvka_vertex"),
          Call("glBindAttribLocation", 20, 2, "wvka_normal"), Call("glBindAttribLocation", 20, 3, "wvka_color"),
          Call("glBindAttribLocation", 20, 8, "wvka_texCoord"), Call("glGetError"), Call("glLinkProgram", 20),
          std::string("glGetProgramiv(20, 35714, out)"), std::string("glGetProgramiv(20, 35718, out)"),
          std::string("glGetProgramiv(20, 35719, out)")}) {
        expected.push_back(c);
    }
    // The location is asked for under the name without its suffix, so "u_values[0]" turns into
    // "u_values".
    const char* const reported[] = {"wvku_modelViewProjectionMatrix", "u_color", "u_values", "wvku_ViewMatrix"};
    for (unsigned int i = 0; i < 4; ++i) {
        // The buffer size of 31 holds the longest name in the list,
        // wvku_modelViewProjectionMatrix, with its 30 characters and the terminating null.
        expected.push_back("glGetActiveUniform(20, " + std::to_string(i) + ", 31, out, out, out, out)");
        expected.push_back(Call("glGetError"));
        expected.push_back(Call("glGetUniformLocation", 20, reported[i]));
        expected.push_back(Call("glGetError"));
    }
    EXPECT_EQ(f.calls(), expected);
    EXPECT_EQ(f.program->programOglId(), 20u);
    EXPECT_FALSE(f.program->isLinkingNeeded());

    // Up to date: no OpenGL call at all.
    EXPECT_TRUE(f.program->linkProgram(f.ctx()));
    EXPECT_TRUE(f.calls().empty());

    // One lookup serves both fixed and ordinary uniforms. Arrays are found by their bare name
    // only, and an unknown name gives -1.
    EXPECT_EQ(f.program->uniformLocation("wvku_modelViewProjectionMatrix"), 0);
    EXPECT_EQ(f.program->uniformLocation("u_color"), 1);
    EXPECT_EQ(f.program->uniformLocation("u_values"), 2);
    EXPECT_EQ(f.program->uniformLocation("u_values[0]"), -1);
    EXPECT_EQ(f.program->uniformLocation("wvku_ViewMatrix"), 6) << "an ordinary uniform: the case differs";
    EXPECT_EQ(f.program->uniformLocation("u_other"), -1);
    EXPECT_TRUE(f.calls().empty()) << "locations come from the maps";

    EXPECT_TRUE(f.program->useProgram(f.ctx()));
    // The error state is read once before glUseProgram, so that an older error is not blamed on
    // it, and once after it.
    EXPECT_EQ(f.calls(), (std::vector<std::string>{Call("glGetError"), Call("glUseProgram", 20), Call("glGetError")}));
    EXPECT_FALSE(f.program->isProgramUsed(f.ctx()));
    // The scripted glUseProgram does not change the current program by itself, hence the false
    // result above and the assignment here.
    f.fake.gl->currentProgram = 20;
    EXPECT_TRUE(f.program->isProgramUsed(f.ctx()));
    wvk::ShaderProgram::useNoProgram(f.ctx());
    EXPECT_EQ(f.calls().back(), Call("glUseProgram", 0));

    // An error left by glUseProgram fails the use, with the operation named.
    LogCapture log("qen.wvk.OpenGL", 1);
    // Successive glGetError calls take these values in turn: 0 answers the read before
    // glUseProgram and 0x0502 the one after it, so the error counts as caused by the use itself.
    f.fake.gl->log.results["glGetError"] = {0, 0x0502, 0};
    EXPECT_FALSE(f.program->useProgram(f.ctx()));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"1:qen.wvk.OpenGL:Operation: Use shader program\nOGL(GL_INVALID_OPERATION): "});

    // Unlike uniform locations, attribute locations are asked for through the context. A name
    // scripted after the link is therefore found at once.
    f.fake.gl->attributeLocations["a_extra"] = 5;
    EXPECT_EQ(f.program->attributeLocation(f.ctx(), "a_extra"), 5);
    EXPECT_EQ(f.program->attributeLocation(f.ctx(), "a_none"), -1);
}

TEST(ShaderProgram, FixedUniformNamesAreExactAndCaseSensitive) {
    // The order matters: the index of each name has to equal the value of its enumerator, from
    // PROJECTION_MATRIX at 0 to the pixel height at 12. A new enumerator needs its name at the
    // same position here.
    const char* const names[] = {"wvku_projectionMatrix",
                                 "wvku_viewMatrix",
                                 "wvku_viewMatrixInverse",
                                 "wvku_modelMatrix",
                                 "wvku_modelMatrixInverse",
                                 "wvku_modelMatrixInverseTranspose",
                                 "wvku_modelViewMatrix",
                                 "wvku_modelViewMatrixInverse",
                                 "wvku_modelViewProjectionMatrix",
                                 "wvku_normalMatrix",
                                 "wvku_viewportWidth",
                                 "wvku_viewportHeight",
                                 "wvku_pixelHeightAtUnitDistance"};
    for (unsigned int i = 0; i < 13; ++i) {
        wvk::ShaderProgram::FixedUniform fixed = wvk::ShaderProgram::PROJECTION_MATRIX;
        EXPECT_TRUE(wvk::ShaderProgram::fixedUniformFromName(names[i], &fixed)) << names[i];
        EXPECT_EQ(static_cast<unsigned int>(fixed), i);
    }
    // Starts at a value other than the first enumerator, so that the check after the loop would
    // notice a failed lookup that overwrote the output.
    wvk::ShaderProgram::FixedUniform fixed = wvk::ShaderProgram::NORMAL_MATRIX;
    // Near misses: another case, a trailing space, a mere prefix, an ordinary uniform and an empty
    // name.
    for (const char* other : {"wvku_ViewMatrix", "wvku_viewMatrix ", "wvku_view", "u_color", ""}) {
        EXPECT_FALSE(wvk::ShaderProgram::fixedUniformFromName(other, &fixed)) << other;
    }
    EXPECT_EQ(fixed, wvk::ShaderProgram::NORMAL_MATRIX);

    // A null argument returns false and also raises an assertion, recorded here under the name of
    // the parameter at fault.
    AssertRecorder rec(0);
    EXPECT_FALSE(wvk::ShaderProgram::fixedUniformFromName(nullptr, &fixed));
    EXPECT_FALSE(wvk::ShaderProgram::fixedUniformFromName("wvku_viewMatrix", nullptr));
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"uniformName", "fixedUniform"}));
}

TEST(ShaderProgram, AppliesUniformsByTypeAndReportsTheUnapplied) {
    ProgramFixture f;
    LogCapture log("qen.wvk.OpenGL", 1);
    // Two entries get no value in this test: wvku_viewMatrix, which is a fixed uniform, and
    // u_excluded, which is later exempted from the check.
    f.setActiveUniforms({{"wvku_viewMatrix", 0, 1, 0x8B5C},
                         {"u_color", 1, 1, 0x8B52},
                         {"u_values[0]", 2, 3, 0x1406},
                         {"u_count", 3, 1, 0x1404},
                         {"u_matrix", 4, 1, 0x8B5C},
                         {"u_offset", 5, 1, 0x8B50},
                         {"u_normal", 6, 1, 0x8B51},
                         {"u_excluded", 7, 1, 0x1406}});
    ASSERT_TRUE(f.program->linkProgram(f.ctx()));
    f.calls();

    wvk::ref<wvk::UniformFloat> color = new wvk::UniformFloat("u_color", wvk::Color4f(1, 0, 0, 1));
    const float three[3] = {1, 2, 3};
    wvk::ref<wvk::UniformFloat> values = new wvk::UniformFloat("u_values");
    // Three floats for an array uniform: the count of 3 has to come out as the second argument of
    // glUniform1fv.
    values->setArray(wvk::Array<float>(three, 3));
    wvk::ref<wvk::UniformInt> count = new wvk::UniformInt("u_count", 4);
    wvk::ref<wvk::UniformMatrixf> matrix = new wvk::UniformMatrixf("u_matrix", wvk::Mat4f());
    wvk::ref<wvk::UniformFloat> offset = new wvk::UniformFloat("u_offset", wvk::Vec2f(1, 2));
    wvk::ref<wvk::UniformFloat> normal = new wvk::UniformFloat("u_normal", wvk::Vec3f(0, 0, 1));
    wvk::ref<wvk::UniformFloat> unused = new wvk::UniformFloat("u_unused", 1.0f);

    wvk::ref<wvk::UniformSet> set = new wvk::UniformSet;
    // u_unused stands third on purpose. The calls expected for the uniforms after it prove that
    // one uniform missing from the program does not stop the others.
    for (wvk::Uniform* u :
         std::vector<wvk::Uniform*>{color.p(), values.p(), unused.p(), count.p(), matrix.p(), offset.p(), normal.p()}) {
        set->setUniform(u);
    }
    // The result is false as soon as one uniform of the set could not be applied, though the rest
    // were sent.
    EXPECT_FALSE(f.program->applyUniforms(f.ctx(), *set)) << "u_unused is not in the program";
    // Calls follow the order of the set, each upload with an error check of its own: six uniforms
    // make twelve calls, and u_unused makes none.
    EXPECT_EQ(f.calls(),
              (std::vector<std::string>{Call("glUniform4fv", 1, 1, color->floatData()), Call("glGetError"),
                                        Call("glUniform1fv", 2, 3, values->floatData()), Call("glGetError"),
                                        Call("glUniform1iv", 3, 1, count->intData()), Call("glGetError"),
                                        Call("glUniformMatrix4fv", 4, 1, 0, matrix->floatData()), Call("glGetError"),
                                        Call("glUniform2fv", 5, 1, offset->floatData()), Call("glGetError"),
                                        Call("glUniform3fv", 6, 1, normal->floatData()), Call("glGetError")}));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"1:qen.wvk.OpenGL:In program 'prog', error applying uniform: u_unused"});

    // Silently skipped here, one error check at the end.
    f.program->applyActiveUniformsOnly(f.ctx(), *set);
    // Six uploads and a single glGetError make 7, against 12 calls above. The log still holds only
    // the line from applyUniforms.
    EXPECT_EQ(f.calls().size(), 7u);
    EXPECT_EQ(log.lines().size(), 1u);

    // The fixed uniform and the uniform excluded from the check stay unset.
    f.program->excludeUniformFromCheck("u_excluded");
    // Excluding the same name twice is allowed and changes nothing.
    f.program->excludeUniformFromCheck("u_excluded");
    f.program->checkReportAllUniformsApplied(f.ctx());
    const std::vector<std::string> lines = log.lines();
    // The first line is the one about u_unused from applyUniforms, so the comparison starts after
    // it.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              std::vector<std::string>{"1:qen.wvk.OpenGL:In program 'prog', fixed uniform not set: wvku_viewMatrix"});

    // Rediscovery forgets what was applied (the exclusions stay).
    f.program->discoverActiveUniforms(f.ctx());
    // A fresh capture, so that the earlier lines need not be skipped.
    LogCapture again("qen.wvk.OpenGL", 1);
    f.program->checkReportAllUniformsApplied(f.ctx());
    // Ordinary uniforms are reported sorted by name, not by location, and the fixed ones follow.
    // u_excluded is missing because its exclusion outlives the rediscovery.
    EXPECT_EQ(again.lines(),
              (std::vector<std::string>{"1:qen.wvk.OpenGL:In program 'prog', uniform not set: u_color",
                                        "1:qen.wvk.OpenGL:In program 'prog', uniform not set: u_count",
                                        "1:qen.wvk.OpenGL:In program 'prog', uniform not set: u_matrix",
                                        "1:qen.wvk.OpenGL:In program 'prog', uniform not set: u_normal",
                                        "1:qen.wvk.OpenGL:In program 'prog', uniform not set: u_offset",
                                        "1:qen.wvk.OpenGL:In program 'prog', uniform not set: u_values",
                                        "1:qen.wvk.OpenGL:In program 'prog', fixed uniform not set: wvku_viewMatrix"}));

    // Default uniforms: a set of the program's own, same name replaced in place.
    EXPECT_EQ(f.program->defaultUniformSet(), nullptr);
    // Having no default set counts as success, since there is nothing that could fail.
    EXPECT_TRUE(f.program->applyDefaultUniforms(f.ctx()));
    // The first default uniform creates the set. This u_color is then replaced by the one from the
    // given set, which keeps position 0, so the count matches the source and does not grow by one.
    f.program->setDefaultUniform(new wvk::UniformFloat("u_color", 0.5f));
    f.program->setDefaultUniforms(set.p());
    ASSERT_NE(f.program->defaultUniformSet(), nullptr);
    EXPECT_EQ(f.program->defaultUniformSet()->count(), set->count());
    // The same pointer comes back: the program's set refers to the given uniforms themselves and
    // holds no copies.
    EXPECT_EQ(f.program->defaultUniformSet()->uniform(size_t(0)), color.p());
    set->removeUniform(unused.p());
    // Left in, u_unused would make applyDefaultUniforms return false, because the program has no
    // such uniform. The six that remain take an upload and an error check each, 12 calls in all.
    f.program->defaultUniformSet()->removeUniform(unused.p());
    f.calls();
    EXPECT_TRUE(f.program->applyDefaultUniforms(f.ctx()));
    EXPECT_EQ(f.calls().size(), 12u);
    // After the reset only u_color is applied again, so five ordinary uniforms and wvku_viewMatrix
    // are reported, 6 lines in total.
    f.program->clearAppliedUniforms();
    f.program->applyUniform(f.ctx(), *color);
    LogCapture third("qen.wvk.OpenGL", 1);
    f.program->checkReportAllUniformsApplied(f.ctx());
    EXPECT_EQ(third.lines().size(), 6u);
}

TEST(ShaderProgram, AppliesTheFixedUniformsFromTheMatrixStateInEnumeratorOrder) {
    const char* const names[13] = {"wvku_projectionMatrix",
                                   "wvku_viewMatrix",
                                   "wvku_viewMatrixInverse",
                                   "wvku_modelMatrix",
                                   "wvku_modelMatrixInverse",
                                   "wvku_modelMatrixInverseTranspose",
                                   "wvku_modelViewMatrix",
                                   "wvku_modelViewMatrixInverse",
                                   "wvku_modelViewProjectionMatrix",
                                   "wvku_normalMatrix",
                                   "wvku_viewportWidth",
                                   "wvku_viewportHeight",
                                   "wvku_pixelHeightAtUnitDistance"};
    ProgramFixture f;
    LogCapture log("qen.wvk.OpenGL", 1);
    // Reported backwards, each at 100 + its enumerator.
    std::vector<ScriptedShaderFunctions::ActiveUniform> active;
    // Every fixed uniform is reported with the same type, even the viewport sizes. The upload
    // function must therefore follow from the enumerator and not from the reported type. Listing
    // them backwards shows that the order of the calls does not depend on the order of discovery.
    for (int i = 12; i >= 0; --i) active.push_back({names[i], 100 + i, 1, 0x8B5C});
    active.push_back({"u_color", 5, 1, 0x8B52});
    f.setActiveUniforms(active);
    ASSERT_TRUE(f.program->linkProgram(f.ctx()));
    // wvku_normalMatrix has the enumerator 9, hence location 100 + 9.
    EXPECT_EQ(f.program->uniformLocation("wvku_normalMatrix"), 109);
    f.calls();

    const wvk::Mat4d projection(1.5, 0, 0.25, 0, 0, 2, 0.5, 0, 0, 0, -1.2, -2.2, 0, 0, -1, 0);
    const wvk::Mat4d view(0, -1, 0, 3, 1, 0, 0, -2, 0, 0, 1, -10, 0, 0, 0, 1);
    // The model scales unevenly, by 2, 4 and 0.5, so its inverse transpose differs from the matrix
    // itself and a mix-up between the matrices would show.
    const wvk::Mat4d model(2, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0.5, 7, 0, 0, 0, 1);
    wvk::MatrixState state(wvk::Vec2i(3, 4), wvk::Vec2ui(640, 480), projection, view);
    state.setModelMatrix(model);
    f.program->applyFixedUniforms(f.ctx(), state);

    const std::vector<std::string> calls = f.calls();
    // 13 uniforms with an upload and an error check each: upload i is at index 2 * i and its check
    // at 2 * i + 1.
    ASSERT_EQ(calls.size(), 26u);
    for (int i = 0; i < 13; ++i) {
        const std::string location = std::to_string(100 + i);
        const std::string& call = calls[2 * i];
        // Enumerators 0 to 8 are 4x4 matrices and 9 is the 3x3 normal matrix. Only the start of
        // the text is compared, up to the data argument; the values themselves are checked further
        // down through matrixValues.
        if (i <= 9) {
            const std::string prefix = (i < 9 ? "glUniformMatrix4fv(" : "glUniformMatrix3fv(") + location + ", 1, 0, ";
            EXPECT_EQ(call.compare(0, prefix.size(), prefix), 0) << call;
        }
        EXPECT_EQ(calls[2 * i + 1], Call("glGetError"));
    }
    // Enumerator 10 sits at index 2 * 10 = 20 and goes to location 110 as an integer. The pixel
    // height at index 24 goes out as a float.
    EXPECT_EQ(calls[20], Call("glUniform1i", 110, 640));
    EXPECT_EQ(calls[22], Call("glUniform1i", 111, 480));
    EXPECT_EQ(calls[24], Call("glUniform1f", 112, state.pixelHeightAtUnitDistance()));
    EXPECT_GT(state.pixelHeightAtUnitDistance(), 0.0f);

    // Copies the 16 floats in storage order, so that they can be compared with the values the
    // table received.
    auto floats = [](const wvk::Mat4f& m) { return std::vector<float>(m.ptr(), m.ptr() + 16); };
    const std::vector<std::vector<float>> expected = {
        floats(state.projectionMatrix()),         floats(state.viewMatrix()),
        floats(state.viewMatrixInverse()),        floats(state.modelMatrix()),
        floats(state.modelMatrixInverse()),       floats(state.modelMatrixInverseTranspose()),
        floats(state.modelViewMatrix()),          floats(state.modelViewMatrixInverse()),
        floats(state.modelViewProjectionMatrix())};
    // A reference and not a copy: the second applyFixedUniforms below updates the same map, and
    // the last checks read the new values through it.
    std::map<GLint, std::vector<float>>& given = f.fake.gl->matrixValues;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(given[100 + i], expected[i]) << names[i];
    const wvk::Mat3f normal = state.normalMatrix();
    EXPECT_EQ(given[109], std::vector<float>(normal.ptr(), normal.ptr() + 9));
    // The model matrix really is in force: these differ from the view's own.
    EXPECT_NE(given[106], given[101]);
    EXPECT_EQ(given[103], floats(wvk::Mat4f(model)));

    // Only the ordinary uniform is left unset.
    f.program->checkReportAllUniformsApplied(f.ctx());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"1:qen.wvk.OpenGL:In program 'prog', uniform not set: u_color"});

    // Without a model matrix the state's identity goes out.
    state.clearModelMatrix();
    f.program->applyFixedUniforms(f.ctx(), state);
    EXPECT_EQ(given[103], floats(wvk::Mat4f()));
    // With an identity model matrix the model-view matrix is equal to the view matrix.
    EXPECT_EQ(given[106], floats(state.viewMatrix()));
}

TEST(ShaderProgram, RelinksWithANewObjectAfterAShaderWasRecompiled) {
    ProgramFixture f;
    ASSERT_TRUE(f.program->linkProgram(f.ctx()));
    const GLuint first = f.program->programOglId();
    const GLuint oldShader = f.vertex->shaderOglId();
    f.calls();

    // The shader is deleted behind the program's back. The program is not told and has to notice
    // by looking at its attached shaders.
    f.vertex->deleteShader(f.ctx());
    EXPECT_TRUE(f.program->isLinkingNeeded()) << "an attached shader is not compiled";
    ASSERT_TRUE(f.vertex->compile(f.ctx()));
    EXPECT_EQ(f.vertex->versionTick(), 1);
    // That the shader is compiled again is not enough, because the linked program was built from
    // the earlier shader object. The version tick tells the two apart.
    EXPECT_TRUE(f.program->isLinkingNeeded()) << "its tick moved on";
    f.calls();

    ASSERT_TRUE(f.program->linkProgram(f.ctx()));
    const std::vector<std::string> calls = f.calls();
    // Guards the fixed indexes used below.
    ASSERT_GE(calls.size(), 3u);
    // The old program object is deleted before the new one is created. Relinking does not reuse
    // it, so an id kept from before the link is stale.
    EXPECT_EQ(calls[0], Call("glDeleteProgram", first));
    EXPECT_EQ(calls[2], Call("glCreateProgram"));
    const GLuint second = f.program->programOglId();
    EXPECT_NE(second, first);
    EXPECT_NE(std::find(calls.begin(), calls.end(), Call("glAttachShader", second, f.vertex->shaderOglId())),
              calls.end());
    EXPECT_NE(f.vertex->shaderOglId(), oldShader);
    EXPECT_FALSE(f.program->isLinkingNeeded());
    EXPECT_TRUE(f.program->useProgram(f.ctx()));

    // Adding a shader calls for a link too.
    wvk::ref<wvk::Shader> geometry = new wvk::Shader(wvk::Shader::GEOMETRY_SHADER, "prog-geo", "void main() {}");
    f.program->addShader(geometry.p());
    EXPECT_TRUE(f.program->isLinkingNeeded());
    EXPECT_FALSE(f.program->useProgram(f.ctx()));
    ASSERT_TRUE(f.program->linkProgram(f.ctx()));
    f.program->deleteProgram(f.ctx());
    EXPECT_FALSE(f.program->useProgram(f.ctx()));
    geometry->deleteShader(f.ctx());
}

TEST(ShaderProgram, FailuresStopTheLinkWithTheirMessages) {
    // Shared by the three blocks below, so its lines add up. The first block compares the whole
    // list, the later ones look only at the last line.
    LogCapture log("qen.wvk.OpenGL", 1);
    {
        ProgramFixture f;
        // The vertex shader still compiles. The failure of the second shader has to stop the link,
        // and it is logged twice: by the shader and by the program it is attached to.
        f.fake.gl->compileStatusOf[3] = 0; // names: program 1, vertex 2, fragment 3
        EXPECT_FALSE(f.program->linkProgram(f.ctx()));
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "1:qen.wvk.OpenGL:Error compiling shader: 'prog-frag'\nGLSL details:\n",
                                   "1:qen.wvk.OpenGL:Error compiling shader 'prog-frag' attached to program 'prog'"}));
        EXPECT_FALSE(f.program->useProgram(f.ctx()));
        EXPECT_TRUE(f.program->isLinkingNeeded());
        // The program object was created before the shaders were compiled and is kept after the
        // failure. A nonzero id is thus no sign of a usable program.
        EXPECT_NE(f.program->programOglId(), 0u);

        // A later link starts over with a new program object.
        f.fake.gl->compileStatusOf.clear();
        f.calls();
        EXPECT_TRUE(f.program->linkProgram(f.ctx()));
        EXPECT_EQ(f.calls().front(), Call("glDeleteProgram", 1));
    }
    {
        ProgramFixture f;
        f.fake.gl->linkStatus = 0;
        f.fake.gl->programLog = "error: vertex shader lacks `main'";
        EXPECT_FALSE(f.program->linkProgram(f.ctx()));
        EXPECT_EQ(
            log.lines().back(),
            "1:qen.wvk.OpenGL:Error linking shader program 'prog', GLSL details:\nerror: vertex shader lacks `main'");
        EXPECT_FALSE(f.program->useProgram(f.ctx()));
        // The info log remains readable after a failed link, because the program object still
        // exists.
        EXPECT_EQ(f.program->programInfoLog(f.ctx()), "error: vertex shader lacks `main'");
        // If OpenGL no longer recognises the id as a program, a fixed message is returned and the
        // scripted log is not.
        f.fake.gl->isProgram = 0;
        EXPECT_EQ(f.program->programInfoLog(f.ctx()),
                  "Program object identifier does not correspond to a shader program object.");
    }
    {
        ProgramFixture f("nameless");
        EXPECT_EQ(f.program->programInfoLog(f.ctx()), "Program object not created.");
        // Makes the next glCreateProgram return 0, the value by which OpenGL reports that no
        // program was created.
        f.fake.gl->log.results["glCreateProgram"].push_back(0);
        EXPECT_FALSE(f.program->linkProgram(f.ctx()));
        EXPECT_EQ(log.lines().back(), "1:qen.wvk.OpenGL:Unable to create program 'nameless'");
        // Without a program object validation simply fails.
        EXPECT_FALSE(f.program->validateProgram(f.ctx()));
    }
}

TEST(ShaderProgram, ValidatesAndDeletes) {
    ProgramFixture f;
    LogCapture log("qen.wvk.OpenGL", 1);
    f.program->deleteProgram(f.ctx());
    EXPECT_TRUE(f.calls().empty()) << "never created: nothing to delete";

    ASSERT_TRUE(f.program->linkProgram(f.ctx()));
    const GLuint id = f.program->programOglId();
    f.calls();
    EXPECT_TRUE(f.program->validateProgram(f.ctx()));
    EXPECT_EQ(f.calls(), (std::vector<std::string>{Call("glValidateProgram", id),
                                                   "glGetProgramiv(" + std::to_string(id) + ", 35715, out)"}));
    f.fake.gl->validateStatus = 0;
    // On a failed validation the program's info log is written to the log as it stands, with no
    // program name in front.
    f.fake.gl->programLog = "validation failed";
    EXPECT_FALSE(f.program->validateProgram(f.ctx()));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"1:qen.wvk.OpenGL:validation failed"});
    f.calls();

    f.program->deleteProgram(f.ctx());
    // Deleting also resets the id to 0 and marks the program for linking, so it can be linked
    // again afterwards.
    EXPECT_EQ(f.calls().front(), Call("glDeleteProgram", id));
    EXPECT_EQ(f.program->programOglId(), 0u);
    EXPECT_TRUE(f.program->isLinkingNeeded());
}

TEST(ShaderProgram, GroupShutdownLeavesAProgramThatCannotBeUsed) {
    ProgramFixture f;
    ASSERT_TRUE(f.program->linkProgram(f.ctx()));
    // The group deletes the program object itself, so the id is already 0 without a call to
    // deleteProgram. The fixture's destructor then takes its early return.
    f.fake.group->contextAboutToBeShutdown(f.ctx());
    EXPECT_EQ(f.program->programOglId(), 0u);
    AssertRecorder rec(0);
    EXPECT_FALSE(f.program->useProgram(f.ctx()));
    // The assertion is recorded as the text of its condition, so rewording that condition in
    // useProgram requires the same change here.
    EXPECT_EQ(rec.take(), std::vector<std::string>{"OglRc::safeOglId(m_oglRcProgram.p()) != 0"});
}

TEST(ShaderProgram, NullTableCannotCreateAProgram) {
    // Built by hand instead of through ProgramFixture, because this context must not get the
    // scripted table. The shutdown at the end of the test is therefore explicit as well.
    wvk::ref<wvk::OpenGLContextGroup> group = new wvk::OpenGLContextGroup;
    wvk::ref<TestContext> context = new TestContext(group.p());
    ASSERT_TRUE(group->initializeContextGroup(context.p()));
    LogCapture log("qen.wvk.OpenGL", 1);

    wvk::ref<wvk::ShaderProgram> program = new wvk::ShaderProgram("p");
    program->addShader(new wvk::Shader(wvk::Shader::VERTEX_SHADER, "v", VERTEX_SOURCE));
    // The support check passes even so. The missing functions show only when the program object is
    // to be created.
    EXPECT_TRUE(wvk::ShaderProgram::supportedOpenGL(context.p()));
    EXPECT_FALSE(program->linkProgram(context.p()));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"1:qen.wvk.OpenGL:Unable to create program 'p'"});
    EXPECT_FALSE(program->useProgram(context.p()));
    // No program object means no location, and the answer is -1 as for an unknown attribute.
    EXPECT_EQ(program->attributeLocation(context.p(), "wvka_vertex"), -1);
    program->deleteProgram(context.p());
    group->contextAboutToBeShutdown(context.p());
}

TEST(ShaderProgram, MisuseIsReported) {
    ProgramFixture f;
    f.setActiveUniforms({{"u_color", 1, 1, 0x8B52}});
    ASSERT_TRUE(f.program->linkProgram(f.ctx()));
    f.calls();

    AssertRecorder rec(0);
    f.program->addShader(nullptr);
    // Two shaders are attached, so 1 is the last valid index. Index 2 asserts and gives null.
    EXPECT_EQ(f.program->shader(2), nullptr);
    f.program->setDefaultUniform(nullptr);
    f.program->setDefaultUniforms(nullptr);
    // One assertion for each of the four calls, in call order. Taking them empties the recorder,
    // so the next check sees only what follows.
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"shader", "index < shaderCount()", "uniform", "sourceUniformSet"}));
    EXPECT_EQ(f.program->shaderCount(), 2u);

    // A uniform without data reaches no OpenGL call and is not applied.
    wvk::ref<wvk::UniformFloat> empty = new wvk::UniformFloat("u_color");
    EXPECT_FALSE(f.program->applyUniform(f.ctx(), *empty));
    EXPECT_EQ(rec.take(), std::vector<std::string>{"ASSERT:  (valCount > 0) 'No data set for uniform'"});
    // The error check still runs, but no upload comes before it.
    EXPECT_EQ(f.calls(), std::vector<std::string>{Call("glGetError")});
}

} // namespace
} // namespace shader_program_test
