#pragma once

#include "wvk/Object.h"
#include "wvk/Uniform.h"

#include <cstddef>
#include <vector>

namespace wvk {

// Ordered uniforms with unique names (when filled through setUniform). The
// set holds a reference to each; a uniform may sit in several sets.
class UniformSet : public Object {
public:
    UniformSet();
    ~UniformSet() override;

    size_t count() const { return m_uniforms.size(); }
    // Null for an index out of range.
    Uniform* uniform(size_t index);
    const Uniform* uniform(size_t index) const;
    // The first uniform with that name, null when none.
    Uniform* uniform(const char* name);
    const Uniform* uniform(const char* name) const;

    // Replaces the uniform of the same name in place, else appends.
    void setUniform(Uniform* uniform);
    void setUniforms(UniformSet* source);
    // Removes that very object (not one of the same name).
    void removeUniform(Uniform* uniform);

private:
    std::vector<ref<Uniform>> m_uniforms;
};

} // namespace wvk
