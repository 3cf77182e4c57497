// XML entries, property-set entries, the integer-list and matrix elements of
// the block documents, and the archive format test.

#include "KWOKWFxAccess.h"

#include "KWFxAccessLog.h"
#include "KWFxZipArchive.h"
#include "KWIntArray.h"
#include "KWMatrix4.h"
#include "KWPath.h"
#include "wvk/PropertyXmlSerializer.h"

#include <clocale>
#include <cmath>
#include <locale.h>
#include <new>

namespace {

// Numbers in the documents use the "C" conventions whatever the process
// locale: "%f" must never write a decimal comma, which the token reader would
// take for a separator.
class CNumericLocale {
public:
    // uselocale changes the locale of the calling thread alone, so other threads keep theirs. When
    // newlocale fails, m_previous stays null, and both the switch and the restore are left out.
    CNumericLocale() : m_previous(nullptr) {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (c) m_previous = uselocale(c);
    }
    ~CNumericLocale() {
        if (m_previous) uselocale(m_previous);
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t m_previous;
};

// Indexed by the matrix's second subscript: Row1 belongs to k = 0. Writer and reader share these
// names, so after a change here the rows in stored files would be skipped on reading.
const char* const kRowNames[4] = {"Row1", "Row2", "Row3", "Row4"};

} // namespace

KWbool KWFxAccess::WriteXmlFile(const KWString& name, const wvk::XmlDocument& doc, KWbool overwrite) {
    return WriteXml(name, doc, overwrite, nullptr);
}

// Checks, prints and then stores, in that order, so that a refused document does not get as far as
// AddFile. unprintable may be null; it becomes true in one case, when the document cannot be
// printed, which tells bad text from an archive failure.
KWbool KWFxAccess::WriteXml(const KWString& name, const wvk::XmlDocument& doc, KWbool overwrite, bool* unprintable) {
    if (unprintable) *unprintable = false;
    if (IsClosed()) {
        KWFX_LOG_ERROR(
            wvk::String("Cannot write Xml file '%1', archive is not open.").arg(name.ToWvkString(), 0, L' '));
        return false;
    }
    if (m_readOnly) {
        KWFX_LOG_ERROR("The file is read only.");
        return false;
    }
    if (name.IsBlank()) {
        KWFX_LOG_ERROR("No filename specified.");
        return false;
    }
    try {
        if (InternalFindFile(name, LOG_NONE) >= 0 && !overwrite) {
            KWFX_LOG_ERROR(wvk::String("Xml file '%1' exists in archive, and overwrite flag is not set")
                               .arg(name.ToWvkString(), 0, L' '));
            return false;
        }
        wvk::Array<unsigned char> bytes;
        // The public calls refuse such texts where they are given; this
        // keeps any other path from storing a document no parser reads.
        if (!doc.printToByteArray(&bytes)) {
            if (unprintable) *unprintable = true;
            KWFX_LOG_ERROR(wvk::String("Xml file '%1' holds a character that XML cannot carry; it is not written.")
                               .arg(name.ToWvkString(), 0, L' '));
            return false;
        }
        // The layer swaps an existing entry for the new one in one step, so a
        // failed rewrite keeps the old document.
        const std::string stored = KWFxToUtf8Name(name);
        DropMainDocument();
        if (!m_zipArchive->AddFile(bytes.ptr(), bytes.size(), stored, m_compressionLevel, m_smartLevel, overwrite,
                                   KWFxRewrittenEntry(stored))) {
            KWFX_LOG_ERROR(wvk::String("Could not write Xml file '%1' to archive").arg(name.ToWvkString(), 0, L' '));
            return false;
        }
    } catch (const KWFxZipException& e) {
        ZipFailed(KWFX_KIT_ERROR, e.GetErrorDescription(), WVK_CODE_LOCATION);
        return false;
    } catch (const std::bad_alloc&) {
        // While the document was printed or added: the archive is as it was.
        AddFailedForMemory();
        return false;
    }
    return true;
}

// Clears doc before anything is read, so a false leaves it empty rather than holding an earlier
// document. An entry of zero bytes succeeds with an empty document, so callers must still test for
// the root element, as ReadProperties does.
KWbool KWFxAccess::InternalReadXmlFile(const KWString& name, LogMode logMode, wvk::XmlDocument* doc, KWFxXmlKind kind,
                                       KWFxKindOfBytes kindOf) {
    if (!doc) return false;
    doc->clear();
    KWFxZipRawData raw;
    if (!InternalReadDataRaw(name, logMode, &raw, READ_XML_DOCUMENT, kind, kindOf)) return false;
    if (raw.size() == 0) return true;
    // Parsed where the bytes lie; the array does not own them.
    wvk::Array<unsigned char> bytes;
    // raw is declared before bytes and so is destroyed after it; the shared pointer stays valid
    // for as long as the array exists.
    bytes.setSharedData(static_cast<unsigned char*>(raw.data()), raw.size());
    if (!doc->parseFromByteArray(bytes)) {
        doc->clear();
        if (logMode == LOG_ERRORS) KWFX_LOG_ERROR("Error parsing Xml contents");
        return false;
    }
    return true;
}

KWbool KWFxAccess::ReadXmlFile(const KWString& name, wvk::XmlDocument* doc, KWFxXmlKind kind, KWFxKindOfBytes kindOf) {
    return InternalReadXmlFile(name, LOG_ERRORS, doc, kind, kindOf);
}

// Wraps the sets in the root element that ReadProperties looks for, and replaces an existing entry
// of that name without asking.
KWbool KWFxAccess::WriteProperties(const KWString& name, const wvk::PropertySetCollection& collection) {
    if (name.IsBlank()) {
        KWFX_LOG_ERROR("No file name.");
        return false;
    }
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = doc->createRootElement("KWFxProperties", -1, wvk::XmlDocument::namespaceUri());
    wvk::PropertyXmlSerializer::toXml(collection, root);
    if (!WriteXmlFile(name, *doc, true)) {
        KWFX_LOG_ERROR("Unable to write properties Xml to archive");
        return false;
    }
    return true;
}

// collection may be null: the entry is then read and its structure checked, but no sets are handed
// out. It is filled as the last step, so a false leaves it untouched.
KWbool KWFxAccess::ReadProperties(const KWString& name, wvk::PropertySetCollection* collection) {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    if (!InternalReadXmlFile(name, LOG_ERRORS, doc.p(), KWFxXmlKind::Properties)) {
        KWFX_LOG_ERROR("Unable to read properties Xml from archive");
        return false;
    }
    const wvk::XmlElement* root = doc->getRootElement("KWFxProperties");
    if (!root) {
        KWFX_LOG_ERROR("No valid root element found in Xml");
        return false;
    }
    const wvk::XmlElement* sets = root->firstChildElement("PropertySetCollection");
    if (!sets) {
        KWFX_LOG_ERROR("No PropertySetCollection element found in Xml");
        return false;
    }
    if (collection) wvk::PropertyXmlSerializer::toPropertySetCollection(*sets, collection);
    return true;
}

// The values {7, -2} become the children Value0 with text 7 and Value1 with text -2. An empty
// array adds nothing and succeeds; after a false, the children added so far stay in parent.
bool KWFxAccess::AddIntArrayElements(wvk::XmlElement* parent, const KWIntArray& values) {
    if (!parent) return false;
    const int n = values.GetNum();
    for (int i = 0; i < n; ++i) {
        wvk::XmlElement* child = parent->addChildElement(wvk::String("Value") + wvk::String::number(i), wvk::String());
        if (!child) return false;
        child->setValueText(wvk::String::number(values[i]));
    }
    return true;
}

// Goes by the order of the child elements and ignores their names. Values are appended, so a
// caller wanting just the stored ones passes an empty array.
void KWFxAccess::ReadIntArrayElements(wvk::XmlElement* parent, KWIntArray* values) {
    if (!parent || !values) return;
    for (wvk::XmlElement* child = parent->firstChildElement(); child; child = child->nextSiblingElement()) {
        bool ok = false;
        const int value = child->valueText().toInt(&ok);
        // A text that is no integer still takes its place as 0, which keeps later values at their
        // index: 5, x, 9 gives 5, 0, 9.
        values->Add(ok ? value : 0);
    }
}

// A row element holds the four values that share one second subscript. An identity matrix with
// matrix[3][0] set to 5 gives Row1 the text 1.000000 0.000000 0.000000 5.000000.
// ReadMatrixElements must use the same subscript order, or matrices come back transposed.
bool KWFxAccess::AddMatrixElements(wvk::XmlElement* parent, const KWMatrix4& matrix) {
    if (!parent) return false;
    CNumericLocale numbers;
    for (int k = 0; k < 4; ++k) {
        wvk::XmlElement* row = parent->addChildElement(kRowNames[k], wvk::String());
        if (!row) return false;
        const KWString text("%f %f %f %f", matrix[0][k], matrix[1][k], matrix[2][k], matrix[3][k]);
        row->setValueText(text.ToWvkString());
    }
    return true;
}

// An absent row leaves its four values as the caller set them, so the matrix needs its defaults
// beforehand. The result is true on every return, also for null arguments, and does not tell
// whether rows were found.
bool KWFxAccess::ReadMatrixElements(wvk::XmlElement* parent, KWMatrix4* matrix) {
    if (!parent || !matrix) return true;
    CNumericLocale numbers;
    for (int k = 0; k < 4; ++k) {
        const wvk::XmlElement* row = parent->firstChildElement(kRowNames[k]);
        if (!row) continue;
        KWString text(row->valueText());
        KWString tokens[4];
        tokens[0] = text.GetFirstToken();
        for (int i = 1; i < 4; ++i) tokens[i] = text.GetNextToken();
        for (int i = 0; i < 4; ++i) (*matrix)[i][k] = tokens[i].ToDouble(HUGE_VAL);
    }
    return true;
}

// Tests the extension first, then file access, then the archive's own entry list. A file that the
// zip layer cannot open gives false, not an exception.
bool KWFxAccess::IsKWFxFile(const KWString& path) {
    if (KWGetFileExtension(path).CompareNoCase(KWString(L".kwfx")) != 0) return false;
    if (!KWCheckFileAccess(path.GetWideChars(), 3)) return false;
    try {
        KWFxZipArchive archive;
        archive.Open(KWFxToUtf8Name(path).c_str(), KWFxZipArchive::OPEN_READONLY);
        bool found = false;
        // i runs from the entry count down to 1 and the index is i - 1, so the unsigned counter
        // does not wrap and an empty archive skips the loop. Three entries are visited as 2, 1, 0.
        for (size_t i = archive.GetCount(); i > 0 && !found; --i) {
            const std::string* name = archive.GetEntryName(i - 1);
            found = name && *name == "KWF.xml";
        }
        archive.Close(KWFxZipArchive::CLOSE_NORMAL);
        return found;
    } catch (const KWFxZipException& e) {
        // Memory running out says nothing about the file: it goes on to the
        // caller, which logs it, so that the false is told apart from "not
        // an archive".
        if (e.GetErrorDescription() == "Malloc failure") throw std::bad_alloc();
        return false;
    }
}
