#pragma once

// The beam cross sections of a database: per cross section its shape type
// and named float parameters, all in the block document (no data files).
// Element blocks refer to the block by its ID.

#include "KWFloatArray.h"
#include "KWFxPointerArray.h"
#include "KWOKWFxBlocks.h"
#include "KWStringArray.h"

class KWBeamCrossSection;

// The shape codes are those of KWBeamCrossSectionType (IORH 0 .. CONE 8),
// with -999 for an unknown shape.
typedef int KWCrossSectionType;
enum { KW_CROSS_SECTION_UNKNOWN = -999 };

// "IORH", "PIPE", ... "CONE", "UNKNOWN" for -999; any other code is a failed
// check "Unhandled cross section type" and gives "UNKNOWN".
KWString KWCrossSectionTypeText(KWCrossSectionType type);
// The code of the text, trimmed and in any letter case; a text of no shape
// is a failed check "Unhandled cross section" and gives -999.
KWCrossSectionType KWCrossSectionTypeFromText(const KWString& text);

struct KWFxCrossSection {
    KWCrossSectionType m_type = 0;
    // Value i belongs to name i.
    KWFloatArray m_values;
    KWStringArray m_names;

    // A record of the section's type and parameters (offsets first); the
    // caller deletes it.
    static KWFxCrossSection* FromBeamCrossSection(const KWBeamCrossSection& section);
    // The section of the record's type from its values taken by position;
    // null for an unknown type or too few values. The caller deletes it.
    KWBeamCrossSection* CreateBeamCrossSection() const;
};

class KWFxCrossSectionsBlock : public KWFxBlock {
public:
    KWFxCrossSectionsBlock(KWFxDatabase* database, KWint id);
    ~KWFxCrossSectionsBlock() override;

    // Appends the cross sections of the document to those held.
    KWbool ReadBlock() override;
    // Refuses (logging "File write error") a parameter name that is not an
    // XML attribute name, is "Type", or repeats one of the same record: the
    // document would not read back as written.
    KWbool WriteBlock() override;
    // Deletes the records; the block stays read.
    void FreeData() override;

    // Takes the record over; its index, or -1 for null.
    int AddCrossSection(KWFxCrossSection* section);
    int GetNumCrossSections() const { return m_sections.GetNum(); }
    // index in 0 .. GetNumCrossSections() - 1; the block keeps the record.
    KWFxCrossSection* GetCrossSection(int index) const { return m_sections[index]; }

private:
    void DeleteSections();

    KWFxPointerArray<KWFxCrossSection> m_sections;
};
