// The cross sections block.

#include "KWOKWFxCrossSectionsBlock.h"

#include "KWElementExpansion.h"
#include "KWFxAccessLog.h"
#include "wvk/Assert.h"

#include <cfloat>
#include <memory>
#include <vector>

namespace {

struct SectionTypeRow {
    KWCrossSectionType type;
    const wchar_t* text;
};

// Read in both directions: type to text when writing, text to type when reading. The texts must be
// upper case, because FindSectionType raises its key before comparing. The UNKNOWN row lets a
// record written as unknown read back without a logged error.
const SectionTypeRow kSectionTypes[] = {
    {KW_BEAM_SECTION_IORH, L"IORH"}, {KW_BEAM_SECTION_PIPE, L"PIPE"},
    {KW_BEAM_SECTION_BOX, L"BOX"},   {KW_BEAM_SECTION_CYLINDER, L"CYLINDER"},
    {KW_BEAM_SECTION_L, L"L"},       {KW_BEAM_SECTION_CHANNEL, L"CHANNEL"},
    {KW_BEAM_SECTION_BAR, L"BAR"},   {KW_BEAM_SECTION_UNSYMMETRIC_I, L"UNSYMMETRIC_I"},
    {KW_BEAM_SECTION_CONE, L"CONE"}, {KW_CROSS_SECTION_UNKNOWN, L"UNKNOWN"},
};

// False when the text names no shape.
bool FindSectionType(const KWString& text, KWCrossSectionType* type) {
    const KWString key = text.GetTrimmed().ToUpper();
    for (const SectionTypeRow& row : kSectionTypes) {
        if (key == row.text) {
            *type = row.type;
            return true;
        }
    }
    *type = KW_CROSS_SECTION_UNKNOWN;
    return false;
}

bool IsNameStart(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c == L':';
}

// An ASCII XML name, which the document layer reads back unchanged.
bool IsAttributeName(const KWString& name) {
    // The name r1 passes; 1r fails on its first character and "r 1" on the space. Letters outside
    // ASCII are refused too.
    const int n = name.GetLength();
    const wchar_t* chars = name.GetWideChars();
    if (n < 1 || !chars || !IsNameStart(chars[0])) return false;
    for (int i = 1; i < n; ++i) {
        const wchar_t c = chars[i];
        if (!IsNameStart(c) && !(c >= L'0' && c <= L'9') && c != L'-' && c != L'.') return false;
    }
    return true;
}

// Names that are written as the record's attributes after Type.
bool HasWritableNames(const KWFxCrossSection& section) {
    // The shorter list sets the count, as in WriteBlock: with three names and two values, the
    // third name is neither checked nor written.
    const int n =
        section.m_names.GetNum() < section.m_values.GetNum() ? section.m_names.GetNum() : section.m_values.GetNum();
    for (int i = 0; i < n; ++i) {
        const KWString& name = section.m_names[i];
        // Type is taken by the section type itself. The comparison is exact, so a parameter called
        // type is allowed.
        if (!IsAttributeName(name) || name == L"Type") return false;
        for (int j = 0; j < i; ++j)
            if (section.m_names[j] == name) return false;
    }
    return true;
}

} // namespace

KWString KWCrossSectionTypeText(KWCrossSectionType type) {
    for (const SectionTypeRow& row : kSectionTypes)
        if (type == row.type) return KWString(row.text);
    WVK_FAIL_MSG("Unhandled cross section type");
    return KWString(L"UNKNOWN");
}

// FindSectionType sets type even when it fails, to the unknown type, so the result is defined if
// the failed check lets the process go on.
KWCrossSectionType KWCrossSectionTypeFromText(const KWString& text) {
    KWCrossSectionType type;
    if (!FindSectionType(text, &type)) WVK_FAIL_MSG("Unhandled cross section");
    return type;
}

// The caller owns the record returned. Until then the unique_ptr holds it, so an exception from
// GetParameters does not leak it.
KWFxCrossSection* KWFxCrossSection::FromBeamCrossSection(const KWBeamCrossSection& section) {
    std::unique_ptr<KWFxCrossSection> record(new KWFxCrossSection);
    record->m_type = section.GetSectionType();
    section.GetParameters(record->m_names, record->m_values);
    return record.release();
}

