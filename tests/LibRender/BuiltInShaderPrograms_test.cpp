/*
 * Checks how the resource manager generates, links, keeps and deletes its built-in programs, using
 * scripted OpenGL functions that record each call. The table in builtIns() says what every program
 * must be made of, and one test walks it from first request to second. The other tests cover
 * failed linking, resource counting, deletion order and a null context. Taking the recorded calls
 * or assertions also empties the record, so a bare fake.calls() marks the start of what is checked
 * next. Log lines stay in the capture, and newLines() keeps count of those already seen.
 */
#include "AssertRecorder.h"
#include "RenderTestSupport.h"
#include "ScriptedShaderFunctions.h"

#include "wvk/OpenGLResourceManager.h"
#include "wvk/Shader.h"
#include "wvk/ShaderProgram.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace built_in_shader_programs_test {
namespace {

// Lets a table row name the manager method that its expectations belong to.
typedef wvk::ShaderProgram* (wvk::OpenGLResourceManager::*Getter)(wvk::OpenGLContext*);

// The type codes that OpenGL reports for active uniforms, used to script what the linked programs
// appear to contain.
const GLenum FLOAT_MAT4 = 0x8B5C;
const GLenum FLOAT_VEC3 = 0x8B51;
const GLenum SAMPLER_2D = 0x8B5E;
const GLenum FLOAT = 0x1406;

// One row of expectations for a built-in program. The snippet lists are compared as whole vectors,
// so their order is the order in the generated source.
struct BuiltIn {
    Getter getter;
    // Also the stem of the shader names: "Nudge Shader" has the shaders "Nudge Shader-vert" and
    // "Nudge Shader-frag".
    const char* name;
    std::vector<std::string> vertexSnippets;
    std::vector<std::string> fragmentSnippets;
    // Of the scripted active uniforms, those the applied-uniform check reports.
    std::vector<std::string> reportedUnset;
};

// The table is built on the first call and shared afterwards. A new built-in program needs a row
// here to be covered by the test that walks the table.
const std::vector<BuiltIn>& builtIns() {
    typedef wvk::OpenGLResourceManager M;
    // No uniform is applied in the test, yet the reports differ. The text rows leave out u_color
    // and u_texture2D, and the two vector rows leave out u_color and u_transformationMatrix, so
    // the check must stay silent about those. u_extra is in every row.
    static const std::vector<BuiltIn> table = {
        {&M::textShaderProgram,
         "TextShaderProgram",
         {"vs_MinimalTexture"},
         {"fs_Text"},
         {"u_extra", "u_transformationMatrix"}},
        {&M::textAlphaClippedShaderProgram,
         "TextAlphaClippedShaderProgram",
         {"vs_MinimalTexture"},
         {"fs_TextAlphaClipped"},
         {"u_extra", "u_transformationMatrix"}},
        {&M::nudgeShaderProgram,
         "Nudge Shader",
         {"Vert"},
         {"Frag"},
         {"u_color", "u_extra", "u_texture2D", "u_transformationMatrix"}},
        {&M::unlitColorShaderProgram,
         "UnlitColorShaderProgram",
         {"vs_Minimal"},
         {"src_Color", "fs_Unlit"},
         {"u_color", "u_extra", "u_texture2D", "u_transformationMatrix"}},
        {&M::unlitTextureShaderProgram,
         "UnlitTextureShaderProgram",
         {"vs_MinimalTexture"},
         {"src_Texture", "fs_Unlit"},
         {"u_color", "u_extra", "u_texture2D", "u_transformationMatrix"}},
        {&M::unlitPointsColorShaderProgram,
         "UnlitPointsColorShaderProgram",
         {"calc_PointSizeDirect", "vs_Minimal"},
         {"src_Color", "fs_Unlit"},
         {"u_color", "u_extra", "u_texture2D", "u_transformationMatrix"}},
        {&M::vectorDrawerShaderProgram,
         "VectorDrawerShaderProgram",
         {"vs_VectorDrawer"},
         {"fs_VectorDrawer"},
         {"u_extra", "u_texture2D"}},
        {&M::vectorSimpleShaderProgram,
         "VectorSimpleShaderProgram",
         {"vs_VectorSimple"},
         {"fs_VectorSimple"},
         {"u_extra", "u_texture2D"}},
        {&M::dummyShaderProgram,
         "DummyShaderProgram",
         {"vs_Minimal"},
         {"fs_Void"},
         {"u_color", "u_extra", "u_texture2D", "u_transformationMatrix"}},
    };
    return table;
}

// Collects the snippet names from the banner lines in a generated source, in order of appearance
// and with duplicates kept.
std::vector<std::string> bannerNames(const std::string& text) {
    std::vector<std::string> names;
    // The marker starts with a line break, so a banner counts only at the start of a line, and one
    // at the very first character of the text is not found.
    const std::string marker = "\n// File: ";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const size_t start = at + marker.size();
        // In "x\n// File: Vert\ncode" the marker is found at 1 and is 10 long, so the name runs
        // from 11 to 15. Without a closing line break the name is the rest of the text.
        names.push_back(text.substr(start, text.find('\n', start) - start));
    }
    return names;
}

