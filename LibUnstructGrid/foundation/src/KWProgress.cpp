/*
 * Maps percentages of a subtask onto the range its caller set aside, and passes the results to a
 * progress object. The base class itself reports nothing and is not cancelled. The free functions
 * accept a null object, so code can run without progress reporting. Nested work pushes a range,
 * reports 0 to 100 inside it and then pops it with the value the push returned.
 */
#include "KWProgress.h"

#include <cstdarg>
#include <cstdint>

KWProgress::KWProgress() : m_range(0, 100), m_iDepth(0) {}

KWProgress::~KWProgress() = default;

void KWProgress::SetProgress(int) {}

bool KWProgress::IsCancelled()
{
    return false;
}

void KWProgress::SetMessage(const KWString&) {}

int KWProgress::ToAbsolute(int percent) const
{
    if (m_range.min == 0 && m_range.max == 100)
        return percent;
    // Single precision on purpose: the values reported depend on it.
    const float scaled = static_cast<float>(percent) / 100.0f * static_cast<float>(m_range.GetLength()) + 0.5f;
    // Percentages are not clamped; keep far-out values from overflowing.
    int64_t offset;
    if (scaled >= 2147483648.0f)
        offset = INT32_MAX;
    else if (scaled < -2147483648.0f)
        offset = INT32_MIN;
    else
        offset = static_cast<int>(scaled);
    const int64_t value = offset + m_range.min;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(value);
}

void KWProgressSetPercent(KWProgress* p, int percent)
{
    if (p)
        p->SetProgress(p->ToAbsolute(percent));
}

void KWProgressSetCount(KWProgress* p, int done, int total)
{
    if (!p)
        return;
    // 64-bit product: large models count past 2^31 / 100 items.
    const int percent = (total != 0 && done >= 0) ? static_cast<int>(int64_t(done) * 100 / total) : 100;
    KWProgressSetPercent(p, percent);
}

bool KWProgressIsCancelled(KWProgress* p)
{
    return p && p->IsCancelled();
}

// True asks the caller to stop; in that case no progress is reported.
bool KWProgressUpdate(KWProgress* p, int percent)
{
    if (!p)
        return false;
    if (p->IsCancelled())
        return true;
    p->SetProgress(p->ToAbsolute(percent));
    return false;
}

void KWProgressMessage(KWProgress* p, const wchar_t* format, ...)
{
    if (!p)
        return;
    va_list args;
    va_start(args, format);
    const KWString text(format, args);
    va_end(args);
    p->SetMessage(text);
}

// Takes finished text, so percent signs in it are not read as format directives.
void KWProgressMessage(KWProgress* p, const KWString& text)
{
    if (p)
        p->SetMessage(text);
}

KWIntRange KWProgressPushRange(KWProgress* p, int fromPercent, int toPercent)
{
    if (!p)
        return KWIntRange(0, 100);
    const KWIntRange saved = p->m_range;
    // Both ends are mapped through the current range before it is replaced; that is what makes
    // ranges nest.
    const int from = p->ToAbsolute(fromPercent);
    const int to = p->ToAbsolute(toPercent);
    p->m_range = KWIntRange(from, to);
    ++p->m_iDepth;
    return saved;
}

KWIntRange KWProgressPushRange(KWProgress* p, const KWIntRange& percents)
{
    return KWProgressPushRange(p, percents.min, percents.max);
}

// The object keeps no stack of ranges, so callers must hand back the saved values in reverse order
// of the pushes.
void KWProgressPopRange(KWProgress* p, const KWIntRange& saved)
{
    if (!p)
        return;
    p->m_range = saved;
    --p->m_iDepth;
}
