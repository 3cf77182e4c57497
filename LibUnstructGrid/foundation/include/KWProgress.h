#pragma once

// Progress reporting for long kernel operations. The application derives
// from KWProgress and overrides SetProgress, IsCancelled and SetMessage; the
// kernel talks to it only through the free functions below, which do nothing
// for a null object. A nested task narrows the current range so that its own
// 0 to 100 percent map onto its share of the overall scale.

#include "KWString.h"
#include "KWValueTypes.h"

class KWProgress {
public:
    KWProgress();
    virtual ~KWProgress();

    // An absolute value on the overall scale.
    virtual void SetProgress(int value);
    virtual bool IsCancelled();
    virtual void SetMessage(const KWString& text);

    // The absolute value of a percentage of the running task.
    int ToAbsolute(int percent) const;

    const KWIntRange& GetRange() const { return m_range; }
    int GetDepth() const { return m_iDepth; }

private:
    friend KWIntRange KWProgressPushRange(KWProgress* p, int fromPercent, int toPercent);
    friend void KWProgressPopRange(KWProgress* p, const KWIntRange& saved);

    KWIntRange m_range;
    int m_iDepth;
};

void KWProgressSetPercent(KWProgress* p, int percent);
// done * 100 / total, truncated; 100 when total is 0 or done is negative.
void KWProgressSetCount(KWProgress* p, int done, int total);
bool KWProgressIsCancelled(KWProgress* p);
// True, without reporting, when the user cancelled; else reports percent.
bool KWProgressUpdate(KWProgress* p, int percent);
// printf-style; the format must be the caller's own text.
void KWProgressMessage(KWProgress* p, const wchar_t* format, ...);
// The text as it is ('%' is an ordinary character).
void KWProgressMessage(KWProgress* p, const KWString& text);
// Narrows the range to the part a nested task covers and returns the range
// to hand back to KWProgressPopRange; (0, 100) for a null object.
KWIntRange KWProgressPushRange(KWProgress* p, int fromPercent, int toPercent);
KWIntRange KWProgressPushRange(KWProgress* p, const KWIntRange& percents);
void KWProgressPopRange(KWProgress* p, const KWIntRange& saved);
