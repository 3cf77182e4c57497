/*
 * Describes beam cross sections as flat float lists and stores which expansion, vector and
 * coordinates belong to which element. A list starts with the Y and Z offsets, followed by the
 * section's own parameters in the order of its name table; Create checks the length, builds the
 * matching class and fills it through SetParameters. KWElementExpansionData owns the expansions
 * handed to AddExpansion, and elements refer to them by the index it returns. Allocate must size
 * the per-element tables first, because the setters ignore elements outside them.
 */
#include "KWElementExpansion.h"

#include "wvk/Assert.h"

#include <climits>
#include <cmath>

namespace {

const char* const kAssertSource = "LibUnstructGrid/KWOElementExpansion";

// Slice count of new circular sections.
const int kDefaultSliceCount = 8;

// Parameters after the offsets, by section type code.
const int kSectionParameterCounts[] = {6, 2, 5, 1, 5, 5, 3, 8, 2};

// Writing at the current count appends, so names already in the list stay in front.
void AppendNames(KWStringArray& names, const char* const* texts, int n)
{
    for (int i = 0; i < n; ++i)
        names.SetAtGrow(names.GetNum(), KWString(texts[i]));
}

// Sets the offsets and the n floats after them; false, nothing set, when the
// list is shorter than the section's full list.
bool TakeValues(const KWFloatArray& values, int required, KWBeamCrossSection& section, float* out, int n)
{
    // The required count leaves out the two offsets and can exceed n: a section with an
    // Orientation requires one value more than the floats copied here, and its caller reads that
    // last one itself. Checking the full length before the first write keeps the old state whole
    // on failure.
    if (values.GetNum() < 2 + required)
        return false;
    section.SetOffset(values[0], values[1]);
    for (int i = 0; i < n; ++i)
        out[i] = values[2 + i];
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// KWBeamCrossSection

KWBeamCrossSection::KWBeamCrossSection(int sectionType)
    : KWElementExpansion(0, sectionType), m_fOffsetY(0.0f), m_fOffsetZ(0.0f)
{
}

// Returns a new section that the caller owns until it passes it on, or null for an unknown type or
// a list that is too short. Values beyond the needed length are ignored. The type indexes
// kSectionParameterCounts, so that table must follow the type codes and agree with the counts the
// classes use; a smaller entry would let through a list that SetParameters then refuses, leaving
// the section at zeros.
KWBeamCrossSection* KWBeamCrossSection::Create(int type, const KWFloatArray& parameters)
{
    // This one code is reported as a failed assertion; other unknown codes give null without a
    // report.
    if (type == -999) {
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, nullptr, "Unhandled cross section type");
        return nullptr;
    }
    // Must come before the count lookup below, which uses the type as an array index. A box, for
    // example, has 5 parameters and so needs 7 values.
    if (type < KW_BEAM_SECTION_IORH || type > KW_BEAM_SECTION_CONE)
        return nullptr;
    // A short list would leave the section half set.
    if (parameters.GetNum() < 2 + kSectionParameterCounts[type])
        return nullptr;

    KWBeamCrossSection* section = nullptr;
    switch (type) {
    case KW_BEAM_SECTION_IORH:
        section = new KWBeamCrossSectionIORH();
        break;
    case KW_BEAM_SECTION_PIPE:
        section = new KWBeamCrossSectionPipe();
        break;
    case KW_BEAM_SECTION_BOX:
        section = new KWBeamCrossSectionBox();
        break;
    case KW_BEAM_SECTION_CYLINDER:
        section = new KWBeamCrossSectionCylinder();
        break;
    case KW_BEAM_SECTION_L:
        section = new KWBeamCrossSectionL();
        break;
    case KW_BEAM_SECTION_CHANNEL:
        section = new KWBeamCrossSectionChannel();
        break;
    case KW_BEAM_SECTION_BAR:
        section = new KWBeamCrossSectionBar();
        break;
    case KW_BEAM_SECTION_UNSYMMETRIC_I:
        section = new KWBeamCrossSectionUnsymmetricI();
        break;
    // The range check has left the cone as the one remaining type. A new section type needs its
    // own case here, or it would be built as a cone.
    default:
        section = new KWBeamCrossSectionCone();
        break;
    }
    section->SetParameters(parameters);
    return section;
}

// Appends to both lists without clearing them. Names and values must be added in the same order
// and number, since a value is matched to its name by position. Starting from empty lists, the
// values come out in the layout that SetParameters takes.
void KWBeamCrossSection::GetParameters(KWStringArray& names, KWFloatArray& values) const
{
    names.SetAtGrow(names.GetNum(), KWString("OffsetY"));
    names.SetAtGrow(names.GetNum(), KWString("OffsetZ"));
    values.SetAtGrow(values.GetNum(), m_fOffsetY);
    values.SetAtGrow(values.GetNum(), m_fOffsetZ);
    AppendSectionParameterNames(names);
    values.Append(GetSectionParameters());
}

// The base section has offsets alone; with fewer than two values it keeps the old ones.
void KWBeamCrossSection::SetParameters(const KWFloatArray& values)
{
    if (values.GetNum() >= 2)
        SetOffset(values[0], values[1]);
}

// Offsets are lengths and scale along with the section's dimensions. The factor multiplies the
// current values, so repeated calls compound: 2 and then 3 gives 6 times the start.
void KWBeamCrossSection::Scale(float factor)
{
    m_fOffsetY *= factor;
    m_fOffsetZ *= factor;
}

// The base section has no outline to sweep, so the output vectors keep their contents.
void KWBeamCrossSection::BuildSurface(const KWVector&, const KWVector&, const KWVector&, const KWVector&,
                                      const KWVector&, unsigned int, unsigned int, std::vector<unsigned int>&,
                                      std::vector<wvk::Vec3f>&, std::vector<unsigned int>&, bool, float) const
{
}

int KWBeamCrossSection::GetDefaultSliceCount()
{
    return kDefaultSliceCount;
}

KWFloatArray KWBeamCrossSection::MakeParameterList(const float* values, int n)
{
    KWFloatArray list;
    // The list must have its n elements before the loop, which assigns by index and does not
    // append.
    list.Alloc(n, -1, true);
    for (int i = 0; i < n; ++i)
        list[i] = values[i];
    return list;
}

void KWBeamCrossSection::ScaleValues(float* values, int n, float factor)
{
    for (int i = 0; i < n; ++i)
        values[i] *= factor;
}

// Drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. Values out of range stop at
// the nearest int limit and NaN becomes 0.
int KWBeamCrossSection::TruncateToInt(float value)
{
    // Converting a float outside the int range is undefined.
    if (std::isnan(value))
        return 0;
    // The limit is 2^31 because a float cannot hold INT_MAX exactly. The next float below is
    // 2147483520, which still fits an int, so nothing between the two is missed.
    if (value >= 2147483648.0f)
        return INT_MAX;
    // -2^31 is exactly INT_MIN, so including the limit itself gives the same result as converting
    // it.
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

// ---------------------------------------------------------------------------
// The section classes

namespace {
// In each of these tables the position is the parameter's index in the section's value list, and
// there must be at least as many names as the class appends. Reordering a table would label values
// wrongly without any error.
const char* const kIORHNames[] = {"Height",       "WidthTop",    "ThicknessTop",
                                  "ThicknessWeb", "WidthBottom", "ThicknessBottom"};
const char* const kPipeNames[] = {"OuterDiameter", "Thickness"};
const char* const kBoxNames[] = {"Height", "Width", "ThicknessTop", "ThicknessWebs", "ThicknessBottom"};
const char* const kCylinderNames[] = {"OuterDiameter"};
// Used by both the L and the channel section: four floats, then the Orientation, which is kept
// apart as an int.
const char* const kLNames[] = {"Height", "Width", "ThicknessWeb", "ThicknessFlange", "Orientation"};
const char* const kBarNames[] = {"Height", "WidthTop", "WidthBottom"};
const char* const kUnsymmetricINames[] = {"Height",       "ThicknessWeb", "WidthTop",       "WidthTopPos",
                                          "ThicknessTop", "WidthBottom",  "WidthBottomPos", "ThicknessBottom"};
const char* const kConeNames[] = {"OuterDiameter1", "OuterDiameter2"};
} // namespace

// Sections whose parameters are all floats.
#define KW_FLOAT_SECTION_COMMON(Class, names)                                                                          \
    KWFloatArray Class::GetSectionParameters() const                                                                   \
    {                                                                                                                  \
        return MakeParameterList(m_afValues, NUM_PARAMETERS);                                                          \
    }                                                                                                                  \
    void Class::SetParameters(const KWFloatArray& values)                                                              \
    {                                                                                                                  \
        TakeValues(values, NUM_PARAMETERS, *this, m_afValues, NUM_PARAMETERS);                                         \
    }                                                                                                                  \
    void Class::Scale(float factor)                                                                                    \
    {                                                                                                                  \
        KWBeamCrossSection::Scale(factor);                                                                             \
        ScaleValues(m_afValues, NUM_PARAMETERS, factor);                                                               \
    }                                                                                                                  \
    void Class::AppendSectionParameterNames(KWStringArray& list) const                                                 \
    {                                                                                                                  \
        AppendNames(list, names, NUM_PARAMETERS);                                                                      \
    }

// Sections with an Orientation after their floats.
#define KW_ORIENTED_SECTION_COMMON(Class, names)                                                                       \
    KWFloatArray Class::GetSectionParameters() const                                                                   \
    {                                                                                                                  \
        KWFloatArray list = MakeParameterList(m_afValues, NUM_FLOAT_PARAMETERS + 1);                                   \
        list[NUM_FLOAT_PARAMETERS] = static_cast<float>(m_iOrientation);                                               \
        return list;                                                                                                   \
    }                                                                                                                  \
    void Class::SetParameters(const KWFloatArray& values)                                                              \
    {                                                                                                                  \
        if (TakeValues(values, NUM_FLOAT_PARAMETERS + 1, *this, m_afValues, NUM_FLOAT_PARAMETERS))                     \
            m_iOrientation = TruncateToInt(values[2 + NUM_FLOAT_PARAMETERS]);                                          \
    }                                                                                                                  \
    void Class::Scale(float factor)                                                                                    \
    {                                                                                                                  \
        KWBeamCrossSection::Scale(factor);                                                                             \
        ScaleValues(m_afValues, NUM_FLOAT_PARAMETERS, factor);                                                         \
    }                                                                                                                  \
    void Class::AppendSectionParameterNames(KWStringArray& list) const                                                 \
    {                                                                                                                  \
        AppendNames(list, names, NUM_FLOAT_PARAMETERS + 1);                                                            \
    }

// The empty initialiser sets the values to zero, so a section made directly reports zeros until
// SetParameters accepts a full list.
KWBeamCrossSectionIORH::KWBeamCrossSectionIORH() : KWBeamCrossSection(KW_BEAM_SECTION_IORH), m_afValues() {}
// Defines the parameter methods of the class. SetParameters changes nothing when the list is short
// and gives no sign of it; callers that need to know must check the length beforehand, as Create
// does.
KW_FLOAT_SECTION_COMMON(KWBeamCrossSectionIORH, kIORHNames)

KWBeamCrossSectionPipe::KWBeamCrossSectionPipe()
    : KWBeamCrossSection(KW_BEAM_SECTION_PIPE), m_afValues(),
      m_uSliceCount(static_cast<unsigned int>(kDefaultSliceCount))
{
}
// The slice count is not among the parameters: GetParameters does not report it, SetParameters
// does not change it and Scale leaves it alone.
KW_FLOAT_SECTION_COMMON(KWBeamCrossSectionPipe, kPipeNames)

KWBeamCrossSectionBox::KWBeamCrossSectionBox() : KWBeamCrossSection(KW_BEAM_SECTION_BOX), m_afValues() {}
KW_FLOAT_SECTION_COMMON(KWBeamCrossSectionBox, kBoxNames)

KWBeamCrossSectionCylinder::KWBeamCrossSectionCylinder()
    : KWBeamCrossSection(KW_BEAM_SECTION_CYLINDER), m_afValues(),
      m_uSliceCount(static_cast<unsigned int>(kDefaultSliceCount))
{
}
KW_FLOAT_SECTION_COMMON(KWBeamCrossSectionCylinder, kCylinderNames)

KWBeamCrossSectionL::KWBeamCrossSectionL() : KWBeamCrossSection(KW_BEAM_SECTION_L), m_afValues(), m_iOrientation(0) {}
// The Orientation travels as a float in the last place of the list and returns to an int through
// TruncateToInt, so 1.9 is stored as 1. Scale skips it because it is a code, not a length.
KW_ORIENTED_SECTION_COMMON(KWBeamCrossSectionL, kLNames)

KWBeamCrossSectionChannel::KWBeamCrossSectionChannel()
    : KWBeamCrossSection(KW_BEAM_SECTION_CHANNEL), m_afValues(), m_iOrientation(0)
{
}
// Shares the name table of the L section, so a change to kLNames alters the channel's names too.
KW_ORIENTED_SECTION_COMMON(KWBeamCrossSectionChannel, kLNames)

KWBeamCrossSectionBar::KWBeamCrossSectionBar() : KWBeamCrossSection(KW_BEAM_SECTION_BAR), m_afValues() {}
KW_FLOAT_SECTION_COMMON(KWBeamCrossSectionBar, kBarNames)

KWBeamCrossSectionUnsymmetricI::KWBeamCrossSectionUnsymmetricI()
    : KWBeamCrossSection(KW_BEAM_SECTION_UNSYMMETRIC_I), m_afValues()
{
}
// Eight parameters make this the longest list, ten values with the offsets.
KW_FLOAT_SECTION_COMMON(KWBeamCrossSectionUnsymmetricI, kUnsymmetricINames)

KWBeamCrossSectionCone::KWBeamCrossSectionCone()
    : KWBeamCrossSection(KW_BEAM_SECTION_CONE), m_afValues(),
      m_uSliceCount(static_cast<unsigned int>(kDefaultSliceCount))
{
}
KW_FLOAT_SECTION_COMMON(KWBeamCrossSectionCone, kConeNames)

float KWBeamCrossSectionCone::GetCircularSize() const
{
    // A cone has two end diameters; the larger one stands for its size, so 3 and 5 give 5
    // whichever end comes first.
    const float d1 = m_afValues[OUTER_DIAMETER_1];
    const float d2 = m_afValues[OUTER_DIAMETER_2];
    return d1 > d2 ? d1 : d2;
}

#undef KW_FLOAT_SECTION_COMMON
#undef KW_ORIENTED_SECTION_COMMON

// ---------------------------------------------------------------------------
// KWElementExpansionData

KWElementExpansionData::KWElementExpansionData(int coordinatesPerElement)
    : m_coordinates(nullptr), m_coordinatesPerElement(coordinatesPerElement), m_sharedExpansion(false), m_flag1(false),
      m_flag2(false)
{
}

// Deletes the coordinate table and the registered expansions. An expansion must therefore be
// registered once at most and not be deleted elsewhere; elements that share one should share its
// index. Null entries do no harm, as deleting null does nothing.
KWElementExpansionData::~KWElementExpansionData()
{
    delete m_coordinates;
    for (KWElementExpansion*& expansion : m_expansions) {
        delete expansion;
        expansion = nullptr;
    }
}

// Sizes the tables for the given number of elements and zeroes the vectors and coordinates; a
// negative count is taken as 0. Registered expansions are kept, so their indices stay good.
// Returns false when the coordinate table would be too large.
KWbool KWElementExpansionData::Allocate(int numElements, KWbool resetMap)
{
    const int n = numElements > 0 ? numElements : 0;
    m_elementMap.Alloc(n, -1, true);
    m_elementVectors.Alloc(n, -1, true);
    m_elementVectors.SetAll(KW_VECTOR_ZERO);
    // The old table goes first and the pointer is cleared, so the early return below cannot leave
    // it pointing at freed memory.
    delete m_coordinates;
    m_coordinates = nullptr;
    const int k = m_coordinatesPerElement;
    // With no coordinates per element there is no table, and that is not a failure. The size is
    // worked out in 64 bits because the product can pass the int range: 300000000 elements with 8
    // coordinates need 2400000000 entries, above INT_MAX, and are refused.
    if (k > 0) {
        // A table past the array limit cannot be held.
        if (static_cast<long long>(n) * k > INT_MAX)
            return false;
        m_coordinates = new KWVectorArray();
        m_coordinates->Alloc(n * k, -1, true);
        m_coordinates->SetAll(KW_VECTOR_ZERO);
    }
    // -1 marks an element without an expansion, since GetExpansion answers null for a negative
    // index. When resetMap is false, no map entry is written here.
    if (resetMap)
        m_elementMap.SetAll(-1);
    return true;
}

// Takes over ownership and returns the index to give to SetElementExpansionIndex. A null is
// accepted and uses up an index, which keeps the numbering of later entries.
int KWElementExpansionData::AddExpansion(KWElementExpansion* expansion)
{
    m_expansions.push_back(expansion);
    return static_cast<int>(m_expansions.size()) - 1;
}

// With includeEmpty the result is the number of slots, which is the bound for looping over
// GetExpansion; without it null entries are left out. Two expansions and one null give 3 and 2.
int KWElementExpansionData::GetNumExpansions(KWbool includeEmpty) const
{
    int n = 0;
    for (const KWElementExpansion* expansion : m_expansions) {
        if (includeEmpty || expansion)
            ++n;
    }
    return n;
}

KWElementExpansion* KWElementExpansionData::GetExpansion(int index)
{
    return (index >= 0 && index < static_cast<int>(m_expansions.size())) ? m_expansions[index] : nullptr;
}

const KWElementExpansion* KWElementExpansionData::GetExpansion(int index) const
{
    return (index >= 0 && index < static_cast<int>(m_expansions.size())) ? m_expansions[index] : nullptr;
}

// The element is checked but the expansion index is not; an index without an entry shows up later
// as a null from GetElementExpansion.
void KWElementExpansionData::SetElementExpansionIndex(int element, int expansionIndex)
{
    if (element >= 0 && element < m_elementMap.GetNum())
        m_elementMap[element] = expansionIndex;
}

const KWElementExpansion* KWElementExpansionData::GetElementExpansion(int element) const
{
    // In shared mode entry 0 serves all elements and the map is not consulted, so even an element
    // number outside the map gets it.
    if (m_sharedExpansion)
        return GetExpansion(0);
    if (element < 0 || element >= m_elementMap.GetNum())
        return nullptr;
    return GetExpansion(m_elementMap[element]);
}

// The cast to const selects the const overload; without it the method would call itself without
// end. Removing const from the result is allowed because the expansions are stored as non-const
// pointers.
KWElementExpansion* KWElementExpansionData::GetElementExpansion(int element)
{
    return const_cast<KWElementExpansion*>(
        static_cast<const KWElementExpansionData*>(this)->GetElementExpansion(element));
}

void KWElementExpansionData::SetElementVector(int element, const KWVector& vector)
{
    if (element >= 0 && element < m_elementVectors.GetNum())
        m_elementVectors[element] = vector;
}

// Returns a pointer into the array, or null for an element outside it. Do not keep the pointer
// across Allocate, which sizes the array anew.
KWVector* KWElementExpansionData::GetElementVector(int element)
{
    if (element < 0 || element >= m_elementVectors.GetNum())
        return nullptr;
    return &m_elementVectors[element];
}

// Finds the table position of coordinate j of an element, or -1 if there is none. An element's
// coordinates lie together: with 8 per element, coordinate 2 of element 3 is at 3 * 8 + 2 = 26.
int KWElementExpansionData::CoordinateIndex(int element, int j) const
{
    const int k = m_coordinatesPerElement;
    if (!m_coordinates || k < 1 || j < 0 || j >= k || element < 0)
        return -1;
    // A large element number could overflow an int here, so the product is 64 bits wide and is
    // narrowed after the comparison with the table size. That comparison also serves as the upper
    // check on the element.
    const long long index = static_cast<long long>(element) * k + j;
    return index < m_coordinates->GetNum() ? static_cast<int>(index) : -1;
}

void KWElementExpansionData::SetExpandedCoordinate(int element, int j, const KWVector& coordinate)
{
    const int index = CoordinateIndex(element, j);
    if (index >= 0)
        (*m_coordinates)[index] = coordinate;
}

// Never returns null: a position that does not exist gives the address of the shared zero vector.
// A caller cannot tell that from a stored zero by its value, and the pointer to a real entry ends
// with the table at the next Allocate.
const KWVector* KWElementExpansionData::GetExpandedCoordinate(int element, int j) const
{
    const int index = CoordinateIndex(element, j);
    return index >= 0 ? &(*m_coordinates)[index] : &KW_VECTOR_ZERO;
}
