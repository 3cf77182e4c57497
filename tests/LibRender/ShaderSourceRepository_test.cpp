/*
 * Pins down how shader text is looked up, prefixed and loaded. The repository tests go from
 * identifier to name, to the stored raw text, to the text with the version prefix that suits a
 * context; the provider tests then cover swapping the repository and reading snippets from files.
 * The helpers raw(), lines() and startsWith() do the text comparison, and desktop() and openGLES()
 * supply the two kinds of context, so no real OpenGL context is needed. Where a call is expected
 * to break a precondition, an AssertRecorder collects the reports for comparison.
 */
#include "AssertRecorder.h"
#include "TempDir.h"

#include "wvk/OpenGLCapabilities.h"
#include "wvk/ShaderSourceProvider.h"
#include "wvk/ShaderSourceRepository.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace shader_source_repository_test {
namespace {

typedef wvk::ShaderSourceRepository R;

// Stands for OpenGL 3.3, yet the tests below expect "#version 120" as the prefix: the prefix does
// not follow the context's version number.
wvk::OpenGLCapabilities desktop() {
    wvk::OpenGLCapabilities capabilities;
    capabilities.configureOpenGLSupport(3, 3, false);
    return capabilities;
}

wvk::OpenGLCapabilities openGLES() {
    wvk::OpenGLCapabilities capabilities;
    capabilities.configureOpenGLESSupport(2, 0);
    return capabilities;
}

// Reads the stored text through a new repository on each call, so callers share no state. A failed
// lookup is recorded by EXPECT_TRUE and the helper still returns, leaving the caller to cope with
// whatever text it gets.
std::string raw(R::ShaderIdent ident) {
    wvk::ref<R> repository = new R;
    wvk::CharArray text;
    EXPECT_TRUE(repository->rawShaderSource(ident, &text));
    return std::string(text.ptr(), text.size());
}

// Splits at line feeds and drops them. A final line feed adds no empty entry, but blank lines
// inside are kept: "a\n\nb\n" gives "a", "" and "b", and an empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Without a further line feed, end is npos and end - start is still a huge count, which
        // substr() cuts off at the end of the text.
        result.push_back(text.substr(start, end - start));
        // Needed for a last line without a line feed: npos + 1 wraps to 0, and the loop would
        // start over for ever.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return result;
}

// A text shorter than the prefix compares as unequal, so no length check is needed.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(ShaderSourceRepository, NamesTheSeventyIdentifiers) {
    const struct {
        R::ShaderIdent ident;
        const char* name;
    } cases[] = {
        {R::calc_PointSizeDirect, "calc_PointSizeDirect"},
        {R::calcClipDistances, "calcClipDistances"},
        {R::checkDiscard_ClipDistances, "checkDiscard_ClipDistances"},
        {R::vs_Standard, "vs_Standard"},
        {R::vs_MinimalTexture_ModeShape, "vs_MinimalTexture_ModeShape"},
        {R::fs_Standard, "fs_Standard"},
        {R::fs_TransparentWeightedAverage_Final_Multisample_v33, "fs_TransparentWeightedAverage_Final_Multisample_v33"},
        {R::gs_PassThroughTriangle_v33, "gs_PassThroughTriangle_v33"},
    };
    for (const auto& c : cases) EXPECT_STREQ(R::identString(c.ident), c.name);
    // With values running from 0, a last value of 69 makes 70 identifiers. Inserting one in the
    // middle shifts the values after it and fails here.
    EXPECT_EQ(static_cast<int>(R::gs_PassThroughTriangle_v33), 69);

    std::vector<std::string> names;
    for (int i = 0; i < R::SHADER_IDENT_COUNT; ++i) {
        const char* name = R::identString(static_cast<R::ShaderIdent>(i));
        // ASSERT rather than EXPECT, because building a std::string from a null pointer on the
        // next line would be undefined.
        ASSERT_NE(name, nullptr) << i;
        names.push_back(name);
    }
    // std::unique only finds equal neighbours, hence the sort. It returns the end of the range
    // exactly when there was no duplicate to remove.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "names are distinct";
}

