#pragma once

// Settings of one iso-volume: the region of a scalar result between two iso
// values, the results to carry into it, display flags (not read by the
// extraction), an element visibility filter and a change counter.
//
// Fields are public for the extraction drivers and intersectors, which read
// them directly; write them through the setters so that the change counter
// stays right. Every setter but SetUntrackedFlag counts a change when the
// stored value changes.

#include "KWIntCoord2D.h"
#include "KWRefCountClass.h"
#include "KWString.h"
#include "KWTypes.h"

class KWIsoVolumeParameters : public KWRefCountClass {
public:
    KWIsoVolumeParameters();
    // Copies every field, the change counter included.
    KWIsoVolumeParameters(const KWIsoVolumeParameters& other);
    KWIsoVolumeParameters& operator=(const KWIsoVolumeParameters& other);
    ~KWIsoVolumeParameters() override;

    // Change counters first; the iso values with relative tolerance 1e-12.
    KWbool operator==(const KWIsoVolumeParameters& other) const;
    KWbool operator!=(const KWIsoVolumeParameters& other) const { return !(*this == other); }

    // Asserts a non-negative id; stores it in any case.
    void SetID(int id);
    int GetID() const { return m_id; }
    void SetName(const KWString& name);
    const KWString& GetName() const { return m_name; }

    // The bounds of the volume.
    void SetIsoValue1(double value);
    double GetIsoValue1() const { return m_isoValue1; }
    void SetIsoValue2(double value);
    double GetIsoValue2() const { return m_isoValue2; }

    // The scalar result whose value range is extracted.
    void SetComputeResultId(const KWIntCoord2D& id);
    const KWIntCoord2D& GetComputeResultId() const { return m_computeResultId; }
    // The scalar result mapped onto the volume.
    void SetScalarResultId(const KWIntCoord2D& id);
    const KWIntCoord2D& GetScalarResultId() const { return m_scalarResultId; }
    void SetVectorResultId(const KWIntCoord2D& id);
    const KWIntCoord2D& GetVectorResultId() const { return m_vectorResultId; }

    void SetDisplayFlag1(KWubyte flag);
    KWubyte GetDisplayFlag1() const { return m_displayFlag1; }
    void SetDisplayFlag2(KWubyte flag);
    KWubyte GetDisplayFlag2() const { return m_displayFlag2; }
    void SetDisplayFlag3(KWubyte flag);
    KWubyte GetDisplayFlag3() const { return m_displayFlag3; }
    void SetDisplayFlag4(KWubyte flag);
    KWubyte GetDisplayFlag4() const { return m_displayFlag4; }

    // Element e takes part when (visibility[e] & mask) == criterion. One
    // change for the pair.
    void SetElementVisibleCriterion(KWubyte mask, KWubyte criterion);
    // Both outputs are asserted; a null one is not written.
    void GetElementVisibleCriterion(KWubyte* pubElementVisibleMask, KWubyte* pubElementVisibleCriterion) const;

    // Never counts a change.
    void SetUntrackedFlag(KWubyte flag) { m_untrackedFlag = flag; }
    KWubyte GetUntrackedFlag() const { return m_untrackedFlag; }

    int GetChangeCount() const { return m_changeCount; }

    // Position of the first record with that id; -1 for none. Null entries
    // are skipped.
    static int FindParametersByID(const KWIsoVolumeParameters* const* list, int count, int id);

    int m_id;
    KWString m_name;
    double m_isoValue1;
    double m_isoValue2;
    KWIntCoord2D m_computeResultId;
    KWIntCoord2D m_scalarResultId;
    KWIntCoord2D m_vectorResultId;
    KWubyte m_displayFlag1;
    KWubyte m_displayFlag2;
    KWubyte m_displayFlag3;
    KWubyte m_displayFlag4;
    KWubyte m_elementVisibleMask;
    KWubyte m_elementVisibleCriterion;
    int m_changeCount;
    KWubyte m_untrackedFlag;
};
