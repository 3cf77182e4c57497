// Memory running out at each allocation of a document change in turn: the
// change is made whole or not at all, so no half-made node is left for a
// later print to write.

#include "AllocFailureInjector.h"
#include "wvk/XmlDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>

namespace xml_document_oomtest {
namespace {

// An unprintable document turns into a fixed marker, so it shows up as a mismatch against the
// printed states below instead of passing as an empty text.
std::string printed(const wvk::XmlDocument& doc) {
    wvk::Array<unsigned char> bytes;
    if (!doc.printToByteArray(&bytes)) return "<unprintable>";
    return std::string(reinterpret_cast<const char*>(bytes.ptr()), bytes.size());
}

// Passing -1 leaves the ID attribute out of the root.
wvk::ref<wvk::XmlDocument> table() {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = doc->createRootElement("DatabaseTOC", -1, wvk::XmlDocument::namespaceUri());
    root->setAttributeInt("DatabaseID", 0);
    root->addChildElement("Nodes")->setAttributeString("File", "Nodes\\Nodes0001.xml");
    return doc;
}

// A change is applied once to count its allocations and then once for each counted allocation, so
// it has to allocate the same way every time it meets a fresh table().
struct Change {
    const char* name;
    std::function<void(wvk::XmlDocument*)> apply;
};

const Change kChanges[] = {
    {"child_with_text", [](wvk::XmlDocument* d) { d->getRootElement()->addChildElement("Description", "A beam"); }},
    {"attribute", [](wvk::XmlDocument* d) { d->getRootElement()->setAttributeString("Name", "A longer name"); }},
    {"detached_entry",
     [](wvk::XmlDocument* d) {
         // Until appendChildElement the entry belongs to the unique_ptr, so an exception in the
         // lines before it destroys the entry and leaves the document untouched.
         std::unique_ptr<wvk::XmlElement> entry = wvk::XmlElement::createDetached("Geometry");
         entry->setAttributeInt("ID", 1);
         entry->setAttributeString("File", "Geometry\\Geometry0001.xml");
         d->getRootElement()->appendChildElement(std::move(entry));
     }},
    {"root",
     [](wvk::XmlDocument* d) {
         // Two steps: if createRootElement throws, the clearing has already happened, which is why
         // the test also accepts the cleared text.
         d->clear();
         d->createRootElement("Database", 3, wvk::XmlDocument::namespaceUri());
     }},
};

class XmlChange : public ::testing::TestWithParam<Change> {};

TEST_P(XmlChange, IsWholeOrNoneWhenMemoryRunsOut) {
    const Change& change = GetParam();
    wvk::ref<wvk::XmlDocument> doc = table();
    long count = 0;
    {
        // The document is built before this scope, so the count covers the change alone. It is
        // read before the scope closes.
        allocfail::Scope counting(allocfail::COUNT, 0);
        change.apply(doc.p());
        count = allocfail::count();
    }
    const std::string after = printed(*doc);
    doc = table();
    doc->clear();
    const std::string cleared = printed(*doc);
    // With a count of zero the loop would not run and the test would pass without checking
    // anything.
    ASSERT_GT(count, 0);
    for (long n = 1; n <= count; ++n) {
        doc = table();
        const std::string before = printed(*doc);
        bool thrown = false;
        {
            // The scope ends before printing, so the allocations of printed() are not hit.
            allocfail::Scope scope(allocfail::ONCE, n);
            try {
                change.apply(doc.p());
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        // A cleared document may stay cleared: what was built on it must be
        // whole or absent.
        const std::string now = printed(*doc);
        if (thrown) {
            EXPECT_TRUE(now == before || now == cleared) << change.name << ", allocation " << n << " failed:\n" << now;
        } else {
            // No exception means the change claims success, so a failure swallowed on the way
            // shows here as a text other than the full result.
            EXPECT_EQ(now, after) << change.name << ", allocation " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LibIo, XmlChange, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

} // namespace
} // namespace xml_document_oomtest
