// The main document "KWF.xml": file information and the registrations of the
// archive's databases and cases. Every change reads the entry into a tree of
// its own and rewrites it whole. A query reads and parses it too, but within
// one call the session's parse answers again until the session writes: an
// open asks for it about twice per case, and its cost would grow with the
// square of the cases.

#include "KWOKWFxAccess.h"

#include "KWFxAccessLog.h"
#include "KWFxZipArchive.h"
#include "KWPath.h"
#include "KWUtils.h"

#include <atomic>
#include <cwchar>
#include <iterator>

namespace {

const wchar_t* const kMainDocument = L"KWF.xml";

// Counts attempts, failed ones included, but not the answers given from a kept parse. Relaxed
// order is enough, since no other data is published through the number.
std::atomic<unsigned long> g_mainDocumentParses(0);

// Registration attributes copied as text from a registered document's root.
const char* const kDatabaseAttributes[] = {"ID", "Name", "Folder"};
// AddRegistration uses this list both to make a registration and to update a listed one. An
// attribute missing here never reaches KWF.xml, whatever the case's own document says.
const char* const kCaseAttributes[] = {"ID", "Name", "DatabaseID", "Folder", "FullDatabase"};

// Null gives empty text, so a lookup can be passed in without a test of its own.
KWString Text(const wvk::XmlElement* element) {
    return element ? KWString(element->valueText()) : KWString(L"");
}

// The document's path is not stored in the registration but put together from the folder. It must
// stay the path that AddRegistration writes to. A registration without an ID yields -1, the value
// that also means "not found" to callers.
void FillRecord(const wvk::XmlElement& element, KWFxInfoDatabase* info) {
    info->folder = KWString(element.getAttributeString("Folder", wvk::String()));
    info->xmlFile = info->folder + KWFxAccess::PathSeparator() + KWString(L"Database.xml");
    info->id = element.getAttributeInt("ID", -1);
    info->name = KWString(element.getAttributeString("Name", wvk::String()));
}

void FillRecord(const wvk::XmlElement& element, KWFxInfoCase* info, bool withFullDatabase) {
    info->folder = KWString(element.getAttributeString("Folder", wvk::String()));
    info->xmlFile = info->folder + KWFxAccess::PathSeparator() + KWString(L"Case.xml");
    info->id = element.getAttributeInt("ID", -1);
    info->name = KWString(element.getAttributeString("Name", wvk::String()));
    info->databaseId = element.getAttributeInt("DatabaseID", -1);
    // Without the flag the three full-database fields keep whatever the caller's record held
    // before.
    if (withFullDatabase) {
        // A missing attribute reads as false, and so does any text other than "true" in upper or
        // lower case.
        KWString full(element.getAttributeString("FullDatabase", "False"));
        full.MakeLower();
        info->fullDatabase = full == KWString(L"true");
        // Not simply the opposite of fullDatabase: if the attribute is missing both are false, and
        // only fullDatabaseListed tells that it was not there.
        info->derivedResultsDisabled = KWFxAccess::DerivedResultsDisabled(element, &info->fullDatabaseListed);
    }
}

// The child element at a position of a registration list; null when the
// list is shorter.
wvk::XmlElement* ChildAt(wvk::XmlElement* list, int index) {
    // Positions count from zero, and each call walks from the first child: index 2 takes two
    // steps. A missing list, a negative index and one past the end all give null.
    if (!list || index < 0) return nullptr;
    wvk::XmlElement* child = list->firstChildElement();
    for (int i = 0; child && i < index; ++i) child = child->nextSiblingElement();
    return child;
}

// The list must not be null; both callers test it first.
int CountChildren(const wvk::XmlElement* list) {
    int n = 0;
    for (const wvk::XmlElement* child = list->firstChildElement(); child; child = child->nextSiblingElement()) ++n;
    return n;
}

} // namespace

