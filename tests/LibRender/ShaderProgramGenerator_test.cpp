/*
 * Checks the GLSL text that the program generator assembles from repository snippets, literal
 * strings and files, without compiling any of it. Code is queued per stage, options may be
 * enabled, and generate() then returns a program whose shader sources are inspected as plain
 * strings. A stage's text consists of an optional version line, defines and extension directives,
 * then the queued code with a banner before each piece. The helpers rebuild the expected banner
 * and fetch the raw snippet text, so expectations can be exact without repeating the snippets.
 */
#include "AssertRecorder.h"
#include "TempDir.h"

#include "wvk/OpenGLCapabilities.h"
#include "wvk/Shader.h"
#include "wvk/ShaderProgram.h"
#include "wvk/ShaderProgramGenerator.h"
#include "wvk/ShaderSourceProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shader_program_generator_test {
namespace {

typedef wvk::ShaderSourceRepository R;
typedef wvk::ShaderProgramGenerator Generator;

wvk::OpenGLCapabilities desktop(unsigned int major, unsigned int minor) {
    wvk::OpenGLCapabilities capabilities;
    capabilities.configureOpenGLSupport(major, minor, false);
    return capabilities;
}

wvk::OpenGLCapabilities openGLES() {
    wvk::OpenGLCapabilities capabilities;
    capabilities.configureOpenGLESSupport(2, 0);
    return capabilities;
}

// Must match the generator's separator character for character, including the leading line break
// and the two different rule lengths, since whole sources are compared with it.
std::string banner(const std::string& name) {
    return "\n//" + std::string(105, '=') + "\n//\n// File: " + name + "\n//" + std::string(37, '-') + "\n\n";
}

// Fetches the snippet from a fresh repository, independent of the provider used by the generator.
// The length is passed explicitly, so the text need not end in a zero.
std::string raw(R::ShaderIdent ident) {
    wvk::ref<R> repository = new R;
    wvk::CharArray text;
    EXPECT_TRUE(repository->rawShaderSource(ident, &text));
    return std::string(text.ptr(), text.size());
}

// A missing stage yields an empty string, so the comparison fails with a readable message instead
// of crashing on a null shader.
std::string source(wvk::ShaderProgram* program, unsigned int index) {
    wvk::Shader* shader = program->shader(index);
    return shader ? shader->source().toStdString() : std::string();
}

// The names in the file banners of a source, in order.
std::vector<std::string> bannerNames(const std::string& text) {
    std::vector<std::string> names;
    const std::string marker = "\n// File: ";
    // The search resumes one character after the previous hit, so it moves forward and ends when
    // no marker is left.
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const size_t start = at + marker.size();
        // The name runs from the end of the marker to the next line break, which the banner format
        // supplies.
        names.push_back(text.substr(start, text.find('\n', start) - start));
    }
    return names;
}

std::vector<std::string> toStd(const std::vector<wvk::String>& lines) {
    std::vector<std::string> result;
    for (const wvk::String& line : lines) result.push_back(line.toStdString());
    return result;
}

TEST(ShaderProgramGenerator, RepositorySnippetsBecomeOneTextPerStage) {
    Generator generator("Unlit", wvk::ShaderSourceProvider::instance(), desktop(3, 3));
    generator.addVertexCode(R::vs_Minimal);
    generator.addFragmentCode(R::src_Color);
    generator.addFragmentCode(R::fs_Unlit);
    wvk::ref<wvk::ShaderProgram> program = generator.generate();

    // The vertex stage comes first and the fragment stage second; the other tests rely on these
    // indices when they read a source.
    ASSERT_EQ(program->shaderCount(), 2u);
    EXPECT_EQ(program->programName(), "Unlit");
    EXPECT_EQ(program->shader(0)->shaderName(), "Unlit-vert");
    EXPECT_EQ(program->shader(0)->shaderType(), wvk::Shader::VERTEX_SHADER);
    EXPECT_EQ(program->shader(1)->shaderName(), "Unlit-frag");
    EXPECT_EQ(program->shader(1)->shaderType(), wvk::Shader::FRAGMENT_SHADER);

    // The version line, an empty line, the separator, then each snippet after its banner.
    EXPECT_EQ(source(program.p(), 0), "#version 120\n\n\n" + banner("vs_Minimal") + raw(R::vs_Minimal));
    // Both fragment snippets share one version line at the top, and they appear in the order in
    // which they were added.
    EXPECT_EQ(source(program.p(), 1),
              "#version 120\n\n\n" + banner("src_Color") + raw(R::src_Color) + banner("fs_Unlit") + raw(R::fs_Unlit));
}