TEST(ShaderSourceRepository, IdentifiersOutsideTheEnumerationArePreconditionReports) {
    AssertRecorder asserts;
    wvk::ref<R> repository = new R;
    // 70 is the first value past the last identifier and -1 lies just below the first.
    for (int value : {70, -1}) {
        const R::ShaderIdent ident = static_cast<R::ShaderIdent>(value);
        EXPECT_EQ(R::identString(ident), nullptr);
        // Each take() must yield exactly the one report of the call before it, so a report left
        // over from an earlier step would show up as a mismatch.
        EXPECT_EQ(asserts.take(), std::vector<std::string>{"ASSERT:  'Unhandled shader ident'"}) << value;

        // Filled beforehand to show that a failed lookup leaves the caller's buffer as it was.
        wvk::CharArray text("kept");
        EXPECT_FALSE(repository->rawShaderSource(ident, &text));
        EXPECT_STREQ(text.ptr(), "kept");
        EXPECT_EQ(asserts.take(), std::vector<std::string>{"ASSERT:  'Unhandled shader source ident'"});

        // A failed lookup gives a wholly empty result, without even a version line, and is
        // reported once.
        EXPECT_TRUE(repository->shaderSource(ident, desktop()).isEmpty());
        EXPECT_EQ(asserts.take(), std::vector<std::string>{"ASSERT:  'Unhandled shader source ident'"});
    }
}

TEST(ShaderSourceRepository, StoredTextsArePaddedLinesOfPlainText) {
    // Declared outside both loops: the first line of the first snippet sets the width, and each
    // later line of each snippet must match it. This padding is why other tests compare only the
    // start of a line.
    size_t width = 0;
    for (int i = 0; i < R::SHADER_IDENT_COUNT; ++i) {
        const R::ShaderIdent ident = static_cast<R::ShaderIdent>(i);
        const std::string text = raw(ident);
        // Stops here on an empty text, since back() on an empty string is undefined.
        ASSERT_FALSE(text.empty()) << R::identString(ident);
        EXPECT_EQ(text.back(), '\n') << R::identString(ident);
        for (const std::string& line : lines(text)) {
            if (width == 0) width = line.size();
            EXPECT_EQ(line.size(), width) << R::identString(ident) << ": '" << line << "'";
            // Accepts 0x20 to 0x7E, so a tab fails. Bytes from 0x80 up fail whether char is signed
            // or not: they are either negative or above the upper bound.
            for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << R::identString(ident) << ": '" << line << "'";
        }
    }
    // If the lines were all empty, the width comparison above would hold with 0; this rules that
    // out.
    EXPECT_GT(width, 0u);
}

TEST(ShaderSourceRepository, FunctionSnippetsDefineTheirMarkerMacroAfterTheirDeclarations) {
    const struct {
        R::ShaderIdent ident;
        const char* macro;
    } cases[] = {{R::calc_PointSizeDirect, "#define WVK_CALC_POINT_SIZE_IMPL"},
                 {R::calcClipDistances, "#define WVK_CALC_CLIP_DISTANCES_IMPL"},
                 {R::calcShadowCoord, "#define WVK_CALC_SHADOW_COORD_IMPL"},
                 {R::checkDiscard_ClipDistances, "#define WVK_CHECK_DISCARD_FRAGMENT_IMPL"}};
    for (const auto& c : cases) {
        const std::vector<std::string> text = lines(raw(c.ident));
        // One past the last index means "not found", which the ASSERT_LT below turns into a
        // failure.
        size_t macroLine = text.size();
        size_t lastDeclaration = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (startsWith(text[i], c.macro)) macroLine = i;
            // Only declarations that start in the first column count, and later ones overwrite
            // earlier ones, so the index ends at the last.
            if (startsWith(text[i], "uniform ") || startsWith(text[i], "varying ") ||
                startsWith(text[i], "attribute ")) {
                lastDeclaration = i;
            }
        }
        ASSERT_LT(macroLine, text.size()) << c.macro;
        // The macro has to sit on the very next line: with the last declaration at index 6, only
        // index 7 passes. A uniform added after the macro, or a blank line between them, fails.
        EXPECT_EQ(macroLine, lastDeclaration + 1) << c.macro;
    }
}