// The call the tree was parsed in, and what its read took of that call.
struct KWFxAccess::MainDocumentCopy {
    wvk::ref<wvk::XmlDocument> document;
    // Zero stands for no call, and ReadMainDocument never reuses a copy under it.
    uint64_t call = 0;
    // This amount and the next are what the original read used. They are charged again at each
    // reuse, so a kept parse costs the call as much as a new one would.
    uint64_t bytesBeyondDeflate = 0;
    uint64_t denseNodes = 0;
    // The call is given the address of this member, so the copy must not move or be freed while it
    // is registered.
    KWFxDocumentCall::Kept kept;
};

// The registration is withdrawn before the memory goes, or the call would be left with a pointer
// into a deleted object.
void KWFxAccess::MainDocumentCopyDelete::operator()(MainDocumentCopy* copy) const noexcept {
    KWFxDocumentCall::Forget(&copy->kept);
    delete copy;
}

// The struct is complete only in this source, so both its creation and its deletion have to be
// here.
KWFxAccess::MainDocumentCopyHolder KWFxAccess::MakeMainDocumentCopy() {
    return MainDocumentCopyHolder(new MainDocumentCopy);
}

// Ends the use of the kept parse but leaves the holder in place, so KeepMainDocument can fill it
// again. Does nothing when there is no holder. It also runs as the release callback of the call,
// which is declared noexcept, so it must not throw.
void KWFxAccess::DropMainDocument() noexcept {
    MainDocumentCopy* const copy = m_mainDocumentCopy.get();
    if (!copy) return;
    KWFxDocumentCall::Forget(&copy->kept);
    copy->document = wvk::ref<wvk::XmlDocument>();
    copy->call = 0;
}

// Builds the tree in memory only; storing it is left to WriteMainDocument. If any element cannot
// be added the result is a null reference, never a partial document.
wvk::ref<wvk::XmlDocument> KWFxAccess::CreateMainDocument(const KWString& exportApplication, const KWString& vendorName,
                                                          int vendorId, const KWDateTime* exportTime) {
    // Declared outside the block because exportTime may point to it until both texts have been
    // formatted.
    KWDateTime now;
    if (!exportTime) {
        KWGetCurrentDateTime(&now, true);
        exportTime = &now;
    }
    // Padded with zeros to fixed widths, so 9:05:03 is stored as 09:05:03. GetExportDateTime reads
    // the same two patterns back, so the separators must agree.
    const KWString date("%.4d-%.2d-%.2d", exportTime->m_year, exportTime->m_month, exportTime->m_day);
    const KWString time("%.2d:%.2d:%.2d", exportTime->m_hour, exportTime->m_minute, exportTime->m_second);

    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = doc->createRootElement("KWF", -1, wvk::XmlDocument::namespaceUri());
    if (!root) return wvk::ref<wvk::XmlDocument>();
    wvk::XmlElement* info = root->addChildElement("FileInfo", wvk::String());
    if (!info) return wvk::ref<wvk::XmlDocument>();
    // The chain stops at the first failure. Both lists are created even though they are empty,
    // because the counting methods and AddRegistration treat a missing list as an error and do not
    // create it.
    const bool ok = info->addChildElement("ExportDate", date.ToWvkString()) &&
                    info->addChildElement("ExportTime", time.ToWvkString()) &&
                    info->addChildElement("ExportApplication", exportApplication.ToWvkString()) &&
                    info->addChildElement("VendorName", vendorName.ToWvkString()) &&
                    info->addChildElement("VendorID", wvk::String::number(vendorId)) &&
                    root->addChildElement("Cases", wvk::String()) && root->addChildElement("Databases", wvk::String());
    if (!ok) return wvk::ref<wvk::XmlDocument>();
    return doc;
}

KWbool KWFxAccess::WriteMainDocument(const wvk::XmlDocument& doc) {
    // The last argument allows the existing main document to be replaced; AddRegistration passes
    // its overwrite flag in the same place.
    return WriteXmlFile(KWString(kMainDocument), doc, true);
}