TEST(ShaderProgramGenerator, TheHighestVersionHoldsForBothStagesAndVersionLinesGo) {
    Generator generator("P", wvk::ShaderSourceProvider::instance(), desktop(3, 3));
    // The vertex code asks for 120 and the fragment code for 330, so both stages must come out as
    // 330.
    generator.addVertexCode(wvk::String("#version 120\nuniform mat4 u_m;\nvoid main() {}\n"));
    generator.addFragmentCode(wvk::String("#version 330\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n"));
    // Although 400 is the largest number here, it does not raise the version, because the line
    // does not start with the directive. The line is still removed, leaving a banner with nothing
    // after it.
    generator.addFragmentCode(wvk::String("// not a version line: #version 400\n"));
    wvk::ref<wvk::ShaderProgram> program = generator.generate();

    EXPECT_EQ(source(program.p(), 0), "#version 330\n\n\n" + banner("Vert") + "uniform mat4 u_m;\nvoid main() {}\n");
    EXPECT_EQ(source(program.p(), 1),
              "#version 330\n\n\n" + banner("Frag") + "out vec4 o;\nvoid main() { o = vec4(1.0); }\n" + banner("Frag"))
        << "every line naming #version is dropped";

    // The desktop snippets carry 120; fs_Shadow_v33 its own 330.
    Generator shadow("S", wvk::ShaderSourceProvider::instance(), desktop(3, 3));
    shadow.addVertexCode(R::calcShadowCoord);
    shadow.addVertexCode(R::vs_Standard);
    shadow.addFragmentCode(R::src_Color);
    shadow.addFragmentCode(R::light_Phong);
    shadow.addFragmentCode(R::fs_Shadow_v33);
    program = shadow.generate();
    for (unsigned int i = 0; i < 2; ++i) {
        const std::string text = source(program.p(), i);
        EXPECT_EQ(text.find("#version 330\n\n"), 0u) << text;
        // The search starts at position 1 to step over the header's own version line at position
        // 0; any further hit would be a line left behind from a snippet.
        EXPECT_EQ(text.find("#version", 1), std::string::npos) << text;
    }
}

// Declarations are compared with blanks normalised: the second u_m line differs from the first
// only in spaces and a tab and is dropped. The mat3 line has another type, so it stays even though
// the name is the same. The repeated #define is no declaration and is kept both times.
TEST(ShaderProgramGenerator, RepeatedDeclarationsRemainOncePerStage) {
    Generator generator("P", wvk::ShaderSourceProvider::instance(), desktop(2, 1));
    generator.addVertexCode(wvk::String("uniform  mat4\tu_m;\n#define TWICE 1\nvarying vec2 v;\n"));
    generator.addVertexCode(
        wvk::String("  uniform mat4 u_m; \n#define TWICE 1\n\n   \nuniform mat3 u_m;\nvoid main() {}\n"));
    generator.addFragmentCode(wvk::String("uniform mat4 u_m;\nvarying vec2 v;\nvoid main() {}\n"));
    wvk::ref<wvk::ShaderProgram> program = generator.generate();

    // Empty lines vanish, a line of blanks stays, only declarations are compared.
    EXPECT_EQ(source(program.p(), 0), banner("Vert") + "uniform  mat4\tu_m;\n#define TWICE 1\nvarying vec2 v;\n" +
                                          banner("Vert") + "#define TWICE 1\n   \nuniform mat3 u_m;\nvoid main() {}\n");
    // The set of declarations already seen starts empty for each stage. It has to, because a
    // uniform or varying used in both stages must be declared in both.
    EXPECT_EQ(source(program.p(), 1), banner("Frag") + "uniform mat4 u_m;\nvarying vec2 v;\nvoid main() {}\n")
        << "the other stage keeps its own declaration";
}