// Callers end the prefix with "(", so that a function whose name merely begins the same way is not
// counted.
size_t countCalls(const std::vector<std::string>& calls, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& call : calls) n += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
}

// Keeps the calls in recorded order, whatever the order of the prefixes. A call that matches two
// prefixes is added twice, so the prefixes must not overlap.
std::vector<std::string> callsStartingWith(const std::vector<std::string>& calls,
                                           std::initializer_list<const char*> prefixes) {
    std::vector<std::string> result;
    for (const std::string& call : calls) {
        for (const char* prefix : prefixes) {
            // Searching backwards from position 0 can match only at the start of the call.
            if (call.rfind(prefix, 0) == 0) result.push_back(call);
        }
    }
    return result;
}

// The lines logged since the last call.
std::vector<std::string> newLines(LogCapture& log, size_t* seen) {
    const std::vector<std::string> lines = log.lines();
    // The capture must have at least *seen lines. With 4 seen and 7 present, the last 3 are
    // returned.
    const std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(*seen), lines.end());
    *seen = lines.size();
    return fresh;
}

// Nothing is linked before a program is asked for. The first request creates and links it exactly
// once, and the second must return the same pointer without a single OpenGL call.
TEST(BuiltInShaderPrograms, EachIsGeneratedFromItsSnippetsAndLinkedOnFirstRequestOnly) {
    LogCapture log("qen.wvk.OpenGL", 1);
    ScriptedGroup fake;
    // Every program reports the same four active uniforms, whatever its source, so differences in
    // the later report come from the program's own settings.
    fake.gl->activeUniforms = {{"u_color", 1, 1, FLOAT_VEC3},
                               {"u_extra", 2, 1, FLOAT},
                               {"u_texture2D", 3, 1, SAMPLER_2D},
                               {"u_transformationMatrix", 4, 1, FLOAT_MAT4}};
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::OpenGLResourceManager* manager = ctx->resourceManager();
    size_t seen = 0;

    for (const BuiltIn& b : builtIns()) {
        SCOPED_TRACE(b.name);
        // Drops the calls of the setup or of the previous row, so the counts below belong to this
        // program alone.
        fake.calls();
        wvk::ShaderProgram* program = (manager->*b.getter)(ctx);
        ASSERT_NE(program, nullptr);
        const std::vector<std::string> calls = fake.calls();
        EXPECT_EQ(countCalls(calls, "glCreateProgram("), 1u);
        EXPECT_EQ(countCalls(calls, "glLinkProgram("), 1u);
        EXPECT_FALSE(program->isLinkingNeeded());

        EXPECT_EQ(program->programName(), b.name);
        // The vertex shader must be at index 0 and the fragment shader at 1, since the checks
        // below read them by index.
        ASSERT_EQ(program->shaderCount(), 2u);
        EXPECT_EQ(program->shader(0)->shaderName(), std::string(b.name) + "-vert");
        EXPECT_EQ(program->shader(1)->shaderName(), std::string(b.name) + "-frag");
        EXPECT_EQ(bannerNames(program->shader(0)->source().toStdString()), b.vertexSnippets);
        EXPECT_EQ(bannerNames(program->shader(1)->source().toStdString()), b.fragmentSnippets);

        program->checkReportAllUniformsApplied(ctx);
        std::vector<std::string> expected;
        for (const std::string& name : b.reportedUnset) {
            expected.push_back("1:qen.wvk.OpenGL:In program '" + std::string(b.name) + "', uniform not set: " + name);
        }
        // Compares everything logged since the previous row, so a message logged while generating
        // or linking would fail here too.
        EXPECT_EQ(newLines(log, &seen), expected);

        EXPECT_EQ((manager->*b.getter)(ctx), program);
        EXPECT_TRUE(fake.calls().empty()) << "the second request returns the program as it is";
    }
}