unsigned long KWFxAccess::MainDocumentParses() {
    return g_mainDocumentParses.load(std::memory_order_relaxed);
}

// Fills a tree that belongs to the caller and neither uses nor makes a kept copy, so it is the
// read for code about to change the document. Success guarantees the <KWF> root, which
// SetVendorInfo relies on without testing again.
KWbool KWFxAccess::ReadAndValidateMainDocumentFile(wvk::XmlDocument* doc) {
    g_mainDocumentParses.fetch_add(1, std::memory_order_relaxed);
    if (!InternalReadXmlFile(KWString(kMainDocument), LOG_ERRORS, doc, KWFxXmlKind::Main)) {
        KWFX_LOG_ERROR("Error reading main document (KWF.xml) file.");
        return false;
    }
    if (!doc->getRootElement("KWF")) {
        KWFX_LOG_ERROR("Error validating main document file, <KWF> missing");
        return false;
    }
    return true;
}

// The read for queries; null means failure, already logged. The tree returned may be the one that
// other queries of the same call receive, so callers must not change it.
wvk::ref<wvk::XmlDocument> KWFxAccess::ReadMainDocument() {
    const uint64_t call = KWFxDocumentCall::Current();
    MainDocumentCopy* const copy = m_mainDocumentCopy.get();
    // A copy counts only in the very call that parsed it. Outside any call the number is 0, and
    // each query reads the entry afresh.
    const bool kept = copy && !copy->document.isNull() && call != 0 && copy->call == call;
    if (kept && IsClosed()) {
        // Closed since (after an error): read as any closed archive is.
        DropMainDocument();
    } else if (kept) {
        // The reuse is charged with the amounts of the first read and can be refused by an
        // exception, just as reading again could be. That is why returning a ready tree has an
        // error path.
        try {
            KWFxDocumentCall::TakeAgain(copy->bytesBeyondDeflate, copy->denseNodes);
        } catch (const KWFxZipException& e) {
            // As the read refused: the archive closed after the error.
            DropMainDocument();
            m_zipArchive->Close(KWFxZipArchive::CLOSE_AFTER_ERROR);
            KWFX_LOG_ERROR(wvk::String(KWFX_KIT_ERROR) + wvk::String(e.GetErrorDescription().c_str()));
            KWFX_LOG_ERROR("Error reading main document (KWF.xml) file.");
            return wvk::ref<wvk::XmlDocument>();
        }
        return copy->document;
    }
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    // The counters run on through the whole call, so only the difference belongs to this read:
    // 1000 before and 1400 after keeps 400.
    const uint64_t bytesBefore = KWFxDocumentCall::BytesBeyondDeflate();
    const uint64_t nodesBefore = KWFxDocumentCall::DenseNodes();
    // Returns before anything is kept, so a document that failed to read or validate can never
    // answer a later query.
    if (!ReadAndValidateMainDocumentFile(doc.p())) return wvk::ref<wvk::XmlDocument>();
    // A copy made in another thread's call (the session used there, which
    // it must not be) is left to that call.
    if (call != 0 && copy && copy->document.isNull())
        KeepMainDocument(doc, KWFxDocumentCall::BytesBeyondDeflate() - bytesBefore,
                         KWFxDocumentCall::DenseNodes() - nodesBefore);
    return doc;
}

