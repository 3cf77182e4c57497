/*
 * Supplies GLSL text from two separate sources: a replaceable repository of built-in snippets, and
 * .glsl files looked up by name in a list of directories. Neither falls back to the other, and a
 * lookup that finds nothing gives String(). The shared instance starts with its own repository and
 * no directories, so file lookups find nothing until addFileSearchDirectory has been called.
 */
#include "wvk/ShaderSourceProvider.h"

#include "wvk/Assert.h"

#include <fstream>
#include <string>

namespace wvk {

ShaderSourceProvider::ShaderSourceProvider() : m_sourceRepository(new ShaderSourceRepository) {}

ShaderSourceProvider::~ShaderSourceProvider() {}

ShaderSourceProvider* ShaderSourceProvider::instance() {
    // Made once, on first use; released at process exit.
    static const ref<ShaderSourceProvider> s_instance(new ShaderSourceProvider);
    return s_instance.p();
}

String ShaderSourceProvider::getSourceFromRepository(ShaderSourceRepository::ShaderIdent shaderIdent,
                                                     const OpenGLCapabilities& capabilities) {
    WVK_ASSERT(m_sourceRepository.notNull());
    if (m_sourceRepository.isNull()) return String();
    return m_sourceRepository->shaderSource(shaderIdent, capabilities);
}

String ShaderSourceProvider::getSourceFromFile(const String& shaderName) {
    if (m_searchDirectories.empty()) return String();
    const String fileName = shaderName + ".glsl";
    // Directories are tried in the order they were added, and the first readable file wins. The
    // names are joined as they stand, so a directory needs its trailing separator: "shaders/" and
    // "fs_Text" give "shaders/fs_Text.glsl".
    for (const String& directory : m_searchDirectories) {
        CharArray contents;
        if (readFile(directory + fileName, &contents)) return String(contents.ptr(), contents.size());
    }
    return String();
}

void ShaderSourceProvider::setSourceRepository(ShaderSourceRepository* sourceRepository) {
    m_sourceRepository = sourceRepository;
}

void ShaderSourceProvider::addFileSearchDirectory(const String& directory) {
    m_searchDirectories.push_back(directory);
}

bool ShaderSourceProvider::readFile(const String& fileName, CharArray* fileContents) {
    WVK_ASSERT(fileContents);
    if (!fileContents) return false;

    const CharArray path = fileName.toUtf8();
    std::ifstream stream(path.ptr());
    if (!stream.is_open()) return false;

    CharArray contents;
    std::string line;
    while (stream.good()) {
        std::getline(stream, line);
        for (char c : line) contents.push_back(c);
        // getline strips the line break, and GLSL needs it to end // comments and # directives.
        contents.push_back('\n');
    }
    *fileContents = contents;
    return true;
}

} // namespace wvk