// Gives null for a type outside the range from IORH to CONE, a test that relies on the order of
// the enumerators. The names are not passed on, so the order of the values decides which parameter
// each one is.
KWBeamCrossSection* KWFxCrossSection::CreateBeamCrossSection() const {
    if (m_type < KW_BEAM_SECTION_IORH || m_type > KW_BEAM_SECTION_CONE) return nullptr;
    return KWBeamCrossSection::Create(m_type, m_values);
}

KWFxCrossSectionsBlock::KWFxCrossSectionsBlock(KWFxDatabase* database, KWint id) : KWFxBlock(database, id) {
    // The base class starts with no type; the name of the root element and the base name of the
    // entry are derived from this one.
    m_blockType = KWFX_BLOCK_CROSS_SECTIONS;
}

KWFxCrossSectionsBlock::~KWFxCrossSectionsBlock() {
    DeleteSections();
}

void KWFxCrossSectionsBlock::DeleteSections() {
    for (int i = 0; i < m_sections.GetNum(); ++i) delete m_sections[i];
    m_sections.Free();
}

void KWFxCrossSectionsBlock::FreeData() {
    DeleteSections();
}

// Takes ownership of section, which DeleteSections later deletes; if growing the list throws, the
// caller still owns it. Returns the new record's position, or -1 for null.
int KWFxCrossSectionsBlock::AddCrossSection(KWFxCrossSection* section) {
    if (!section) return -1;
    const int index = m_sections.GetNum();
    m_sections.SetAtGrow(index, section);
    return index;
}

// A second call after a successful read returns at once, which keeps the records from being
// appended twice. A record of unknown type is kept with its parameters, and a root without
// CrossSection elements reads as an empty block.
KWbool KWFxCrossSectionsBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    std::vector<wvk::String> names;
    std::vector<wvk::String> values;
    for (const wvk::XmlElement* e = root->firstChildElement("CrossSection"); e;
         e = e->nextSiblingElement("CrossSection")) {
        // Held until the list takes it, so that memory running out drops it.
        std::unique_ptr<KWFxCrossSection> section(new KWFxCrossSection);
        // The type comes from the file: an unknown one is the file's fault,
        // logged, never a failed check that might end the process.
        if (!FindSectionType(KWString(e->getAttributeString("Type", wvk::String())), &section->m_type))
            KWFX_LOG_ERROR("Unhandled cross section");
        names.clear();
        values.clear();
        // Order counts here: index 0 is skipped as the type, whatever its name. The attributes
        // Type=PIPE, a=2, b=0.5 yield the names a, b and the values 2, 0.5.
        e->getAttributes(&names, &values);
        // Every attribute after the first one is a parameter.
        for (size_t i = 1; i < names.size(); ++i) {
            section->m_names.Add(KWString(names[i]));
            // No number reads as the undefined float.
            section->m_values.Add(e->getAttributeFloat(names[i], FLT_MAX));
        }
        AddCrossSection(section.get());
        section.release();
    }
    m_dataRead = true;
    return true;
}

KWbool KWFxCrossSectionsBlock::WriteBlock() {
    // The whole block is checked before a document is built, so one unusable name refuses it
    // without anything reaching the archive.
    for (int i = 0; i < m_sections.GetNum(); ++i) {
        if (!HasWritableNames(*m_sections[i])) {
            KWFX_LOG_ERROR("File write error");
            return false;
        }
    }
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    for (int i = 0; i < m_sections.GetNum(); ++i) {
        const KWFxCrossSection& section = *m_sections[i];
        wvk::XmlElement* e = root->addChildElement("CrossSection");
        // Set before the parameters because ReadBlock takes the first attribute for the type and
        // the rest for parameters.
        e->setAttributeString("Type", KWCrossSectionTypeText(section.m_type).ToWvkString());
        const int n =
            section.m_names.GetNum() < section.m_values.GetNum() ? section.m_names.GetNum() : section.m_values.GetNum();
        for (int p = 0; p < n; ++p) e->setAttributeFloatExact(section.m_names[p].ToWvkString(), section.m_values[p]);
    }
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}