TEST(BuiltInShaderPrograms, TheNudgeShaderIsLiteralCodeWithoutAVersionLine) {
    ScriptedGroup fake;
    wvk::ShaderProgram* program = fake.context->resourceManager()->nudgeShaderProgram(fake.context.p());
    const std::string vertex = program->shader(0)->source().toStdString();
    const std::string fragment = program->shader(1)->source().toStdString();
    // The snippet check only reads the banner names, so the code itself is looked for here. Each
    // line may stand anywhere in the source, and the order is not checked.
    EXPECT_EQ(vertex.find("#version"), std::string::npos);
    for (const char* line : {"uniform mat4 wvku_modelViewMatrix;\n", "uniform mat4 wvku_projectionMatrix;\n",
                             "attribute vec4 wvka_vertex;\n", "gl_PointSize = 3.0;", "v.xyz *= 0.9995;",
                             "gl_Position = wvku_projectionMatrix * v;"}) {
        EXPECT_NE(vertex.find(line), std::string::npos) << line;
    }
    EXPECT_NE(fragment.find("gl_FragColor = vec4(0.02, 0.02, 0.02, 0.02);"), std::string::npos);
}

// A failed link leaves a program that still needs linking, but the manager holds on to it. A
// caller therefore gets a non-null program and cannot tell from the pointer that linking failed.
TEST(BuiltInShaderPrograms, AProgramThatFailsToLinkIsKeptAndReturned) {
    LogCapture log("qen.wvk.OpenGL", 1);
    ScriptedGroup fake;
    fake.gl->linkStatus = 0;
    fake.gl->programLog = "no good";
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::OpenGLResourceManager* manager = ctx->resourceManager();

    size_t seen = 0;
    wvk::ShaderProgram* program = manager->unlitColorShaderProgram(ctx);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->isLinkingNeeded());
    EXPECT_EQ(newLines(log, &seen), std::vector<std::string>{"1:qen.wvk.OpenGL:Error linking shader program "
                                                             "'UnlitColorShaderProgram', GLSL details:\nno good"});
    // Empties the record so that only the second request is judged. A retry would show up as new
    // calls here.
    fake.calls();
    EXPECT_EQ(manager->unlitColorShaderProgram(ctx), program);
    EXPECT_TRUE(fake.calls().empty()) << "not linked again by the getter";

    // With the empty table of production no program object can be made; still the program is kept.
    wvk::ref<wvk::OpenGLContextGroup> group = new wvk::OpenGLContextGroup;
    // This group and context are separate from the scripted ones, so the programs made above play
    // no part in the checks that follow.
    wvk::ref<TestContext> context = new TestContext(group.p());
    ASSERT_TRUE(group->initializeContextGroup(context.p()));
    wvk::ShaderProgram* unlinked = group->resourceManager()->vectorSimpleShaderProgram(context.p());
    ASSERT_NE(unlinked, nullptr);
    EXPECT_EQ(unlinked->programOglId(), 0u);
    // The same counter runs on, so this also shows that the second request above logged nothing.
    EXPECT_EQ(newLines(log, &seen), std::vector<std::string>{"1:qen.wvk.OpenGL:Unable to create program "
                                                             "'VectorSimpleShaderProgram'"});
    // A program counts as a resource because the manager refers to it, even with the OpenGL id 0.
    // Shutting down the context drops that reference.
    EXPECT_TRUE(group->resourceManager()->hasAnyOpenGLResources());
    group->contextAboutToBeShutdown(context.p());
    EXPECT_FALSE(group->resourceManager()->hasAnyOpenGLResources());
}

