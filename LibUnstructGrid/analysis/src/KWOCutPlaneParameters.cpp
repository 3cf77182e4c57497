/*
 * Holds the settings of one cutting plane: where it lies, which results are shown on it and how,
 * and a count of changes. Most setters pass their field and the counter to KWUpdateParameter
 * together, while the rest write the fields and raise the counter themselves. Copying takes the
 * counter along and the equality test checks it first, so a copy equals its source only while
 * neither has counted a further change. A static search finds an object by its id in an array of
 * pointers.
 */
#include "KWOCutPlaneParameters.h"
#include "KWParameterUpdate.h"

#include "KWGeometricPrimitives.h"
#include "KWMath.h"

namespace {

// Used by operator== for the double fields that go through KWIsEqual. It is separate from
// m_tolerance, which is itself one of the values compared.
const double kEqualTolerance = 1e-12;

} // namespace

// The plane starts at the origin with its normal along +z, and of the three result flags only the
// scalar one starts at 1. The paired value is the float 0.1 widened to double, about 0.1000000015,
// so a later SetPairedValue(1, 0.1) counts as a change, because the comparison there is exact.
KWCutPlaneParameters::KWCutPlaneParameters()
    : m_id(-1), m_name("Cutting plane"), m_planePoint(0.0, 0.0, 0.0), m_planeNormal(0.0, 0.0, 1.0), m_scalarFlag(1),
      m_contourFlag(0), m_vectorFlag(0), m_pairedValue(static_cast<double>(0.1f)), m_pairedMode(1),
      m_displayValue1(0.5), m_displayValue2(0.5), m_displayValue3(0.0), m_displayFlag1(0), m_displayFlag2(0),
      m_elementVisibleMask(0), m_elementVisibleCriterion(0), m_tolerance(1e-10), m_displayFlag3(0), m_untrackedFlag(0),
      m_changeCount(0)
{
}

// The change count is copied too, because operator== compares it and a copy with a fresh count
// could differ from its source at once. A new field has to be added here, in operator= and in
// operator==, or copies lose it without any error.
KWCutPlaneParameters::KWCutPlaneParameters(const KWCutPlaneParameters& other)
    : KWRefCountClass(other), m_id(other.m_id), m_name(other.m_name), m_planePoint(other.m_planePoint),
      m_planeNormal(other.m_planeNormal), m_scalarResultId(other.m_scalarResultId), m_scalarFlag(other.m_scalarFlag),
      m_contourResultId(other.m_contourResultId), m_contourFlag(other.m_contourFlag),
      m_vectorResultId(other.m_vectorResultId), m_vectorFlag(other.m_vectorFlag), m_pairedValue(other.m_pairedValue),
      m_pairedMode(other.m_pairedMode), m_displayValue1(other.m_displayValue1), m_displayValue2(other.m_displayValue2),
      m_displayValue3(other.m_displayValue3), m_displayFlag1(other.m_displayFlag1),
      m_displayFlag2(other.m_displayFlag2), m_elementVisibleMask(other.m_elementVisibleMask),
      m_elementVisibleCriterion(other.m_elementVisibleCriterion), m_tolerance(other.m_tolerance),
      m_displayFlag3(other.m_displayFlag3), m_untrackedFlag(other.m_untrackedFlag),
      m_transformations(other.m_transformations), m_changeCount(other.m_changeCount)
{
}