TEST(ShaderProgramGenerator, DefinesAndExtensionDirectivesLeadEachStage) {
    // OpenGL ES with both flat-normal options: no version line without one in the codes,
    // the ES define, the preamble lines, then the directives found in the codes.
    Generator generator("P", wvk::ShaderSourceProvider::instance(), openGLES());
    generator.addVertexCode(wvk::String("void main() {}\n"));
    // The extension directive here is indented and also equals one that the flat option adds. It
    // is moved to the header with its spaces intact and is not merged with the other.
    generator.addFragmentCode(wvk::String("uniform vec4 u_c;\n  #extension GL_EXT_gpu_shader4 : require\n"));
    // All that stands between the two markers moves to the header as a block, so the directive
    // keeps its surrounding #ifdef and #endif. The marker lines themselves disappear.
    generator.addFragmentCode(wvk::String("//!WVK_BEGIN_EXTENSION_SECTION\n#ifdef GL_X\n#extension GL_X : enable\n"
                                          "#endif\n//!WVK_END_EXTENSION_SECTION\nvoid main() {}\n"));
    // The two options are enabled in the opposite order to that in which their lines appear in the
    // fragment header, so the output order is fixed by the generator and not by the calls.
    generator.enableFlatNormalInterpolation();
    generator.enableFragmentComputedFlatNormals();
    wvk::ref<wvk::ShaderProgram> program = generator.generate();

    // The vertex stage gets the flat interpolation lines but none for fragment-computed normals,
    // which concern the fragment stage alone.
    EXPECT_EQ(source(program.p(), 0), "#define WVK_GLSL_OPENGL_ES\n"
                                      "#extension GL_EXT_gpu_shader4 : require\n"
                                      "#define WVK_NORMAL_INTERPOLATION_FLAT\n"
                                      "\n" +
                                          banner("Vert") + "void main() {}\n");
    // An #extension directive has to precede ordinary code in GLSL, which is why those found in
    // the snippets are lifted above the first banner.
    EXPECT_EQ(source(program.p(), 1), "#define WVK_GLSL_OPENGL_ES\n"
                                      "#extension GL_OES_standard_derivatives : enable\n"
                                      "#define WVK_FRAGMENT_COMPUTED_FLAT_NORMALS\n"
                                      "#extension GL_EXT_gpu_shader4 : require\n"
                                      "#define WVK_NORMAL_INTERPOLATION_FLAT\n"
                                      "  #extension GL_EXT_gpu_shader4 : require\n"
                                      "#ifdef GL_X\n#extension GL_X : enable\n#endif\n"
                                      "\n" +
                                          banner("Frag") + "uniform vec4 u_c;\n" + banner("Frag") + "void main() {}\n");

    // Desktop literal code without version lines: no header at all.
    Generator plain("P", wvk::ShaderSourceProvider::instance(), desktop(4, 5));
    plain.addVertexCode(wvk::String("void main() {}\n"));
    plain.addFragmentCode(wvk::String("void main() {}\n"));
    program = plain.generate();
    EXPECT_EQ(source(program.p(), 0), banner("Vert") + "void main() {}\n");
    EXPECT_EQ(source(program.p(), 1), banner("Frag") + "void main() {}\n");

    // The fragment-computed normals need no extension on desktop OpenGL.
    Generator computed("P", wvk::ShaderSourceProvider::instance(), desktop(2, 1));
    computed.addVertexCode(wvk::String("void main() {}\n"));
    computed.addFragmentCode(wvk::String("void main() {}\n"));
    computed.enableFragmentComputedFlatNormals();
    program = computed.generate();
    // The option leaves the vertex text untouched, without even an empty header line.
    EXPECT_EQ(source(program.p(), 0), banner("Vert") + "void main() {}\n");
    EXPECT_EQ(source(program.p(), 1),
              "#define WVK_FRAGMENT_COMPUTED_FLAT_NORMALS\n\n" + banner("Frag") + "void main() {}\n");
}