TEST(BuiltInShaderPrograms, CountAsResourcesUntilDeleted) {
    AssertRecorder asserts;
    ScriptedGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::OpenGLResourceManager* manager = ctx->resourceManager();
    EXPECT_FALSE(manager->hasAnyOpenGLResources());

    manager->dummyShaderProgram(ctx);
    // Only the program reference is left once the wrappers are gone.
    manager->deleteAllManagedBufferObjects(ctx);
    manager->deleteAllOglRcObjects(ctx);
    // The count must not rest on the wrappers alone, otherwise the manager would claim to be empty
    // while it still held a program.
    EXPECT_TRUE(manager->hasAnyOpenGLResources());
    manager->deleteAllShaderPrograms(ctx);
    EXPECT_FALSE(manager->hasAnyOpenGLResources());

    // The full deletion takes them too; a later request generates a new program.
    manager->textShaderProgram(ctx);
    manager->vectorDrawerShaderProgram(ctx);
    manager->deleteAllOpenGLResources(ctx);
    EXPECT_FALSE(manager->hasAnyOpenGLResources());
    // Takes away the calls made by the deletion, so that the count below covers only the new
    // request.
    fake.calls();
    wvk::ShaderProgram* again = manager->textShaderProgram(ctx);
    EXPECT_NE(again, nullptr);
    // A new glCreateProgram call is the proof of a new program. The pointer would prove nothing,
    // as freed memory may be handed out again.
    EXPECT_EQ(countCalls(fake.calls(), "glCreateProgram("), 1u);
    EXPECT_TRUE(asserts.take().empty());
}

// OpenGL only marks a program for deletion while it is current, so the manager has to unbind it
// first, and only when it really is the current one.
TEST(BuiltInShaderPrograms, DeletionStopsUsingTheCurrentProgramFirst) {
    ScriptedGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::OpenGLResourceManager* manager = ctx->resourceManager();
    const GLuint text = manager->textShaderProgram(ctx)->programOglId();
    const GLuint unlit = manager->unlitColorShaderProgram(ctx)->programOglId();
    // The expected calls tell the two programs apart by id alone.
    ASSERT_NE(text, unlit);
    // Scripts the answer to a query for the current program, as if the unlit program were in use.
    fake.gl->currentProgram = static_cast<GLint>(unlit);
    fake.calls();

    manager->deleteAllShaderPrograms(ctx);
    // The text program is not current and goes without a glUseProgram call. The unlit program
    // needs glUseProgram(0) directly before its deletion.
    EXPECT_EQ(callsStartingWith(fake.calls(), {"glUseProgram(", "glDeleteProgram("}),
              (std::vector<std::string>{Call("glDeleteProgram", text), Call("glUseProgram", 0),
                                        Call("glDeleteProgram", unlit)}));
}

// Covers a program made from snippets and the literal one. Each reports the failed condition once,
// returns null and leaves nothing behind in the manager.
TEST(BuiltInShaderPrograms, AGetterWithoutAContextIsAPreconditionReport) {
    AssertRecorder asserts;
    ScriptedGroup fake;
    EXPECT_EQ(fake.context->resourceManager()->unlitColorShaderProgram(nullptr), nullptr);
    EXPECT_EQ(fake.context->resourceManager()->nudgeShaderProgram(nullptr), nullptr);
    EXPECT_EQ(asserts.take(), (std::vector<std::string>{"oglContext", "oglContext"}));
    EXPECT_FALSE(fake.context->resourceManager()->hasAnyOpenGLResources());
}

} // namespace
} // namespace built_in_shader_programs_test