void KWFxAccess::KeepMainDocument(const wvk::ref<wvk::XmlDocument>& doc, uint64_t bytesBeyondDeflate,
                                  uint64_t denseNodes) {
    // Withdraws an earlier registration before the same member is registered again below. The
    // holder itself must exist, which ReadMainDocument has tested.
    DropMainDocument();
    MainDocumentCopy* const copy = m_mainDocumentCopy.get();
    copy->document = doc;
    copy->call = KWFxDocumentCall::Current();
    copy->bytesBeyondDeflate = bytesBeyondDeflate;
    copy->denseNodes = denseNodes;
    // The callback casts its argument back to the session, so owner must be this very object. Both
    // fields are set before Keep makes them reachable.
    copy->kept.release = [](void* self) noexcept { static_cast<KWFxAccess*>(self)->DropMainDocument(); };
    copy->kept.owner = this;
    KWFxDocumentCall::Keep(&copy->kept);
}

// Absence is an ordinary answer here, so nothing is logged. The parse is a separate one and is not
// kept for later queries. Only reading and parsing are tested, not the <KWF> root.
KWbool KWFxAccess::HasMainDocument() {
    if (IsClosed()) return false;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    g_mainDocumentParses.fetch_add(1, std::memory_order_relaxed);
    return InternalReadXmlFile(KWString(kMainDocument), LOG_NONE, doc.p(), KWFxXmlKind::Main);
}

// A null document, a missing root and a missing list all come back as null, so callers need one
// test. The list found is part of the tree and lives only as long as the document.
wvk::XmlElement* KWFxAccess::GetDatabasesElement(wvk::XmlDocument* doc) {
    wvk::XmlElement* root = doc ? doc->getRootElement("KWF") : nullptr;
    return root ? root->firstChildElement("Databases") : nullptr;
}

wvk::XmlElement* KWFxAccess::GetCasesElement(wvk::XmlDocument* doc) {
    wvk::XmlElement* root = doc ? doc->getRootElement("KWF") : nullptr;
    return root ? root->firstChildElement("Cases") : nullptr;
}

// There are three outcomes: no attribute gives false with listed false, "False" in any case gives
// true with listed true, and any other text gives false with listed true. An absent attribute thus
// disables nothing.
bool KWFxAccess::DerivedResultsDisabled(const wvk::XmlElement& element, bool* listed) {
    bool found = false;
    KWString full(element.getAttributeString("FullDatabase", wvk::String(), &found));
    full.MakeLower();
    if (listed) *listed = found;
    return found && full == KWString(L"false");
}

// Null if any level on the way is missing. The queries turn that into empty text or a default, so
// an incomplete <FileInfo> does not make them fail.
wvk::XmlElement* KWFxAccess::GetFileInfoElement(wvk::XmlDocument* doc, const wvk::String& name) {
    wvk::XmlElement* root = doc ? doc->getRootElement("KWF") : nullptr;
    wvk::XmlElement* info = root ? root->firstChildElement("FileInfo") : nullptr;
    return info ? info->firstChildElement(name) : nullptr;
}

// Two failures look alike in the return value: listMissing stays false if the document could not
// be read and becomes true if it was read but has no list.
KWbool KWFxAccess::GetNumDatabases(int* count, bool* listMissing) {
    if (count) *count = 0;
    if (listMissing) *listMissing = false;
    const wvk::ref<wvk::XmlDocument> doc = ReadMainDocument();
    if (doc.isNull()) return false;
    return GetNumDatabases(doc.p(), count, listMissing);
}

// Works on a tree the caller has already parsed and reads nothing. It resets the outputs itself
// because it can also be called directly.
KWbool KWFxAccess::GetNumDatabases(wvk::XmlDocument* doc, int* count, bool* listMissing) {
    if (count) *count = 0;
    if (listMissing) *listMissing = false;
    const wvk::XmlElement* list = GetDatabasesElement(doc);
    if (!list) {
        KWFX_LOG_ERROR("Databases root not found in main document");
        if (listMissing) *listMissing = true;
        return false;
    }
    if (count) *count = CountChildren(list);
    return true;
}

