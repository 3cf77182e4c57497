#pragma once

#include "wvk/Object.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/ShaderSourceRepository.h"
#include "wvk/String.h"

#include <cstdint>
#include <vector>

namespace wvk {

class ShaderProgram;
class ShaderSourceProvider;

// The text of one shader stage combined from its snippets: one version line,
// the defines and extension directives at the top, a banner before each
// snippet, and each declaration kept once.
class ShaderSourceCombiner {
public:
    ShaderSourceCombiner(const std::vector<String>* codes, const std::vector<String>* codeNames);

    // 0 takes the highest version the codes declare.
    void setGlslVersion(uint32_t glslVersion) { m_glslVersion = glslVersion; }
    void setOpenGLES(bool openGLES) { m_openGLES = openGLES; }
    void setAddFileBanners(bool addFileBanners) { m_addFileBanners = addFileBanners; }
    void addPreambleLine(const String& line) { m_preambleLines.push_back(line); }

    uint32_t glslVersion() const { return m_glslVersion; }
    uint32_t maxGlslVersion() const;
    String combinedSource() const;

private:
    const std::vector<String>* m_codes;
    const std::vector<String>* m_codeNames;
    std::vector<String> m_preambleLines;
    uint32_t m_glslVersion;
    bool m_openGLES;
    bool m_addFileBanners;
};

// Builds a shader program out of GLSL snippets: built-in ones by identifier,
// snippet files by name, or literal code. A value object used on the stack.
class ShaderProgramGenerator {
public:
    ShaderProgramGenerator(const String& programName, ShaderSourceProvider* sourceProvider,
                           const OpenGLCapabilities& capabilities);

    void addVertexCode(ShaderSourceRepository::ShaderIdent shaderIdent);
    void addFragmentCode(ShaderSourceRepository::ShaderIdent shaderIdent);
    void addGeometryCode(ShaderSourceRepository::ShaderIdent shaderIdent);
    // Literal code, named "Vert" and "Frag" in the banners.
    void addVertexCode(const String& code);
    void addFragmentCode(const String& code);
    // The snippet file "<name>.glsl" from the provider's search directories.
    void addVertexCodeFromFile(const String& shaderName);
    void addFragmentCodeFromFile(const String& shaderName);

    void configureStandardHeadlightColor();
    void configureStandardHeadlightColorClipped();
    void configureStandardHeadlightTexture();

    // Flat-shaded normals: the normal varying is not interpolated.
    void enableFlatNormalInterpolation() { m_flatNormalInterpolation = true; }
    // The fragment stage derives the normal from the position's derivatives.
    void enableFragmentComputedFlatNormals() { m_fragmentComputedFlatNormals = true; }

    // A new program with a vertex, a fragment and, when geometry snippets
    // were given, a geometry shader; nothing is compiled or linked here.
    ref<ShaderProgram> generate();

    // The version of a code's "#version" first line; 0 without one.
    static uint32_t glslVersionOfSource(const String& code);
    // "uniform", "attribute" or "varying" followed by more text.
    static bool isDeclarationLine(const String& line);
    static bool isExtensionLine(const String& line);
    // Moves extension directives and extension sections to extensionLines;
    // returns the other lines in order.
    static std::vector<String> separateExtensionLines(const std::vector<String>& lines,
                                                      std::vector<String>* extensionLines);

private:
    ShaderSourceProvider* m_sourceProvider;
    String m_programName;
    OpenGLCapabilities m_capabilities;
    std::vector<String> m_vertexCodes;
    std::vector<String> m_fragmentCodes;
    std::vector<String> m_geometryCodes;
    std::vector<String> m_vertexCodeNames;
    std::vector<String> m_fragmentCodeNames;
    std::vector<String> m_geometryCodeNames;
    bool m_flatNormalInterpolation;
    bool m_fragmentComputedFlatNormals;
};

} // namespace wvk