TEST(ShaderProgramGenerator, FlatNormalsRaiseTheVersionOrRequireTheExtension) {
    // Flat interpolation needs GLSL 130. On a 3.0 or 3.3 context the snippets' 120 is raised to
    // 130, while a snippet that already asks for 330 keeps it. A 2.1 context cannot go beyond 120,
    // so the extension has to be required instead.
    const struct {
        wvk::OpenGLCapabilities capabilities;
        R::ShaderIdent fragmentMain;
        const char* header;
    } cases[] = {
        {desktop(3, 3), R::fs_Standard, "#version 130\n\n#define WVK_NORMAL_INTERPOLATION_FLAT\n\n"},
        {desktop(3, 0), R::fs_Standard, "#version 130\n\n#define WVK_NORMAL_INTERPOLATION_FLAT\n\n"},
        {desktop(3, 3), R::fs_Shadow_v33, "#version 330\n\n#define WVK_NORMAL_INTERPOLATION_FLAT\n\n"},
        {desktop(2, 1), R::fs_Standard,
         "#version 120\n\n#extension GL_EXT_gpu_shader4 : require\n#define WVK_NORMAL_INTERPOLATION_FLAT\n\n"},
    };
    for (const auto& c : cases) {
        Generator generator("Flat", wvk::ShaderSourceProvider::instance(), c.capabilities);
        generator.addVertexCode(R::vs_Standard);
        generator.addFragmentCode(R::src_Color);
        generator.addFragmentCode(R::light_Phong);
        generator.addFragmentCode(c.fragmentMain);
        generator.enableFlatNormalInterpolation();
        wvk::ref<wvk::ShaderProgram> program = generator.generate();
        // Both stages must carry the same header, since the flat varying is written in one and
        // read in the other.
        for (unsigned int i = 0; i < 2; ++i) {
            const std::string text = source(program.p(), i);
            // Only the beginning is compared, over the length of the expected header, because the
            // snippets follow it.
            EXPECT_EQ(text.compare(0, std::string(c.header).size(), c.header), 0)
                << c.capabilities.majorVersion() << "." << c.capabilities.minorVersion() << ":\n"
                << text;
            // Looks past the header, so the extension line expected in the 2.1 case does not count
            // as a hit.
            EXPECT_EQ(text.find("#extension", std::string(c.header).size()), std::string::npos);
        }
    }
}