// The same contract as GetNumDatabases: only listMissing separates a document without the list
// from an unreadable one.
KWbool KWFxAccess::GetNumCases(int* count, bool* listMissing) {
    if (count) *count = 0;
    if (listMissing) *listMissing = false;
    const wvk::ref<wvk::XmlDocument> doc = ReadMainDocument();
    if (doc.isNull()) return false;
    const wvk::XmlElement* list = GetCasesElement(doc.p());
    if (!list) {
        KWFX_LOG_ERROR("Cases root not found in main document");
        if (listMissing) *listMissing = true;
        return false;
    }
    if (count) *count = CountChildren(list);
    return true;
}

// An index outside the list returns false without a message, and the record is left as it was.
KWbool KWFxAccess::GetDatabaseByIndex(int index, KWFxInfoDatabase* info) {
    const wvk::ref<wvk::XmlDocument> doc = ReadMainDocument();
    if (doc.isNull()) return false;
    const wvk::XmlElement* element = ChildAt(GetDatabasesElement(doc.p()), index);
    if (!element || !info) return false;
    FillRecord(*element, info);
    return true;
}

KWbool KWFxAccess::GetCaseByIndex(int index, KWFxInfoCase* info) {
    const wvk::ref<wvk::XmlDocument> doc = ReadMainDocument();
    if (doc.isNull()) return false;
    const wvk::XmlElement* element = ChildAt(GetCasesElement(doc.p()), index);
    if (!element || !info) return false;
    FillRecord(*element, info, true);
    return true;
}

// True means only that the list could be searched. An unknown ID leaves -1 in info->id and the
// other fields untouched, so callers must look at the ID before using the record.
KWbool KWFxAccess::GetDatabaseByID(int id, KWFxInfoDatabase* info) {
    if (info) info->id = -1;
    const wvk::ref<wvk::XmlDocument> doc = ReadMainDocument();
    if (doc.isNull()) return false;
    const wvk::XmlElement* list = GetDatabasesElement(doc.p());
    if (!list) {
        KWFX_LOG_ERROR("Databases root not found in main document");
        return false;
    }
    for (const wvk::XmlElement* child = list->firstChildElement(); child; child = child->nextSiblingElement()) {
        // The last: a later registration of the id lists it again.
        if (child->getAttributeInt("ID", -1) == id && info) FillRecord(*child, info);
    }
    return true;
}

KWbool KWFxAccess::GetCaseByID(int id, KWFxInfoCase* info) {
    if (info) info->id = -1;
    const wvk::ref<wvk::XmlDocument> doc = ReadMainDocument();
    if (doc.isNull()) return false;
    const wvk::XmlElement* list = GetCasesElement(doc.p());
    if (!list) {
        KWFX_LOG_ERROR("Cases root not found in main document");
        return false;
    }
    // No early exit, for the same reason as with databases: with IDs 3, 5, 3 a search for 3
    // returns the third registration.
    for (const wvk::XmlElement* child = list->firstChildElement(); child; child = child->nextSiblingElement()) {
        if (child->getAttributeInt("ID", -1) == id && info) FillRecord(*child, info, true);
    }
    return true;
}

// Databases are never replaced in the list; each call appends a registration.
KWbool KWFxAccess::AddDatabase(wvk::XmlDocument* doc, KWbool overwrite) {
    return AddRegistration(doc, overwrite, false, false);
}

KWbool KWFxAccess::AddCase(wvk::XmlDocument* doc, KWbool overwrite, bool replaceListed) {
    return AddRegistration(doc, overwrite, true, replaceListed);
}