// Assigns field by field without calling the base class's assignment, so the target keeps the
// KWRefCountClass state it already had.
KWCutPlaneParameters& KWCutPlaneParameters::operator=(const KWCutPlaneParameters& other)
{
    if (this == &other)
        return *this;
    m_id = other.m_id;
    m_name = other.m_name;
    m_planePoint = other.m_planePoint;
    m_planeNormal = other.m_planeNormal;
    m_scalarResultId = other.m_scalarResultId;
    m_scalarFlag = other.m_scalarFlag;
    m_contourResultId = other.m_contourResultId;
    m_contourFlag = other.m_contourFlag;
    m_vectorResultId = other.m_vectorResultId;
    m_vectorFlag = other.m_vectorFlag;
    m_pairedValue = other.m_pairedValue;
    m_pairedMode = other.m_pairedMode;
    m_displayValue1 = other.m_displayValue1;
    m_displayValue2 = other.m_displayValue2;
    m_displayValue3 = other.m_displayValue3;
    m_displayFlag1 = other.m_displayFlag1;
    m_displayFlag2 = other.m_displayFlag2;
    m_elementVisibleMask = other.m_elementVisibleMask;
    m_elementVisibleCriterion = other.m_elementVisibleCriterion;
    m_tolerance = other.m_tolerance;
    m_displayFlag3 = other.m_displayFlag3;
    m_untrackedFlag = other.m_untrackedFlag;
    m_transformations = other.m_transformations;
    // Replaces the target's count and does not raise it, so the number can go down: a target at 9
    // assigned from a source at 4 ends at 4.
    m_changeCount = other.m_changeCount;
    return *this;
}

KWCutPlaneParameters::~KWCutPlaneParameters() {}

// Equality covers the count as well as the settings. Two objects with the same settings, one at
// count 2 and the other at 4, are unequal.
KWbool KWCutPlaneParameters::operator==(const KWCutPlaneParameters& other) const
{
    if (m_changeCount != other.m_changeCount)
        return false;
    if (m_id != other.m_id)
        return false;
    if (m_name != other.m_name)
        return false;
    // Point and normal go into one call, so the plane is judged as a whole and not field by field.
    if (!KWIsSamePlane(m_planePoint, m_planeNormal, other.m_planePoint, other.m_planeNormal))
        return false;
    if (m_scalarResultId != other.m_scalarResultId || m_scalarFlag != other.m_scalarFlag)
        return false;
    if (m_contourResultId != other.m_contourResultId || m_contourFlag != other.m_contourFlag)
        return false;
    if (m_vectorResultId != other.m_vectorResultId || m_vectorFlag != other.m_vectorFlag)
        return false;
    // SetPairedValue compares exactly, so even a change too small for this tolerance raises the
    // counter there.
    if (!KWIsEqual(m_pairedValue, other.m_pairedValue, kEqualTolerance))
        return false;
    if (m_pairedMode != other.m_pairedMode)
        return false;
    if (!KWIsEqual(m_displayValue1, other.m_displayValue1, kEqualTolerance) ||
        !KWIsEqual(m_displayValue2, other.m_displayValue2, kEqualTolerance) ||
        !KWIsEqual(m_displayValue3, other.m_displayValue3, kEqualTolerance))
        return false;
    if (!KWIsEqual(m_tolerance, other.m_tolerance, kEqualTolerance))
        return false;
    if (m_displayFlag2 != other.m_displayFlag2 || m_displayFlag1 != other.m_displayFlag1)
        return false;
    if (m_elementVisibleMask != other.m_elementVisibleMask ||
        m_elementVisibleCriterion != other.m_elementVisibleCriterion)
        return false;
    if (m_displayFlag3 != other.m_displayFlag3 || m_untrackedFlag != other.m_untrackedFlag)
        return false;
    return m_transformations == other.m_transformations;
}

void KWCutPlaneParameters::SetID(int id)
{
    // The counter's address goes along with the field, so a setter must not write its field
    // directly and leave the count behind. The other one-line setters follow the same pattern.
    KWUpdateParameter(&m_id, id, &m_changeCount);
}

void KWCutPlaneParameters::SetName(const KWString& name)
{
    KWUpdateParameter(&m_name, name, &m_changeCount);
}

void KWCutPlaneParameters::SetPlanePoint(const KWVector& point)
{
    KWUpdateParameter(&m_planePoint, point, &m_changeCount);
}

void KWCutPlaneParameters::SetPlaneNormal(const KWVector& normal)
{
    KWUpdateParameter(&m_planeNormal, normal, &m_changeCount);
}

