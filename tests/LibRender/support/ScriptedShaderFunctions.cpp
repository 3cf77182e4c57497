/*
 * Plays the driver's side of shader compilation and program linking from values the test sets.
 * Most overrides first call the recording base, which logs the call, and then write or return the
 * scripted answer in place of the base's result. Status, log text and uniform queries read the
 * public fields, while source and matrix uploads are stored there for the test to inspect.
 * ScriptedGroup installs such a table in a context group and brings one context up and down around
 * the test.
 */
#include "ScriptedShaderFunctions.h"

#include <algorithm>
#include <cstring>

namespace {

const GLenum COMPILE_STATUS = 0x8B81;
const GLenum LINK_STATUS = 0x8B82;
const GLenum VALIDATE_STATUS = 0x8B83;
const GLenum INFO_LOG_LENGTH = 0x8B84;
const GLenum ACTIVE_UNIFORMS = 0x8B86;
const GLenum ACTIVE_UNIFORM_MAX_LENGTH = 0x8B87;
const GLenum CURRENT_PROGRAM = 0x8B8D;

// OpenGL counts the terminating NUL in a log's length.
GLint logLength(const std::string& log) {
    // An empty log reports 0, with no terminator counted; "abc" reports 4.
    return log.empty() ? 0 : static_cast<GLint>(log.size() + 1);
}

// Copies as OpenGL does: the text is cut to fit, always terminated, and length excludes the NUL.
// "abc" with bufSize 3 gives "ab" and length 2.
void copyText(const std::string& text, GLsizei bufSize, GLsizei* length, GLchar* out) {
    // Without room for the NUL nothing is written, not even length; this also keeps bufSize - 1
    // from going negative before the cast to size_t.
    if (bufSize < 1) return;
    const size_t n = std::min(text.size(), static_cast<size_t>(bufSize - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    if (length) *length = static_cast<GLsizei>(n);
}

} // namespace

void ScriptedShaderFunctions::glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string,
                                             const GLint* length) {
    // Only the first string is logged and stored, read up to its NUL; count is logged as passed.
    // With no strings or a null array, first is null, is logged as "null", and an earlier stored
    // source stays.
    const char* first = count > 0 && string ? string[0] : nullptr;
    log.calls.push_back(Call("glShaderSource", shader, count, first, length));
    if (first) sources[shader] = first;
}

GLboolean ScriptedShaderFunctions::glIsShader(GLuint shader) {
    // Called for its log entry; the returned value is dropped in favour of the field.
    RecordingFunctions::glIsShader(shader);
    return isShader;
}

void ScriptedShaderFunctions::glGetShaderiv(GLuint shader, GLenum pname, GLint* params) {
    RecordingFunctions::glGetShaderiv(shader, pname, params);
    if (pname == COMPILE_STATUS) {
        // An entry for this shader overrides the general status, so compileStatusOf[2] = 0 fails
        // shader 2 while the others still compile. Names other than the two handled here leave
        // params unwritten.
        auto it = compileStatusOf.find(shader);
        *params = it != compileStatusOf.end() ? it->second : compileStatus;
    } else if (pname == INFO_LOG_LENGTH) {
        *params = logLength(shaderLog);
    }
}

void ScriptedShaderFunctions::glGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
    RecordingFunctions::glGetShaderInfoLog(shader, bufSize, length, infoLog);
    copyText(shaderLog, bufSize, length, infoLog);
}

GLboolean ScriptedShaderFunctions::glIsProgram(GLuint program) {
    RecordingFunctions::glIsProgram(program);
    return isProgram;
}

