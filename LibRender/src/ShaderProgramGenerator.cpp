/*
 * Builds GLSL source for each stage from snippets and wraps the stages in a ShaderProgram. The add
 * and configure methods gather snippets in order; generate then hands each stage's list to a
 * ShaderSourceCombiner, which merges it into one text with a single version line, extensions at
 * the top and repeated declarations removed. The code here does not compile or link, so the
 * program returned still has to go through linkProgram. At least one vertex and one fragment
 * snippet must be added before generate.
 */
#include "wvk/ShaderProgramGenerator.h"

#include "wvk/Assert.h"
#include "wvk/Shader.h"
#include "wvk/ShaderProgram.h"
#include "wvk/ShaderSourceProvider.h"

#include <algorithm>
#include <set>
#include <string>

namespace wvk {

namespace {

const wchar_t* const WHITE_SPACE = L" \t\n\v\f\r";

// The first word of a line that has more after it (leading white space
// skipped); empty when the line is a single word or blank.
std::wstring firstWordWithMore(const String& line) {
    const std::wstring text = line.toStdWString();
    // For "  uniform vec4 c;" start is 2 and end is 9, which gives "uniform".
    const size_t start = text.find_first_not_of(WHITE_SPACE);
    if (start == std::wstring::npos) return std::wstring();
    const size_t end = text.find_first_of(WHITE_SPACE, start);
    if (end == std::wstring::npos) return std::wstring();
    return text.substr(start, end - start);
}

bool contains(const String& line, const wchar_t* text) {
    return line.find(text) != String::npos;
}

String fileBanner(const String& codeName) {
    return String("\n//") + String(std::wstring(105, L'=')) + "\n//\n// File: " + codeName + "\n//" +
           String(std::wstring(37, L'-')) + "\n\n";
}

} // namespace

// Keeps pointers, not copies, so both vectors must outlive the combiner.
ShaderSourceCombiner::ShaderSourceCombiner(const std::vector<String>* codes, const std::vector<String>* codeNames)
    : m_codes(codes), m_codeNames(codeNames), m_glslVersion(0), m_openGLES(false), m_addFileBanners(true) {
    WVK_ASSERT(codes);
    WVK_ASSERT(codeNames);
}

uint32_t ShaderSourceCombiner::maxGlslVersion() const {
    uint32_t version = 0;
    if (!m_codes) return version;
    for (const String& code : *m_codes) version = std::max(version, ShaderProgramGenerator::glslVersionOfSource(code));
    return version;
}

String ShaderSourceCombiner::combinedSource() const {
    // 0 stands for no version set; the highest one named by the snippets is then used, and if that
    // is 0 too no version line is written.
    const uint32_t version = m_glslVersion != 0 ? m_glslVersion : maxGlslVersion();

    String header;
    // GLSL accepts #version only ahead of everything but comments and white space, so it opens the
    // header; #extension lines must also precede the code, so they are gathered there as well.
    if (version != 0) header += String("#version ") + String::number(version) + "\n\n";
    if (m_openGLES) header += "#define WVK_GLSL_OPENGL_ES\n";
    for (const String& line : m_preambleLines) header += line + "\n";

    String body;
    // Spans all snippets of the stage, so the first copy of a declaration stays where it stood.
    std::set<String> seenDeclarations;
    const size_t codeCount = m_codes ? m_codes->size() : 0;
    for (size_t i = 0; i < codeCount; ++i) {
        if (m_addFileBanners) {
            const String name = m_codeNames && i < m_codeNames->size() ? (*m_codeNames)[i] : String();
            body += fileBanner(name);
        }

        std::vector<String> extensionLines;
        const std::vector<String> lines =
            ShaderProgramGenerator::separateExtensionLines((*m_codes)[i].split("\n"), &extensionLines);
        for (const String& line : extensionLines) header += line + "\n";

        for (const String& line : lines) {
            if (ShaderProgramGenerator::isDeclarationLine(line)) {
                // Snippets of one stage may declare the same uniform or varying.
                if (!seenDeclarations.insert(line.simplified()).second) continue;
            }
            // The header carries the version for the whole stage; a second #version further down
            // would not compile.
            if (contains(line, L"#version")) continue;
            body += line + "\n";
        }
    }

    if (header.isEmpty()) return body;
    return header + "\n" + body;
}

ShaderProgramGenerator::ShaderProgramGenerator(const String& programName, ShaderSourceProvider* sourceProvider,
                                               const OpenGLCapabilities& capabilities)
    : m_sourceProvider(sourceProvider), m_programName(programName), m_capabilities(capabilities),
      m_flatNormalInterpolation(false), m_fragmentComputedFlatNormals(false) {
    WVK_ASSERT_TEXT(sourceProvider, "sourceProvider");
}

namespace {

String repositorySource(ShaderSourceProvider* provider, ShaderSourceRepository::ShaderIdent shaderIdent,
                        const OpenGLCapabilities& capabilities) {
    return provider ? provider->getSourceFromRepository(shaderIdent, capabilities) : String();
}

String fileSource(ShaderSourceProvider* provider, const String& shaderName) {
    return provider ? provider->getSourceFromFile(shaderName) : String();
}

} // namespace

// Code and name are pushed together, so the same index in both lists belongs to one snippet; the
// name ends up in its banner. Without a provider the code is empty but the pair is still added.
void ShaderProgramGenerator::addVertexCode(ShaderSourceRepository::ShaderIdent shaderIdent) {
    m_vertexCodes.push_back(repositorySource(m_sourceProvider, shaderIdent, m_capabilities));
    m_vertexCodeNames.push_back(ShaderSourceRepository::identString(shaderIdent));
}

void ShaderProgramGenerator::addFragmentCode(ShaderSourceRepository::ShaderIdent shaderIdent) {
    m_fragmentCodes.push_back(repositorySource(m_sourceProvider, shaderIdent, m_capabilities));
    m_fragmentCodeNames.push_back(ShaderSourceRepository::identString(shaderIdent));
}

void ShaderProgramGenerator::addGeometryCode(ShaderSourceRepository::ShaderIdent shaderIdent) {
    m_geometryCodes.push_back(repositorySource(m_sourceProvider, shaderIdent, m_capabilities));
    m_geometryCodeNames.push_back(ShaderSourceRepository::identString(shaderIdent));
}

void ShaderProgramGenerator::addVertexCode(const String& code) {
    m_vertexCodes.push_back(code);
    m_vertexCodeNames.push_back("Vert");
}

void ShaderProgramGenerator::addFragmentCode(const String& code) {
    m_fragmentCodes.push_back(code);
    m_fragmentCodeNames.push_back("Frag");
}

void ShaderProgramGenerator::addVertexCodeFromFile(const String& shaderName) {
    m_vertexCodes.push_back(fileSource(m_sourceProvider, shaderName));
    m_vertexCodeNames.push_back(shaderName);
}

void ShaderProgramGenerator::addFragmentCodeFromFile(const String& shaderName) {
    m_fragmentCodes.push_back(fileSource(m_sourceProvider, shaderName));
    m_fragmentCodeNames.push_back(shaderName);
}

// Snippets are joined in the order added, and GLSL needs a function declared before it is called,
// so keep the order of these lines. The configure methods append, so using two of them on one
// generator would put vs_Standard in twice.
void ShaderProgramGenerator::configureStandardHeadlightColor() {
    addVertexCode(ShaderSourceRepository::vs_Standard);
    addFragmentCode(ShaderSourceRepository::src_Color);
    addFragmentCode(ShaderSourceRepository::light_SimpleHeadlight);
    addFragmentCode(ShaderSourceRepository::fs_Standard);
}

void ShaderProgramGenerator::configureStandardHeadlightColorClipped() {
    addVertexCode(ShaderSourceRepository::calcClipDistances);
    addVertexCode(ShaderSourceRepository::vs_Standard);
    addFragmentCode(ShaderSourceRepository::checkDiscard_ClipDistances);
    addFragmentCode(ShaderSourceRepository::src_Color);
    addFragmentCode(ShaderSourceRepository::light_SimpleHeadlight);
    addFragmentCode(ShaderSourceRepository::fs_Standard);
}

void ShaderProgramGenerator::configureStandardHeadlightTexture() {
    addVertexCode(ShaderSourceRepository::vs_Standard);
    addFragmentCode(ShaderSourceRepository::src_Texture);
    addFragmentCode(ShaderSourceRepository::light_SimpleHeadlight);
    addFragmentCode(ShaderSourceRepository::fs_Standard);
}

ref<ShaderProgram> ShaderProgramGenerator::generate() {
    WVK_ASSERT_TEXT((m_vertexCodes.size() > 0) && (m_fragmentCodes.size() > 0),
                    "(m_vertexCodes.size() > 0) && (m_fragmentCodes.size() > 0)");

    ShaderSourceCombiner vertex(&m_vertexCodes, &m_vertexCodeNames);
    ShaderSourceCombiner fragment(&m_fragmentCodes, &m_fragmentCodeNames);
    vertex.setAddFileBanners(true);
    fragment.setAddFileBanners(true);

    // Both stages get the same version: snippets asking for 120 in one and 150 in the other make
    // both 150.
    const uint32_t version = std::max(vertex.maxGlslVersion(), fragment.maxGlslVersion());
    vertex.setGlslVersion(version);
    fragment.setGlslVersion(version);
    vertex.setOpenGLES(m_capabilities.isOpenGLES());
    fragment.setOpenGLES(m_capabilities.isOpenGLES());

    // GL_OES_standard_derivatives adds functions such as dFdx, which work in fragment shaders, so
    // the vertex stage is left alone.
    if (m_fragmentComputedFlatNormals) {
        if (m_capabilities.isOpenGLES()) fragment.addPreambleLine("#extension GL_OES_standard_derivatives : enable");
        fragment.addPreambleLine("#define WVK_FRAGMENT_COMPUTED_FLAT_NORMALS");
    }

    // The interpolation setting concerns a value passed between the stages, so vertex and fragment
    // are changed alike. Where OpenGL 3.0 is supported a version of 120 is raised to 130 while 150
    // stays; elsewhere the extension supplies the qualifier.
    if (m_flatNormalInterpolation) {
        if (m_capabilities.supportsOpenGLVer(3, 0)) {
            // "flat" is part of GLSL from 1.30 on.
            if (vertex.glslVersion() < 130) vertex.setGlslVersion(130);
            if (fragment.glslVersion() < 130) fragment.setGlslVersion(130);
        } else {
            vertex.addPreambleLine("#extension GL_EXT_gpu_shader4 : require");
            fragment.addPreambleLine("#extension GL_EXT_gpu_shader4 : require");
        }
        vertex.addPreambleLine("#define WVK_NORMAL_INTERPOLATION_FLAT");
        fragment.addPreambleLine("#define WVK_NORMAL_INTERPOLATION_FLAT");
    }

    const String vertexSource = vertex.combinedSource();
    const String fragmentSource = fragment.combinedSource();

    ref<ShaderProgram> program = new ShaderProgram(m_programName);
    program->addShader(new Shader(Shader::VERTEX_SHADER, m_programName + "-vert", vertexSource));
    program->addShader(new Shader(Shader::FRAGMENT_SHADER, m_programName + "-frag", fragmentSource));

    if (!m_geometryCodes.empty()) {
        ShaderSourceCombiner geometry(&m_geometryCodes, &m_geometryCodeNames);
        // Version 0 lets the geometry stage take the highest version among its own snippets; the
        // preamble lines above are not passed to it.
        geometry.setGlslVersion(0);
        geometry.setOpenGLES(false);
        geometry.setAddFileBanners(true);
        program->addShader(new Shader(Shader::GEOMETRY_SHADER, m_programName + "-geo", geometry.combinedSource()));
    }
    return program;
}

// Reads the first line only, which must end in a newline: "#version 150 core" splits into three
// pieces and gives 150. A source that starts with a comment or a blank line gives 0, as does a
// number that cannot be read.
uint32_t ShaderProgramGenerator::glslVersionOfSource(const String& code) {
    const size_t lineEnd = code.find("\n");
    if (lineEnd == String::npos) return 0;
    const std::vector<String> pieces = code.subStr(0, lineEnd).split(" ");
    if (pieces.empty() || pieces[0] != L"#version") return 0;
    if (pieces.size() < 2) return 0;
    bool ok = false;
    const unsigned int version = pieces[1].toUInt(&ok);
    return ok ? version : 0;
}

// Only the first word counts, so "uniform vec4 a;" qualifies and "flat varying vec3 b;" does not.
bool ShaderProgramGenerator::isDeclarationLine(const String& line) {
    const std::wstring word = firstWordWithMore(line);
    return word == L"uniform" || word == L"attribute" || word == L"varying";
}

bool ShaderProgramGenerator::isExtensionLine(const String& line) {
    return firstWordWithMore(line) == L"#extension";
}

// Splits off the lines that must go ahead of the code. Between the markers each line is taken, so
// an #ifdef around an #extension moves along with it; outside, only #extension lines are. The
// marker lines themselves are dropped, and a section left open runs to the end of that snippet,
// since inSection starts afresh on each call.
std::vector<String> ShaderProgramGenerator::separateExtensionLines(const std::vector<String>& lines,
                                                                   std::vector<String>* extensionLines) {
    WVK_ASSERT_TEXT(extensionLines, "extensionRelatedSourceLines");
    std::vector<String> remaining;
    bool inSection = false;
    for (const String& line : lines) {
        if (contains(line, L"!WVK_BEGIN_EXTENSION_SECTION")) {
            inSection = true;
        } else if (contains(line, L"!WVK_END_EXTENSION_SECTION")) {
            inSection = false;
        } else if (inSection || isExtensionLine(line)) {
            if (extensionLines) extensionLines->push_back(line);
        } else {
            remaining.push_back(line);
        }
    }
    return remaining;
}

} // namespace wvk