void KWCutPlaneParameters::SetScalarResultId(const KWIntCoord2D& id)
{
    KWUpdateParameter(&m_scalarResultId, id, &m_changeCount);
}

void KWCutPlaneParameters::SetScalarFlag(KWubyte flag)
{
    KWUpdateParameter(&m_scalarFlag, flag, &m_changeCount);
}

void KWCutPlaneParameters::SetContourResultId(const KWIntCoord2D& id)
{
    KWUpdateParameter(&m_contourResultId, id, &m_changeCount);
}

void KWCutPlaneParameters::SetContourFlag(KWubyte flag)
{
    KWUpdateParameter(&m_contourFlag, flag, &m_changeCount);
}

void KWCutPlaneParameters::SetVectorResultId(const KWIntCoord2D& id)
{
    KWUpdateParameter(&m_vectorResultId, id, &m_changeCount);
}

void KWCutPlaneParameters::SetVectorFlag(KWubyte flag)
{
    KWUpdateParameter(&m_vectorFlag, flag, &m_changeCount);
}

// Mode and value form one setting: if either differs, both are written and the count rises by one,
// not two. A NaN value never equals itself, so setting it counts as a change on each call.
void KWCutPlaneParameters::SetPairedValue(KWubyte mode, double value)
{
    if (m_pairedMode == mode && m_pairedValue == value)
        return;
    m_pairedMode = mode;
    m_pairedValue = value;
    ++m_changeCount;
}

void KWCutPlaneParameters::SetDisplayValue1(double value)
{
    KWUpdateParameter(&m_displayValue1, value, &m_changeCount);
}

void KWCutPlaneParameters::SetDisplayValue2(double value)
{
    KWUpdateParameter(&m_displayValue2, value, &m_changeCount);
}

void KWCutPlaneParameters::SetDisplayValue3(double value)
{
    KWUpdateParameter(&m_displayValue3, value, &m_changeCount);
}

void KWCutPlaneParameters::SetDisplayFlag1(KWubyte flag)
{
    KWUpdateParameter(&m_displayFlag1, flag, &m_changeCount);
}

void KWCutPlaneParameters::SetDisplayFlag2(KWubyte flag)
{
    KWUpdateParameter(&m_displayFlag2, flag, &m_changeCount);
}

void KWCutPlaneParameters::SetDisplayFlag3(KWubyte flag)
{
    KWUpdateParameter(&m_displayFlag3, flag, &m_changeCount);
}

// Mask and criterion are handled as a pair like the paired value, with one count for a change in
// either or both.
void KWCutPlaneParameters::SetElementVisibleCriterion(KWubyte mask, KWubyte criterion)
{
    if (m_elementVisibleMask == mask && m_elementVisibleCriterion == criterion)
        return;
    m_elementVisibleMask = mask;
    m_elementVisibleCriterion = criterion;
    ++m_changeCount;
}

// Either pointer may be null when the caller wants only the other value.
void KWCutPlaneParameters::GetElementVisibleCriterion(KWubyte* mask, KWubyte* criterion) const
{
    if (mask)
        *mask = m_elementVisibleMask;
    if (criterion)
        *criterion = m_elementVisibleCriterion;
}

void KWCutPlaneParameters::SetTolerance(double tolerance)
{
    KWUpdateParameter(&m_tolerance, tolerance, &m_changeCount);
}

void KWCutPlaneParameters::SetTransformations(const KWMatrix4Array& transformations)
{
    // There is no comparison here, so handing in an equal array still raises the count and makes
    // this object differ from an earlier copy.
    m_transformations = transformations;
    ++m_changeCount;
}

// Returns the position in the list, not the id, and -1 for a null list, a count of zero or less,
// or no match. The first match wins: with entries null, id 7, id 7, a search for 7 gives 1. Since
// new objects have id -1, a search for -1 finds the first one whose id was not set.
int KWCutPlaneParameters::FindParametersByID(const KWCutPlaneParameters* const* list, int count, int id)
{
    if (!list)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (list[i] && list[i]->m_id == id)
            return i;
    }
    return -1;
}