// Writes in a fixed order: the case's or database's own document first, then the main document
// that names it. If the second write fails, a document that is new is taken out again, so the
// archive does not keep an entry that nothing lists.
KWbool KWFxAccess::AddRegistration(wvk::XmlDocument* doc, KWbool overwrite, bool isCase, bool replaceListed) {
    // A tree of its own instead of the kept one, because it is changed before it is written. If
    // the write failed, later queries would otherwise see a registration that is not in the
    // archive.
    wvk::ref<wvk::XmlDocument> main = wvk::XmlDocument::create();
    if (!ReadAndValidateMainDocumentFile(main.p())) return false;

    const wvk::XmlElement* root = doc ? doc->getRootElement(isCase ? "Case" : "Database") : nullptr;
    if (!root) {
        KWFX_LOG_ERROR(isCase ? "<Case> not found in case Xml document."
                              : "<Database> not found in database Xml document.");
        return false;
    }
    const KWString folder(root->getAttributeString("Folder", wvk::String()));
    // FillRecord rebuilds this path from the folder alone, so the file names in both places must
    // match.
    const KWString entry = folder + PathSeparator() + KWString(isCase ? L"Case.xml" : L"Database.xml");
    // The registration is made whole before anything is written.
    wvk::XmlElement* list = isCase ? GetCasesElement(main.p()) : GetDatabasesElement(main.p());
    // Owned here until it is appended to the list. When a listed registration is updated instead,
    // this one serves only as the source of the values and is freed on return.
    std::unique_ptr<wvk::XmlElement> registration = wvk::XmlElement::createDetached(root->name());
    const char* const* const firstName = isCase ? std::begin(kCaseAttributes) : std::begin(kDatabaseAttributes);
    const char* const* const lastName = isCase ? std::end(kCaseAttributes) : std::end(kDatabaseAttributes);
    // An attribute the document lacks is registered as empty text, but FullDatabase as "False". A
    // case registered here therefore always lists that attribute, and DerivedResultsDisabled
    // returns true if the case's document left it out.
    for (const char* const* name = firstName; name != lastName; ++name)
        registration->setAttributeString(
            *name, root->getAttributeString(*name, std::string(*name) == "FullDatabase" ? "False" : ""));
    const std::string stored = StoredEntryName(entry);
    // Must be asked before the write, since afterwards the entry would exist in either case and
    // the clean-up below could not tell a new document from a replaced one.
    const bool existed = FileExists(entry);
    if (!WriteXmlFile(entry, *doc, overwrite)) {
        KWFX_LOG_ERROR("Error writing Xml file.");
        return false;
    }
    if (!list) {
        KWFX_LOG_ERROR(isCase ? "Could not find case root element in main document"
                              : "Database root not found in main document");
        return false;
    }
    wvk::XmlElement* listed = nullptr;
    std::vector<wvk::XmlElement*> earlier;
    const int id = registration->getAttributeInt("ID", -1);
    // Registrations without an id are no one's.
    if (replaceListed && id >= 0) {
        // Ends with the last match in listed and those before it in earlier: for IDs 7, 3, 7, 7
        // and a new 7, the fourth stays and the first and third go. The last is the one
        // GetCaseByID answers with, so it is the one to update.
        for (wvk::XmlElement* child = list->firstChildElement(); child; child = child->nextSiblingElement()) {
            if (child->getAttributeInt("ID", -1) != id) continue;
            if (listed) earlier.push_back(listed);
            listed = child;
        }
    }
    if (listed) {
        // The case's registration: each attribute takes its new value in its
        // place. Copies listed earlier (earlier versions listed a case again
        // when a close was retried) go, so the document lists it once.
        for (const char* const* name = firstName; name != lastName; ++name)
            listed->setAttributeString(*name, registration->getAttributeString(*name, wvk::String()));
        // Removed only after the search is over, because the loop above still needs each child to
        // find its next sibling.
        for (wvk::XmlElement* copy : earlier) list->removeChildElement(copy);
    } else {
        list->appendChildElement(std::move(registration));
    }
    bool unprintable = false;
    bool registered = false;
    try {
        registered = WriteXml(KWString(kMainDocument), *main, true, &unprintable);
    } catch (...) {
        // A document no registration names would stand in the way of the
        // same registration made again.
        if (!existed) DropEntry(stored);
        throw;
    }
    if (!registered) {
        // A document that was there before this call stays, since an earlier registration may name
        // it.
        if (!existed) DropEntry(stored);
        // Remembered in the session, because the plain false returned below does not tell this
        // cause from other write errors.
        if (unprintable) m_mainDocumentUnprintable = true;
        KWFX_LOG_ERROR(isCase ? "Could not overwrite main document with new case info"
                              : "Could not overwrite main document with new database info");
        return false;
    }
    return true;
}

