/*
 * Runs wvk::Shader against a scripted OpenGL table that records calls as text, so call sequences
 * can be compared as well as results. A test scripts the replies it needs (next object name,
 * compile status, info log), calls compile() or deleteShader(), then checks the recorded calls,
 * the captured log lines, the object name and the version tick. Reading fake.calls() also empties
 * the record, so each comparison covers what happened since the previous read, and a stray call
 * left unread turns up in the next one.
 */
#include "AssertRecorder.h"
#include "RenderTestSupport.h"
#include "ScriptedShaderFunctions.h"

#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/Shader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shader_test {
namespace {

const char* const SOURCE = "void main() { gl_Position = vec4(0.0); }";

// Calls of one compile on an object that exists already. glCreateShader is left out so that a
// first compile can put it in front while a retry on the same object matches the list as it
// stands.
std::vector<std::string> compileCalls(GLuint id, const char* source) {
    return {Call("glShaderSource", id, 1, source, nullptr), Call("glGetError"), Call("glCompileShader", id),
            "glGetShaderiv(" + std::to_string(id) + ", 35713, out)"};
}

TEST(Shader, CompilesOnceAndTicksPerSuccessfulCompile) {
    ScriptedGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    // A name other than 0 or 1 shows that the shader stores what glCreateShader returned; the
    // object made after the deletion then gets 8.
    fake.gl->nextName = 7;
    wvk::ref<wvk::Shader> shader = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "prog-vert", SOURCE);
    EXPECT_EQ(shader->versionTick(), -1);
    EXPECT_EQ(shader->shaderOglId(), 0u);

    ASSERT_TRUE(shader->compile(ctx));
    std::vector<std::string> expected = {Call("glCreateShader", 0x8B31)};
    for (const std::string& c : compileCalls(7, SOURCE)) expected.push_back(c);
    EXPECT_EQ(fake.calls(), expected);
    EXPECT_EQ(shader->shaderOglId(), 7u);
    EXPECT_EQ(shader->versionTick(), 0);

    // Compiled already: no OpenGL call, same tick.
    EXPECT_TRUE(shader->compile(ctx));
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(shader->versionTick(), 0);

    // Deleting keeps the tick; the next compile makes a new object, one tick on.
    shader->deleteShader(ctx);
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glDeleteShader", 7), Call("glGetError")}));
    // The tick reads -1 while nothing is compiled, but the count behind it survives: the first
    // compile gave 0 and the next gives 1, not 0 again.
    EXPECT_EQ(shader->versionTick(), -1);
    EXPECT_EQ(shader->shaderOglId(), 0u);
    ASSERT_TRUE(shader->compile(ctx));
    EXPECT_EQ(fake.calls().front(), Call("glCreateShader", 0x8B31));
    EXPECT_EQ(shader->shaderOglId(), 8u);
    EXPECT_EQ(shader->versionTick(), 1);
    shader->deleteShader(ctx);

    // Each stage maps to its OpenGL shader type.
    for (auto stage :
         {std::make_pair(wvk::Shader::FRAGMENT_SHADER, 0x8B30), std::make_pair(wvk::Shader::GEOMETRY_SHADER, 0x8DD9)}) {
        wvk::ref<wvk::Shader> s = new wvk::Shader(stage.first, "s", SOURCE);
        // Drops the calls of the preceding deletion, so that front() is this shader's
        // glCreateShader.
        fake.calls();
        EXPECT_TRUE(s->compile(ctx));
        EXPECT_EQ(fake.calls().front(), Call("glCreateShader", stage.second));
        EXPECT_EQ(s->shaderType(), stage.first);
        s->deleteShader(ctx);
    }
}

TEST(Shader, FailedCompileLogsTheDriverLogAndRetriesOnTheSameObject) {
    ScriptedGroup fake;
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::OpenGLContext* ctx = fake.context.p();
    fake.gl->compileStatus = 0;
    fake.gl->shaderLog = "0:1(10): error: syntax error, unexpected '}'";
    wvk::ref<wvk::Shader> shader = new wvk::Shader(wvk::Shader::FRAGMENT_SHADER, "prog-frag", SOURCE);

    EXPECT_FALSE(shader->compile(ctx));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"1:qen.wvk.OpenGL:Error compiling shader: 'prog-frag'\n"
                                                    "GLSL details:\n0:1(10): error: syntax error, unexpected '}'"});
    // The reading of the driver log makes up the last three calls: the name is checked, the length
    // is asked for, then the text is fetched. The scripted message has 44 characters, and the
    // terminating null makes the length 45.
    const std::vector<std::string> calls = fake.calls();
    const std::vector<std::string> tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{Call("glIsShader", 1), "glGetShaderiv(1, 35716, out)",
                                              "glGetShaderInfoLog(1, 45, out, out)"}));
    EXPECT_EQ(shader->versionTick(), -1);
    const GLuint id = shader->shaderOglId();
    EXPECT_NE(id, 0u) << "the object stays for the next attempt";
    EXPECT_EQ(shader->shaderInfoLog(ctx), "0:1(10): error: syntax error, unexpected '}'");
    // shaderInfoLog() asks OpenGL again, so its calls are dropped before the retry is compared.
    fake.calls();

    fake.gl->compileStatus = 1;
    EXPECT_TRUE(shader->compile(ctx));
    // No glCreateShader in this list: the retry uploads the source to the object that the failed
    // attempt left behind.
    EXPECT_EQ(fake.calls(), compileCalls(id, SOURCE));
    EXPECT_EQ(shader->versionTick(), 0);
    shader->deleteShader(ctx);
}