// The raw text is searched without preprocessing, so alternatives from different #if branches can
// be demanded together, such as the sampler2D and sampler2DRect forms of u_blurSampler.
TEST(ShaderSourceRepository, SnippetsDeclareTheirInterfaceByName) {
    // Renderers set these by name: a misspelt one would silently stay unset.
    const struct {
        R::ShaderIdent ident;
        std::vector<const char*> declarations;
    } cases[] = {
        {R::calcClipDistances,
         {"uniform vec4 u_ecClipPlanes[12];", "varying float v_clipDist[12];", "uniform mediump int u_clipPlaneCount;",
          "uniform int u_clipPlaneCount;"}},
        {R::checkDiscard_ClipDistances,
         {"uniform int u_clipPlaneCount;", "uniform int u_clipPlaneEnabled[12];",
          "uniform int u_numPlanesRequiredForDiscard;", "varying float v_clipDist[12];"}},
        {R::calcShadowCoord, {"uniform mat4 u_lightViewProjectionMatrix;", "varying vec4 v_shadowCoord;"}},
        {R::src_MultiTexture_SG2,
         {"uniform vec4 u_color;", "uniform int u_textureCount;",
          "uniform sampler2D u_multiTexture2D[MAX_NUM_TEXTURES];", "uniform vec4 u_textureWC[MAX_NUM_TEXTURES];",
          "uniform mat4 u_textureMat[MAX_NUM_TEXTURES];", "uniform float u_textureMixFactor;",
          "varying vec2 v_worldPos2d;", "#define MAX_NUM_TEXTURES 16"}},
        {R::src_MultiTexture_Fringes_SG2, {"#define MAX_NUM_TEXTURES 15", "uniform sampler2D u_texture2D;"}},
        {R::light_Headlight,
         {"uniform float u_specularIntensity;", "uniform float u_ambientIntensity;", "uniform vec3 u_ecLightPosition;",
          "uniform vec3 u_emissiveColor;"}},
        {R::light_PhongDual, {"uniform vec3 u_ecLightPosition2;"}},
        {R::vs_Standard_ModeShape,
         {"uniform float u_modeShapeFactor;", "uniform float u_modeShapeFactorScalar;",
          "uniform vec2 u_modeShapeZeroTextureCoord;", "attribute vec4 a_undispVertex;",
          "attribute vec3 a_undispNormal;", "flat out vec3 v_ecNormal;", "flat varying vec3 v_ecNormal;"}},
        {R::vs_ParticleTraceComets,
         {"uniform float u_lineRadius;", "attribute vec3 a_fwdVector;", "attribute vec2 a_circleFactors;",
          "attribute float a_alpha;", "varying vec2 v_circleFactors;", "varying float v_alpha;"}},
        {R::vs_DistanceScaledPoints, {"uniform float u_pointRadius;", "uniform float wvku_pixelHeightAtUnitDistance;"}},
        {R::fs_Shadow_v33, {"uniform sampler2DShadow u_shadowMap;", "in vec4 v_shadowCoord;"}},
        {R::fs_GaussianBlur,
         {"uniform float u_sigma;", "uniform sampler2DRect u_blurSampler;", "uniform sampler2D u_blurSampler;",
          "uniform float u_blurSize;"}},
        {R::fs_HighlightMix, {"uniform vec3 u_highlightColor;", "uniform sampler2D u_texture2D;"}},
        {R::fs_DepthPeeling_Peel_v33,
         {"uniform sampler2DRect DepthBlenderTex;", "uniform sampler2DRect FrontBlenderTex;",
          "uniform sampler2DRect SolidDepthTex;", "#define MAX_DEPTH 1.0"}},
        {R::fs_TransparentWeightedAverage_Final_Multisample_v33,
         {"uniform sampler2DMS ColorTex0;", "uniform sampler2DMS ColorTex1;", "uniform sampler2DMS ColorTex2;",
          "uniform int u_numSamples;"}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> text = lines(raw(c.ident));
        for (const char* declaration : c.declarations) {
            bool found = false;
            // A prefix match tolerates the padding. The semicolon in a declaration still fixes the
            // full name and array size: u_ecClipPlanes[8] would not pass for u_ecClipPlanes[12].
            for (const std::string& line : text) found = found || startsWith(line, declaration);
            EXPECT_TRUE(found) << R::identString(c.ident) << ": " << declaration;
        }
    }
}

// On desktop, a text that opens with #version or #extension is passed on as it is, and the others
// shown get "#version 120". On OpenGL ES the prefix is added regardless, so fs_Shadow_v33 ends up
// with two version lines. The blank after "#version 330" in the expected text is line padding.
TEST(ShaderSourceRepository, VersionPrefixSuitsTheContext) {
    wvk::ref<R> repository = new R;
    const struct {
        R::ShaderIdent ident;
        bool es;
        const char* start;
    } cases[] = {
        {R::vs_Minimal, false, "#version 120\n"},
        {R::fs_Shadow_v33, false, "#version 330 "},
        {R::gs_PassThroughTriangle_v33, false, "#version 330 "},
        {R::fs_HighlightStencilBlur_v33, false, "#extension GL_ARB_texture_rectangle : enable "},
        {R::fs_GaussianBlur, false, "#version 120\n//!WVK_BEGIN_EXTENSION_SECTION "}, // a comment first
        {R::vs_Minimal, true, "#version 100\nprecision highp float;\n"},
        {R::fs_Shadow_v33, true, "#version 100\nprecision highp float;\n#version 330 "},
        {R::fs_HighlightStencilBlur_v33, true, "#version 100\nprecision highp float;\n#extension "},
    };
    for (const auto& c : cases) {
        // The size comparison further down comes before the subtraction in the same condition, as
        // an unsigned difference would wrap if the source were shorter than the stored text.
        const std::string source = repository->shaderSource(c.ident, c.es ? openGLES() : desktop()).toStdString();
        EXPECT_TRUE(startsWith(source, c.start)) << R::identString(c.ident) << (c.es ? " ES" : "") << ":\n" << source;
        // The prefix, then the stored text unchanged.
        EXPECT_TRUE(source.size() >= raw(c.ident).size() &&
                    source.compare(source.size() - raw(c.ident).size(), std::string::npos, raw(c.ident)) == 0);
    }
    // Searches the whole text, not just its start, so this snippet reaches a desktop context with
    // no version line at all.
    EXPECT_EQ(repository->shaderSource(R::fs_HighlightStencilBlur_v33, desktop()).find("#version"), wvk::String::npos);

    // Covers the identifiers missing from the table above: the OpenGL ES prefix must not depend on
    // how a snippet begins.
    for (int i = 0; i < R::SHADER_IDENT_COUNT; ++i) {
        const std::string source = repository->shaderSource(static_cast<R::ShaderIdent>(i), openGLES()).toStdString();
        EXPECT_TRUE(startsWith(source, "#version 100\nprecision highp float;\n")) << i;
    }
}

// Supplies its own texts; the empty one for every identifier but two.
class OtherRepository : public R {
public:
    // Replaces the stored texts only; the inherited shaderSource() still decides on the prefix. It
    // reports success even for an empty text, which separates "empty" from the failed lookup
    // tested earlier.
    bool rawShaderSource(ShaderIdent ident, wvk::CharArray* rawSource) override {
        if (ident == vs_Minimal) {
            *rawSource = wvk::CharArray("void main() {}\n");
        } else if (ident == fs_Void) {
            *rawSource = wvk::CharArray("#version 150\nvoid main() {}\n");
        } else {
            *rawSource = wvk::CharArray();
        }
        return true;
    }
};

TEST(ShaderSourceProvider, TakesItsSnippetsFromTheRepositoryInUse) {
    ASSERT_NE(wvk::ShaderSourceProvider::instance(), nullptr);
    // Two calls must return the same object, so a change made through instance() is seen by its
    // other users.
    EXPECT_EQ(wvk::ShaderSourceProvider::instance(), wvk::ShaderSourceProvider::instance());

    // A provider of its own keeps the repository swaps below away from the shared instance.
    wvk::ref<wvk::ShaderSourceProvider> provider = new wvk::ShaderSourceProvider;
    EXPECT_EQ(provider->getSourceFromRepository(R::vs_Minimal, desktop()),
              wvk::String("#version 120\n") + wvk::String(raw(R::vs_Minimal)));

    wvk::ref<OtherRepository> other = new OtherRepository;
    provider->setSourceRepository(other.p());
    // One reference is held by the local variable and one by the provider.
    EXPECT_EQ(other->refCount(), 2);
    EXPECT_EQ(provider->getSourceFromRepository(R::vs_Minimal, desktop()), "#version 120\nvoid main() {}\n");
    EXPECT_EQ(provider->getSourceFromRepository(R::fs_Void, desktop()), "#version 150\nvoid main() {}\n");
    EXPECT_EQ(provider->getSourceFromRepository(R::fs_Void, openGLES()),
              "#version 100\nprecision highp float;\n#version 150\nvoid main() {}\n");
    EXPECT_TRUE(provider->getSourceFromRepository(R::fs_Unlit, openGLES()).isEmpty()) << "an empty text gets no prefix";

    AssertRecorder asserts;
    // Null is accepted and drops the provider's reference, bringing the count from 2 back to 1.
    // The lookup afterwards returns an empty text and reports the missing repository once.
    provider->setSourceRepository(nullptr);
    EXPECT_EQ(other->refCount(), 1) << "the previous repository is released";
    EXPECT_TRUE(provider->getSourceFromRepository(R::vs_Minimal, desktop()).isEmpty());
    EXPECT_EQ(asserts.take(), std::vector<std::string>{"m_sourceRepository.notNull()"});
}

// The file is read line by line and each read appends a line feed, including the last one that
// meets the end. For "a\nbc\n" the reads give "a", "bc" and "", hence two line feeds at the end;
// an empty file is a single read and gives "\n".
TEST(ShaderSourceProvider, ReadFileAddsALineFeedAfterEveryRead) {
    TempDir dir;
    const struct {
        const char* bytes;
        const char* read;
    } cases[] = {
        {"a\nbc\n", "a\nbc\n\n"}, // the read that meets the end adds one more
        {"a\nbc", "a\nbc\n"},
        {"", "\n"},
        {"\n\nx", "\n\nx\n"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write("snippet.glsl", c.bytes);
        // The old content must vanish: readFile() replaces the buffer and does not append to it.
        wvk::CharArray text("old");
        ASSERT_TRUE(wvk::ShaderSourceProvider::readFile(path, &text));
        EXPECT_EQ(std::string(text.ptr(), text.size()), c.read) << '"' << c.bytes << '"';
    }

    // A missing file returns false and leaves the buffer alone, as a failed repository lookup
    // does.
    wvk::CharArray untouched("as passed");
    EXPECT_FALSE(wvk::ShaderSourceProvider::readFile(dir / "missing.glsl", &untouched));
    EXPECT_STREQ(untouched.ptr(), "as passed");
}

TEST(ShaderSourceProvider, FindsSnippetFilesInTheSearchDirectoriesInOrder) {
    TempDir first;
    TempDir second;
    // Only the second directory holds the file at first, so finding it proves that the search
    // moves on after a miss.
    second.write("mySnippet.glsl", "uniform vec4 u_tint;\nvoid main() {}\n");
    wvk::ref<wvk::ShaderSourceProvider> provider = new wvk::ShaderSourceProvider;

    EXPECT_TRUE(provider->getSourceFromFile("mySnippet").isEmpty()) << "no directory: no file is read";

    // The slash is part of the argument because the provider adds no separator.
    provider->addFileSearchDirectory(first.path() + "/");
    provider->addFileSearchDirectory(second.path() + "/");
    // The caller passes the name without ".glsl". The file's own last line feed plus the one from
    // the final read give the double ending.
    EXPECT_EQ(provider->getSourceFromFile("mySnippet"), "uniform vec4 u_tint;\nvoid main() {}\n\n")
        << "no version line is added";
    EXPECT_TRUE(provider->getSourceFromFile("otherSnippet").isEmpty());
    // vs_Minimal names a built-in snippet, but a file lookup does not consult the repository.
    EXPECT_TRUE(provider->getSourceFromFile("vs_Minimal").isEmpty()) << "no fall-back to the built-in text";

    // Written after an earlier successful lookup: the new file must win at once, which shows that
    // the directories are searched afresh in the order they were added.
    first.write("mySnippet.glsl", "first\n");
    EXPECT_EQ(provider->getSourceFromFile("mySnippet"), "first\n\n");

    // The directory is joined to the file name as given.
    TempDir bare;
    bare.write("prefix-mySnippet.glsl", "joined");
    wvk::ref<wvk::ShaderSourceProvider> joining = new wvk::ShaderSourceProvider;
    // The path ends in "/prefix-", so adding "mySnippet" and ".glsl" names the file
    // prefix-mySnippet.glsl. Its text has no line feed, so a single read turns "joined" into
    // "joined\n".
    joining->addFileSearchDirectory(bare.path() + "/prefix-");
    EXPECT_EQ(joining->getSourceFromFile("mySnippet"), "joined\n");
}

} // namespace
} // namespace shader_source_repository_test