// Succeeds whenever the main document can be read. Elements that are missing leave the defaults
// set here, and each output may be null.
KWbool KWFxAccess::GetVendorInfo(int* vendorId, KWString* vendorName, KWString* exportApplication) {
    if (vendorId) *vendorId = -1;
    if (vendorName) *vendorName = KWString(L"");
    if (exportApplication) *exportApplication = KWString(L"");
    const wvk::ref<wvk::XmlDocument> doc = ReadMainDocument();
    if (doc.isNull()) return false;
    if (const wvk::XmlElement* id = GetFileInfoElement(doc.p(), "VendorID")) {
        bool ok = false;
        // Text that is no number gives 0, while a missing element leaves the -1 from above, so the
        // two can be told apart.
        const int value = id->valueText().toInt(&ok);
        if (vendorId) *vendorId = ok ? value : 0;
    }
    if (const wvk::XmlElement* name = GetFileInfoElement(doc.p(), "VendorName"))
        if (vendorName) *vendorName = Text(name);
    if (const wvk::XmlElement* application = GetFileInfoElement(doc.p(), "ExportApplication"))
        if (exportApplication) *exportApplication = Text(application);
    return true;
}

// After a failure, kept is true when an element was missing or the new text could not be printed.
// It stays false when the document could not be read or the write failed for another reason, and
// also on success.
KWbool KWFxAccess::SetVendorInfo(int vendorId, KWString vendorName, KWString exportApplication, bool* kept) {
    if (kept) *kept = false;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    if (!ReadAndValidateMainDocumentFile(doc.p())) {
        KWFX_LOG_ERROR("Main document file (KWF.xml) is either missing or invalid");
        return false;
    }
    wvk::XmlElement* root = doc->getRootElement("KWF");
    wvk::XmlElement* info = root->firstChildElement("FileInfo");
    wvk::XmlElement* id = info ? info->firstChildElement("VendorID") : nullptr;
    wvk::XmlElement* name = info ? info->firstChildElement("VendorName") : nullptr;
    wvk::XmlElement* application = info ? info->firstChildElement("ExportApplication") : nullptr;
    // Reports the first element missing in this order. All are checked before any is changed, so
    // the three assignments below cannot meet a null pointer.
    const char* missing = !info          ? "Error reading main document file, <FileInfo> missing"
                          : !id          ? "Error reading main document file, <VendorID> missing"
                          : !name        ? "Error reading main document file, <VendorName> missing"
                          : !application ? "Error reading main document file, <ExportApplication> missing"
                                         : nullptr;
    if (missing) {
        KWFX_LOG_ERROR(missing);
        if (kept) *kept = true;
        return false;
    }
    // The new values go into this call's own tree, so queries do not see them unless the write
    // succeeds.
    id->setValueText(wvk::String::number(vendorId));
    name->setValueText(vendorName.ToWvkString());
    application->setValueText(exportApplication.ToWvkString());
    bool unprintable = false;
    if (!WriteXml(KWString(kMainDocument), *doc, true, &unprintable)) {
        KWFX_LOG_ERROR("Could not overwrite main document with new vendor info");
        if (kept) *kept = unprintable;
        return false;
    }
    return true;
}

