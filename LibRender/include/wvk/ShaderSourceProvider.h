#pragma once

#include "wvk/CharArray.h"
#include "wvk/Object.h"
#include "wvk/ShaderSourceRepository.h"
#include "wvk/String.h"

#include <vector>

namespace wvk {

class OpenGLCapabilities;

// The process-wide source of GLSL text for the shader program generator:
// built-in snippets from a replaceable repository, and snippet files
// ("<name>.glsl") from search directories. Neither path falls back to the
// other.
class ShaderSourceProvider : public Object {
public:
    ShaderSourceProvider();
    ~ShaderSourceProvider() override;

    static ShaderSourceProvider* instance();

    String getSourceFromRepository(ShaderSourceRepository::ShaderIdent shaderIdent,
                                   const OpenGLCapabilities& capabilities);
    // The first file found, byte by byte; empty when none is found.
    String getSourceFromFile(const String& shaderName);

    void setSourceRepository(ShaderSourceRepository* sourceRepository);
    // Directories are joined to the file name as given: end each with its separator.
    void addFileSearchDirectory(const String& directory);

    // The file's lines, each followed by a line feed (also the last read,
    // which meets the end of the file). False when it does not open.
    static bool readFile(const String& fileName, CharArray* fileContents);

private:
    ref<ShaderSourceRepository> m_sourceRepository;
    std::vector<String> m_searchDirectories;
};

} // namespace wvk
