/*
 * Stores the settings of an iso volume together with a counter that tells whether they have
 * changed. The setters pass their field and the shared counter to KWUpdateParameter, except for
 * the element visibility pair, which is compared and counted directly. Copying and assignment
 * carry the counter along, and the equality operator compares it too, so equality covers the
 * change count as well as the settings. A static lookup finds an object in a list by its ID.
 */
#include "KWOIsoVolumeParameters.h"
#include "KWParameterUpdate.h"

#include "KWMath.h"
#include "wvk/Assert.h"

// An ID of -1 means that none has been assigned yet. The first three display flags start at 1, the
// fourth at 0.
KWIsoVolumeParameters::KWIsoVolumeParameters()
    : m_id(-1), m_name("Iso volume"), m_isoValue1(0.0), m_isoValue2(0.0), m_displayFlag1(1), m_displayFlag2(1),
      m_displayFlag3(1), m_displayFlag4(0), m_elementVisibleMask(0), m_elementVisibleCriterion(0), m_changeCount(0),
      m_untrackedFlag(0)
{
}

// The change counter is copied as well; without it, a copy of a modified object would not compare
// equal to its source. A new member has to be added here, in the assignment and in the comparison.
KWIsoVolumeParameters::KWIsoVolumeParameters(const KWIsoVolumeParameters& other)
    : KWRefCountClass(other), m_id(other.m_id), m_name(other.m_name), m_isoValue1(other.m_isoValue1),
      m_isoValue2(other.m_isoValue2), m_computeResultId(other.m_computeResultId),
      m_scalarResultId(other.m_scalarResultId), m_vectorResultId(other.m_vectorResultId),
      m_displayFlag1(other.m_displayFlag1), m_displayFlag2(other.m_displayFlag2), m_displayFlag3(other.m_displayFlag3),
      m_displayFlag4(other.m_displayFlag4), m_elementVisibleMask(other.m_elementVisibleMask),
      m_elementVisibleCriterion(other.m_elementVisibleCriterion), m_changeCount(other.m_changeCount),
      m_untrackedFlag(other.m_untrackedFlag)
{
}

// Only the settings and the counter are taken over; the base class part of this object is not
// assigned.
KWIsoVolumeParameters& KWIsoVolumeParameters::operator=(const KWIsoVolumeParameters& other)
{
    if (this == &other)
        return *this;
    m_id = other.m_id;
    m_name = other.m_name;
    m_isoValue1 = other.m_isoValue1;
    m_isoValue2 = other.m_isoValue2;
    m_computeResultId = other.m_computeResultId;
    m_scalarResultId = other.m_scalarResultId;
    m_vectorResultId = other.m_vectorResultId;
    m_displayFlag1 = other.m_displayFlag1;
    m_displayFlag2 = other.m_displayFlag2;
    m_displayFlag3 = other.m_displayFlag3;
    m_displayFlag4 = other.m_displayFlag4;
    m_elementVisibleMask = other.m_elementVisibleMask;
    m_elementVisibleCriterion = other.m_elementVisibleCriterion;
    // The counter is replaced, not incremented, so an assignment can lower it or leave it
    // unchanged.
    m_changeCount = other.m_changeCount;
    m_untrackedFlag = other.m_untrackedFlag;
    return *this;
}

KWIsoVolumeParameters::~KWIsoVolumeParameters() {}

KWbool KWIsoVolumeParameters::operator==(const KWIsoVolumeParameters& other) const
{
    // Equal settings are not enough. Changing the visibility mask from 0 to 1 and back to 0 adds 2
    // to the counter, so the object then differs from a copy taken before.
    if (m_changeCount != other.m_changeCount)
        return false;
    if (m_id != other.m_id)
        return false;
    if (m_name != other.m_name)
        return false;
    // Iso values are compared with a tolerance of 1e-12 instead of exactly.
    if (!KWIsEqual(m_isoValue1, other.m_isoValue1, 1e-12) || !KWIsEqual(m_isoValue2, other.m_isoValue2, 1e-12))
        return false;
    if (m_computeResultId != other.m_computeResultId || m_scalarResultId != other.m_scalarResultId ||
        m_vectorResultId != other.m_vectorResultId)
        return false;
    if (m_displayFlag4 != other.m_displayFlag4 || m_elementVisibleMask != other.m_elementVisibleMask ||
        m_elementVisibleCriterion != other.m_elementVisibleCriterion)
        return false;
    if (m_untrackedFlag != other.m_untrackedFlag)
        return false;
    return m_displayFlag1 == other.m_displayFlag1 && m_displayFlag2 == other.m_displayFlag2 &&
           m_displayFlag3 == other.m_displayFlag3;
}