// The return value says whether the document was read, and valid says whether date and time were
// understood. Missing or blank text gives true with valid false and all fields zero.
KWbool KWFxAccess::GetExportDateTime(KWDateTime* exportTime, bool* valid) {
    if (valid) *valid = false;
    if (!exportTime) return false;
    *exportTime = KWDateTime{0, 0, 0, 0, 0, 0, 0};
    const wvk::ref<wvk::XmlDocument> doc = ReadMainDocument();
    if (doc.isNull()) return false;
    const KWString date = Text(GetFileInfoElement(doc.p(), "ExportDate"));
    const KWString time = Text(GetFileInfoElement(doc.p(), "ExportTime"));
    if (!date.IsBlank() && !time.IsBlank()) {
        // swscanf returns how many fields it converted and stores those it got. "12-5" gives 2, so
        // valid stays false although year and month are already set. Only the number of fields is
        // checked, not their ranges.
        const int dateFields = std::swscanf(date.GetWideChars(), L"%d-%d-%d", &exportTime->m_year, &exportTime->m_month,
                                            &exportTime->m_day);
        const int timeFields = std::swscanf(time.GetWideChars(), L"%d:%d:%d", &exportTime->m_hour,
                                            &exportTime->m_minute, &exportTime->m_second);
        if (valid) *valid = dateFields == 3 && timeFields == 3;
    }
    return true;
}

KWbool KWFxAccess::IsDisplayModelOnly(bool* flag) {
    const wvk::ref<wvk::XmlDocument> doc = ReadMainDocument();
    if (doc.isNull()) return false;
    const wvk::XmlElement* type = GetFileInfoElement(doc.p(), "ExportType");
    // CreateMainDocument writes no <ExportType>, so a document as it makes it ends here with false
    // and the flag untouched.
    if (!type) return false;
    if (flag) *flag = type->valueText() == wvk::String("DisplayModelOnly");
    return true;
}

// Answers from the archive's entry list and password without unpacking an entry. The outputs are
// cleared first and filled only at the end, so each failure leaves them all false.
KWbool KWFxAccess::GetFileDetails(bool* compressed, bool* passwordSet, bool* binaryData) {
    bool anyCompressed = false;
    bool anyBinary = false;
    if (compressed) *compressed = false;
    if (binaryData) *binaryData = false;
    if (passwordSet) *passwordSet = false;
    if (IsClosed()) {
        KWFX_LOG_ERROR("Archive is not open.");
        return false;
    }
    try {
        const size_t count = m_zipArchive->GetCount();
        // Stops as soon as both answers are yes, since further entries cannot change them.
        for (size_t i = 0; i < count && !(anyCompressed && anyBinary); ++i) {
            KWFxZipEntryInfo entry;
            if (!m_zipArchive->GetEntryInfo(i, &entry)) continue;
            const float ratio =
                entry.size == 0 ? 0.0f
                                : static_cast<float>(entry.compressedSize) / static_cast<float>(entry.size) * 100.0f;
            // 400 bytes stored for 1000 give 40 and count as compressed, while an entry stored at
            // full length gives 100 and does not. One such entry is enough for the whole archive.
            if (ratio < 100.0f) anyCompressed = true;
            const KWString name = KWStringFromUtf8(entry.name.c_str(), static_cast<int>(entry.name.size()));
            // Raised to upper case first, so ".dat" and ".Dat" are found as well.
            if (KWGetFileExtension(name).ToUpper() == KWString(L".DAT")) anyBinary = true;
        }
    } catch (const KWFxZipException& e) {
        ZipFailed("Error reading file. Error returned from file access library : ", e.GetErrorDescription(),
                  WVK_CODE_LOCATION);
        return false;
    }
    if (compressed) *compressed = anyCompressed;
    if (binaryData) *binaryData = anyBinary;
    if (passwordSet) {
        // Looked at in place: a copy of the password would outlive the call.
        // Any byte of a multi-byte character is no blank.
        *passwordSet = false;
        // A password made up only of blanks, tabs and line ends counts as none; a single other
        // byte is enough to set the flag.
        for (const char c : m_zipArchive->GetPassword())
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') *passwordSet = true;
    }
    return true;
}
