/*
 * Keeps an ordered list of reference-counted uniforms, found by index or by a linear search on the
 * name. setUniform replaces an entry of equal name in place, so its index stays, and appends
 * otherwise.
 */
#include "wvk/UniformSet.h"

#include "wvk/Assert.h"

#include <cstring>

namespace wvk {

UniformSet::UniformSet() = default;

UniformSet::~UniformSet() = default;

Uniform* UniformSet::uniform(size_t index) {
    return index < m_uniforms.size() ? m_uniforms[index].p() : nullptr;
}

const Uniform* UniformSet::uniform(size_t index) const {
    return index < m_uniforms.size() ? m_uniforms[index].p() : nullptr;
}

Uniform* UniformSet::uniform(const char* name) {
    if (!name) return nullptr;
    for (const ref<Uniform>& u : m_uniforms) {
        if (std::strcmp(u->name(), name) == 0) return u.p();
    }
    return nullptr;
}

const Uniform* UniformSet::uniform(const char* name) const {
    return const_cast<UniformSet*>(this)->uniform(name);
}

void UniformSet::setUniform(Uniform* uniform) {
    WVK_ASSERT(uniform);
    if (!uniform) return;
    for (ref<Uniform>& u : m_uniforms) {
        if (std::strcmp(u->name(), uniform->name()) == 0) {
            if (u.p() != uniform) u = uniform;
            return;
        }
    }
    m_uniforms.push_back(uniform);
}

// Uniforms of source replace those of equal name here. If source is this set, each uniform finds
// itself, so count() doesn't grow during the loop.
void UniformSet::setUniforms(UniformSet* source) {
    if (!source) return;
    // By index: the source may be this set.
    for (size_t i = 0; i < source->count(); ++i) setUniform(source->uniform(i));
}

// Matches the object, not its name, so a different uniform of the same name stays. Later entries
// move down one index.
void UniformSet::removeUniform(Uniform* uniform) {
    for (std::vector<ref<Uniform>>::iterator it = m_uniforms.begin(); it != m_uniforms.end(); ++it) {
        if (it->p() == uniform) {
            m_uniforms.erase(it);
            return;
        }
    }
}

} // namespace wvk