void KWIsoVolumeParameters::SetID(int iID)
{
    // Negative IDs are not accepted, which keeps -1 free for objects without an ID.
    WVK_ASSERT(iID >= 0);
    KWUpdateParameter(&m_id, iID, &m_changeCount);
}

void KWIsoVolumeParameters::SetName(const KWString& name)
{
    KWUpdateParameter(&m_name, name, &m_changeCount);
}

// The two iso values are set independently and no order between them is enforced, so the first may
// be larger than the second.
void KWIsoVolumeParameters::SetIsoValue1(double value)
{
    KWUpdateParameter(&m_isoValue1, value, &m_changeCount);
}

void KWIsoVolumeParameters::SetIsoValue2(double value)
{
    KWUpdateParameter(&m_isoValue2, value, &m_changeCount);
}

void KWIsoVolumeParameters::SetComputeResultId(const KWIntCoord2D& id)
{
    KWUpdateParameter(&m_computeResultId, id, &m_changeCount);
}

void KWIsoVolumeParameters::SetScalarResultId(const KWIntCoord2D& id)
{
    KWUpdateParameter(&m_scalarResultId, id, &m_changeCount);
}

void KWIsoVolumeParameters::SetVectorResultId(const KWIntCoord2D& id)
{
    KWUpdateParameter(&m_vectorResultId, id, &m_changeCount);
}

void KWIsoVolumeParameters::SetDisplayFlag1(KWubyte flag)
{
    KWUpdateParameter(&m_displayFlag1, flag, &m_changeCount);
}

void KWIsoVolumeParameters::SetDisplayFlag2(KWubyte flag)
{
    KWUpdateParameter(&m_displayFlag2, flag, &m_changeCount);
}

void KWIsoVolumeParameters::SetDisplayFlag3(KWubyte flag)
{
    KWUpdateParameter(&m_displayFlag3, flag, &m_changeCount);
}

void KWIsoVolumeParameters::SetDisplayFlag4(KWubyte flag)
{
    KWUpdateParameter(&m_displayFlag4, flag, &m_changeCount);
}

void KWIsoVolumeParameters::SetElementVisibleCriterion(KWubyte mask, KWubyte criterion)
{
    // Mask and criterion form one setting: changing both raises the counter by 1, and passing the
    // current pair leaves it untouched.
    if (m_elementVisibleMask == mask && m_elementVisibleCriterion == criterion)
        return;
    m_elementVisibleMask = mask;
    m_elementVisibleCriterion = criterion;
    ++m_changeCount;
}

void KWIsoVolumeParameters::GetElementVisibleCriterion(KWubyte* pubElementVisibleMask,
                                                       KWubyte* pubElementVisibleCriterion) const
{
    WVK_ASSERT(pubElementVisibleMask);
    WVK_ASSERT(pubElementVisibleCriterion);
    // Each output is also checked at run time, so a null pointer skips that value and the other is
    // still written.
    if (pubElementVisibleMask)
        *pubElementVisibleMask = m_elementVisibleMask;
    if (pubElementVisibleCriterion)
        *pubElementVisibleCriterion = m_elementVisibleCriterion;
}

// Returns the position of the first object with this ID, or -1 if there is none or the list is
// null. Searching for -1 finds the first object that has no ID yet.
int KWIsoVolumeParameters::FindParametersByID(const KWIsoVolumeParameters* const* list, int count, int id)
{
    if (!list)
        return -1;
    for (int i = 0; i < count; ++i) {
        // Null entries are skipped but keep their place: in a list of null and an object with ID
        // 7, searching for 7 returns 1.
        if (list[i] && list[i]->m_id == id)
            return i;
    }
    return -1;
}