TEST(ShaderProgramGenerator, BannersNameTheSnippetsAndAGeometryStageKeepsItsOwnVersion) {
    TempDir dir;
    dir.write("tint.glsl", "uniform vec4 u_tint;\n");
    wvk::ref<wvk::ShaderSourceProvider> provider = new wvk::ShaderSourceProvider;
    // A provider of its own is used so that this search directory does not stay behind in the
    // shared instance.
    provider->addFileSearchDirectory(dir.path() + "/");

    Generator generator("Mixed", provider.p(), desktop(3, 3));
    generator.addVertexCode(R::vs_Minimal);
    generator.addVertexCode(wvk::String("// literal\n"));
    // The file is requested without its suffix and found as tint.glsl; the banner shows the name
    // as requested.
    generator.addFragmentCodeFromFile("tint");
    // No such file exists. Generation carries on, and the banner is the only trace of it in the
    // source.
    generator.addFragmentCodeFromFile("absent");
    generator.addFragmentCode(wvk::String("// literal\n"));
    generator.addFragmentCode(R::fs_FixedColorMagenta);
    // The geometry snippet carries version 330 while the other stages stay at 120, so its version
    // is determined separately.
    generator.addGeometryCode(R::gs_PassThroughTriangle_v33);
    wvk::ref<wvk::ShaderProgram> program = generator.generate();

    ASSERT_EQ(program->shaderCount(), 3u);
    // Literal code has no name of its own, so its banner shows the stage instead: Vert here, Frag
    // in the fragment source.
    EXPECT_EQ(bannerNames(source(program.p(), 0)), (std::vector<std::string>{"vs_Minimal", "Vert"}));
    EXPECT_EQ(bannerNames(source(program.p(), 1)),
              (std::vector<std::string>{"tint", "absent", "Frag", "fs_FixedColorMagenta"}));
    EXPECT_NE(
        source(program.p(), 1).find(banner("tint") + "uniform vec4 u_tint;\n" + banner("absent") + banner("Frag")),
        std::string::npos)
        << "a missing file adds an empty snippet";

    wvk::Shader* geometry = program->shader(2);
    EXPECT_EQ(geometry->shaderName(), "Mixed-geo");
    EXPECT_EQ(geometry->shaderType(), wvk::Shader::GEOMETRY_SHADER);
    EXPECT_EQ(source(program.p(), 2).find("#version 330\n\n\n" + banner("gs_PassThroughTriangle_v33")), 0u);
    EXPECT_EQ(source(program.p(), 0).find("#version 120\n"), 0u) << "the geometry version stays out";
}

TEST(ShaderProgramGenerator, StandardConfigurationsAddTheirSnippetsInOrder) {
    // Pairs a configuration method with the snippet names expected in each stage. The clipped
    // variant puts its clip snippets ahead of the rest in both stages, and the texture variant
    // replaces only the colour source.
    const struct {
        void (Generator::*configure)();
        std::vector<std::string> vertex;
        std::vector<std::string> fragment;
    } cases[] = {
        {&Generator::configureStandardHeadlightColor,
         {"vs_Standard"},
         {"src_Color", "light_SimpleHeadlight", "fs_Standard"}},
        {&Generator::configureStandardHeadlightColorClipped,
         {"calcClipDistances", "vs_Standard"},
         {"checkDiscard_ClipDistances", "src_Color", "light_SimpleHeadlight", "fs_Standard"}},
        {&Generator::configureStandardHeadlightTexture,
         {"vs_Standard"},
         {"src_Texture", "light_SimpleHeadlight", "fs_Standard"}},
    };
    for (const auto& c : cases) {
        Generator generator("Standard", wvk::ShaderSourceProvider::instance(), desktop(3, 3));
        (generator.*c.configure)();
        // The configuration only queues snippets; the banners exist once the program has been
        // generated.
        wvk::ref<wvk::ShaderProgram> program = generator.generate();
        EXPECT_EQ(bannerNames(source(program.p(), 0)), c.vertex);
        EXPECT_EQ(bannerNames(source(program.p(), 1)), c.fragment);
    }
}

TEST(ShaderProgramGenerator, PreconditionsAreReported) {
    // Failed assertions are recorded instead of ending the process, which lets the test go on and
    // look at what the call returns. Each take() hands over the entries and clears them.
    AssertRecorder asserts;
    Generator noFragment("P", wvk::ShaderSourceProvider::instance(), desktop(3, 3));
    noFragment.addVertexCode(R::vs_Minimal);
    wvk::ref<wvk::ShaderProgram> program = noFragment.generate();
    EXPECT_EQ(asserts.take(), std::vector<std::string>{"(m_vertexCodes.size() > 0) && (m_fragmentCodes.size() > 0)"});
    ASSERT_TRUE(program.notNull()) << "the report lets the call carry on";
    // The version from the vertex snippet still reaches the empty fragment stage, since one
    // version holds for both.
    EXPECT_EQ(source(program.p(), 1), "#version 120\n\n\n") << "a fragment stage of the header alone";

    // The null provider is reported by the constructor already. Queuing code afterwards reports
    // nothing more, and generate() is not called on this generator.
    Generator noProvider("P", nullptr, desktop(3, 3));
    EXPECT_EQ(asserts.take(), std::vector<std::string>{"sourceProvider"});
    noProvider.addVertexCode(R::vs_Minimal);
    noProvider.addFragmentCodeFromFile("x");
    EXPECT_TRUE(asserts.take().empty());

    std::vector<wvk::String> lines = {"a"};
    // Without an output list the assertion is reported and the input lines come back unchanged.
    EXPECT_EQ(toStd(Generator::separateExtensionLines(lines, nullptr)), std::vector<std::string>{"a"});
    EXPECT_EQ(asserts.take(), std::vector<std::string>{"extensionRelatedSourceLines"});
}