TEST(Shader, EmptySourceAndMissingObjectFailWithoutReachingTheCompiler) {
    ScriptedGroup fake;
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::OpenGLContext* ctx = fake.context.p();

    wvk::ref<wvk::Shader> empty = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "nothing");
    EXPECT_EQ(empty->shaderInfoLog(ctx), "Shader object not created.");
    EXPECT_FALSE(empty->compile(ctx));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"1:qen.wvk.OpenGL:Error compiling shader: 'nothing'\nShader source is empty"});
    // The object is created before the source is looked at, so an empty source still leaves a name
    // that needs deleting. This being the sole call also shows that the earlier shaderInfoLog()
    // answered without asking OpenGL.
    EXPECT_EQ(fake.calls(), std::vector<std::string>{Call("glCreateShader", 0x8B31)});
    EXPECT_NE(empty->shaderOglId(), 0u);
    EXPECT_EQ(empty->versionTick(), -1);
    fake.gl->isShader = 0;
    EXPECT_EQ(empty->shaderInfoLog(ctx), "Shader object identifier does not correspond to a shader object.");
    empty->deleteShader(ctx);

    // No name from glCreateShader: false, and nothing logged.
    fake.gl->log.results["glCreateShader"].push_back(0);
    wvk::ref<wvk::Shader> unnamed = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "unnamed", SOURCE);
    EXPECT_FALSE(unnamed->compile(ctx));
    EXPECT_EQ(unnamed->shaderOglId(), 0u);
    // Captured log lines pile up, unlike the recorded calls, so a count of 1 means that nothing
    // was added since the empty source was reported.
    EXPECT_EQ(log.lines().size(), 1u);

    // A logger that admits no errors hears nothing; the result stays false.
    LogCapture quiet("qen.wvk.OpenGL", 0);
    // The object of this shader was deleted above, so this attempt creates another one before it
    // fails on the empty source; hence the second deletion below.
    EXPECT_FALSE(empty->compile(ctx));
    EXPECT_TRUE(quiet.lines().empty());
    empty->deleteShader(ctx);

    // Never compiled: deleting makes no call.
    fake.calls();
    unnamed->deleteShader(ctx);
    EXPECT_TRUE(fake.calls().empty());
}

TEST(Shader, SourceReachesOpenGLAsNarrowedText) {
    ScriptedGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::ref<wvk::Shader> shader =
        new wvk::Shader(wvk::Shader::VERTEX_SHADER, "v", wvk::String(L"// \x3B1\xFE\n void main() {}"));
    ASSERT_TRUE(shader->compile(ctx));
    // A character that fits in one byte keeps its value (0xFE), while one that does not (0x3B1)
    // becomes a question mark.
    EXPECT_EQ(fake.gl->sources[shader->shaderOglId()], "// ?\xFE\n void main() {}");
    shader->deleteShader(ctx);
}

TEST(Shader, ShutdownOfTheGroupLeavesTheShaderUncompiled) {
    ScriptedGroup fake;
    wvk::ref<wvk::Shader> shader = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "v", SOURCE);
    ASSERT_TRUE(shader->compile(fake.context.p()));
    // The shutdown resets the shader through the group, with no deleteShader() from the test,
    // although the test still holds its reference.
    fake.group->contextAboutToBeShutdown(fake.context.p());
    EXPECT_EQ(shader->shaderOglId(), 0u);
    EXPECT_EQ(shader->versionTick(), -1);
}

TEST(Shader, NullTableCompileFailsWithAnEmptyLog) {
    // Group and context are put together by hand, without the scripted table. The compile then
    // reports failure, and since there is no log text to add, the message ends right after its
    // heading.
    wvk::ref<wvk::OpenGLContextGroup> group = new wvk::OpenGLContextGroup;
    wvk::ref<TestContext> context = new TestContext(group.p());
    ASSERT_TRUE(group->initializeContextGroup(context.p()));
    LogCapture log("qen.wvk.OpenGL", 1);

    wvk::ref<wvk::Shader> shader = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "v", SOURCE);
    EXPECT_FALSE(shader->compile(context.p()));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"1:qen.wvk.OpenGL:Error compiling shader: 'v'\nGLSL details:\n"});
    EXPECT_EQ(shader->versionTick(), -1);
    shader->deleteShader(context.p());
    EXPECT_EQ(shader->shaderOglId(), 0u);
    group->contextAboutToBeShutdown(context.p());
}

TEST(Shader, MisuseIsReported) {
    ScriptedGroup fake;
    // The recorder collects failed assertions as text and lets the code run on, so the fallback
    // results can be checked too.
    AssertRecorder rec(0);
    wvk::ref<wvk::Shader> shader = new wvk::Shader(static_cast<wvk::Shader::ShaderType>(5), "odd", SOURCE);
    EXPECT_FALSE(shader->compile(fake.context.p()));
    EXPECT_FALSE(shader->compile(nullptr));
    shader->deleteShader(nullptr);
    // One entry for each misuse, in call order: the stage value 5 that has no OpenGL type, the
    // compile without a context, the deletion without one.
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"ASSERT:  'Unhandled shader type'", "oglContext", "oglContext"}));
}

} // namespace
} // namespace shader_test
