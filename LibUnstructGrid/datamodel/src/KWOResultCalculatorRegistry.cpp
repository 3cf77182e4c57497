/*
 * Keeps calculator factories under unique ids and creates calculators from them by position.
 * Callers register factories, then read ids or create calculators by index; an index past the end
 * gives a default-constructed id or reference without a failed assertion.
 */
#include "KWOResultCalculatorRegistry.h"

#include "wvk/Assert.h"

#include <algorithm>

namespace {
const char* const kAssertSource = "LibUnstructGrid/KWOResultCalculatorRegistry";
}

bool KWResultCalculatorRegistry::registerFactory(const wvk::String& id, KWResultCalculatorFactory* factory)
{
    if (!factory) {
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "factory", nullptr);
        return false;
    }
    for (const Entry& entry : m_entryArr) {
        if (entry.id == id)
            return false;
    }
    m_entryArr.push_back(Entry{id, wvk::ref<KWResultCalculatorFactory>(factory)});
    // push_heap needs the earlier entries to form a heap already, which each registration
    // preserves. It can move entries: after "b", adding "c" puts "c" at index 0, so indices read
    // earlier may name another factory.
    std::push_heap(m_entryArr.begin(), m_entryArr.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    return true;
}

wvk::String KWResultCalculatorRegistry::factoryId(size_t index) const
{
    return index < m_entryArr.size() ? m_entryArr[index].id : wvk::String();
}

wvk::ref<KWResultCalculator> KWResultCalculatorRegistry::createCalculator(size_t index) const
{
    if (index >= m_entryArr.size())
        return wvk::ref<KWResultCalculator>();
    const Entry& entry = m_entryArr[index];
    if (!entry.factory.notNull()) {
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "entry.factory.notNull()", nullptr);
        return wvk::ref<KWResultCalculator>();
    }
    return entry.factory->create();
}