TEST(ShaderProgramGenerator, TextUtilities) {
    // A version counts only if the first line is the directive and ends in a line break. Leading
    // blanks and several spaces before the number are accepted and a profile name after it is
    // ignored, so the fourth entry gives 140. A tab before the number is not accepted, and a
    // missing or non-numeric value gives 0.
    const struct {
        const char* code;
        uint32_t version;
    } versions[] = {
        {"", 0},
        {"#version 330", 0}, // no line break
        {"#version 330\n", 330},
        {"  #version  140 core\nx\n", 140},
        {"#version\n", 0},
        {"#version abc\n", 0},
        {"#version\t330\n", 0},
        {"// first\n#version 330\n", 0},
        {"#extension GL_X : enable\n", 0},
    };
    for (const auto& v : versions) EXPECT_EQ(Generator::glslVersionOfSource(v.code), v.version) << '"' << v.code << '"';

    // Leading white space is skipped in both checks, after which the keyword must come first and
    // be followed by a space: "uniform " passes, "uniform" and "uniforms vec4 u;" do not. The
    // newer in qualifier and a varying preceded by flat are not recognised, so such lines are
    // never removed as repeats.
    const struct {
        const char* line;
        bool declaration;
        bool extension;
    } lines[] = {
        {"uniform vec4 u_color;", true, false},
        {" \t\r\v\fvarying float v_x[12];", true, false},
        {"attribute vec4 wvka_vertex;", true, false},
        {"uniform ", true, false},
        {"uniform", false, false},
        {"uniforms vec4 u;", false, false},
        {"in vec2 v_texCoord;", false, false},
        {"flat varying vec3 v_ecNormal;", false, false},
        {"#extension GL_ARB_texture_rectangle : enable", false, true},
        {"    #extension GL_X : enable", false, true},
        {"#extension", false, false},
        {"// #extension GL_X : enable", false, false},
        {"", false, false},
        {"   ", false, false},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(Generator::isDeclarationLine(l.line), l.declaration) << '"' << l.line << '"';
        EXPECT_EQ(Generator::isExtensionLine(l.line), l.extension) << '"' << l.line << '"';
    }

    // The list starts with one entry to show that found lines are appended and existing ones kept.
    std::vector<wvk::String> extensions = {"kept"};
    // Splits the lines into two lists, each in input order. Single directives are taken wherever
    // they stand, and between the markers even an ordinary line such as int b; is moved. The begin
    // marker has a blank after the slashes and the end marker has none; both forms are accepted.
    const std::vector<wvk::String> remaining = Generator::separateExtensionLines(
        {"a", "#extension GL_A : enable", "// !WVK_BEGIN_EXTENSION_SECTION", "#ifdef B", "int b;", "#endif",
         "//!WVK_END_EXTENSION_SECTION", "c", "  #extension GL_C : require"},
        &extensions);
    EXPECT_EQ(toStd(remaining), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(toStd(extensions), (std::vector<std::string>{"kept", "#extension GL_A : enable", "#ifdef B", "int b;",
                                                           "#endif", "  #extension GL_C : require"}));
}

} // namespace
} // namespace shader_program_generator_test