void ScriptedShaderFunctions::glGetProgramiv(GLuint program, GLenum pname, GLint* params) {
    RecordingFunctions::glGetProgramiv(program, pname, params);
    switch (pname) {
    case LINK_STATUS:
        *params = linkStatus;
        break;
    case VALIDATE_STATUS:
        *params = validateStatus;
        break;
    case INFO_LOG_LENGTH:
        *params = logLength(programLog);
        break;
    case ACTIVE_UNIFORMS:
        *params = static_cast<GLint>(activeUniforms.size());
        break;
    case ACTIVE_UNIFORM_MAX_LENGTH: {
        // The longest name including its NUL, or 0 without uniforms: "u_values[0]" has 11
        // characters and gives 12, so a buffer of that size holds any listed name whole.
        GLint longest = 0;
        for (const ActiveUniform& u : activeUniforms) longest = std::max(longest, logLength(u.name));
        *params = longest;
        break;
    }
    // Other queries are logged but leave params as the caller set it.
    default:
        break;
    }
}

void ScriptedShaderFunctions::glGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
    RecordingFunctions::glGetProgramInfoLog(program, bufSize, length, infoLog);
    copyText(programLog, bufSize, length, infoLog);
}

void ScriptedShaderFunctions::glGetActiveUniform(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length,
                                                 GLint* size, GLenum* type, GLchar* name) {
    RecordingFunctions::glGetActiveUniform(program, index, bufSize, length, size, type, name);
    // An index past the list leaves all outputs untouched, so callers see their own initial
    // values. Otherwise size and type must be non-null; only length may be null.
    if (index >= activeUniforms.size()) return;
    const ActiveUniform& u = activeUniforms[index];
    copyText(u.name, bufSize, length, name);
    *size = u.size;
    *type = u.type;
}

GLint ScriptedShaderFunctions::glGetUniformLocation(GLuint program, const GLchar* name) {
    RecordingFunctions::glGetUniformLocation(program, name);
    for (const ActiveUniform& u : activeUniforms) {
        // The array suffix is cut off, so "u_values[0]" is found as "u_values". A name without a
        // bracket stays whole, because find then yields npos. The first match wins.
        const std::string base = u.name.substr(0, u.name.find('['));
        if (base == name) return u.location;
    }
    return -1;
}

GLint ScriptedShaderFunctions::glGetAttribLocation(GLuint program, const GLchar* name) {
    RecordingFunctions::glGetAttribLocation(program, name);
    auto it = attributeLocations.find(name);
    return it != attributeLocations.end() ? it->second : -1;
}

void ScriptedShaderFunctions::glGetIntegerv(GLenum pname, GLint* data) {
    RecordingFunctions::glGetIntegerv(pname, data);
    // The answer is the field the test set; nothing in this table updates it when programs change.
    if (pname == CURRENT_PROGRAM) *data = currentProgram;
}

void ScriptedShaderFunctions::glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose,
                                                 const GLfloat* value) {
    RecordingFunctions::glUniformMatrix3fv(location, count, transpose, value);
    // The log shows value only as an address, so the floats are copied here. Each upload replaces
    // what the location held, and a count of 2 stores 18 floats. The transpose flag is not
    // applied.
    matrixValues[location].assign(value, value + 9 * count);
}

void ScriptedShaderFunctions::glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose,
                                                 const GLfloat* value) {
    RecordingFunctions::glUniformMatrix4fv(location, count, transpose, value);
    // Shares the map with the 3x3 upload, so the vector's size tells which was last: 16 floats per
    // matrix here, 9 there.
    matrixValues[location].assign(value, value + 16 * count);
}

ScriptedGroup::ScriptedGroup() : group(new wvk::OpenGLContextGroup), gl(new ScriptedShaderFunctions) {
    // The table must be installed before the context is initialized, as that step uses it.
    group->setOpenGLFunctions(gl);
    context = new TestContext(group.p());
    group->initializeContextGroup(context.p());
    // Drops the calls made during setup so that a test's first calls() starts with its own.
    gl->log.take();
}

ScriptedGroup::~ScriptedGroup() {
    // A null group means the test already shut the context down, and a second shutdown is skipped.
    if (context->group()) {
        // A test may have cleared the flag; it is set again so that shutdown sees a current
        // context.
        context->current = true;
        group->contextAboutToBeShutdown(context.p());
    }
}
