// Case property arrays nest as deep as the archive's XML reader reads back,
// and no deeper: a collection it could not read is refused where it is set.

#include "FormatApiTestSupport.h"
#include "TempDir.h"
#include "qen/PropertyConvert.h"
#include "qen/PropertySet.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/File.h"
#include "wvk/Variant.h"
#include "wvk/XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace case_property_depth_test {
namespace {

using qen::PropertySet;
using qen::PropertySetCollection;
using qen::PtrRef;
using qen::Str;
using qen::Variant;
using qen::kwfx::Case;
using qen::kwfx::File;
using qen::kwfx::FileSettings;

using Texts = std::vector<std::string>;

// The value element and each array around it: the reader reads 256 levels,
// of which "KWFxProperties", "PropertySetCollection" and "PropertySet" take
// three.
constexpr int kLevels = wvk::XmlDocument::MaxNestingDepth - 3;
static_assert(kLevels == 253, "the bound README states");

// An int inside `arrays` nested arrays (none: the int alone); with `empty`
// the innermost array holds nothing instead.
Variant nested(int arrays, bool empty = false) {
    Variant value = empty ? Variant(std::vector<Variant>()) : Variant(7);
    for (int i = empty ? 1 : 0; i < arrays; ++i) value = Variant(std::vector<Variant>(1, value));
    return value;
}

// The same built in the framework form, in linear time, for depths a
// public copy per level would take too long for.
Variant deep(int arrays) {
    wvk::Variant value(7);
    for (int i = 0; i < arrays; ++i) {
        std::vector<wvk::Variant> items;
        items.push_back(std::move(value));
        value = wvk::Variant(std::move(items));
    }
    return qen::PropertyConvert::toVariant(value);
}

PtrRef<PropertySetCollection> collectionWith(const Variant& stateIds) {
    PtrRef<PropertySetCollection> collection(new PropertySetCollection);
    PtrRef<PropertySet> camera(new PropertySet("camera"));
    camera->setValue("projection_type", Variant("ortho"));
    collection->addPropertySet(camera.get());
    PtrRef<PropertySet> selection(new PropertySet("state_selection"));
    selection->setValue("state_ids", stateIds);
    collection->addPropertySet(selection.get());
    return collection;
}

std::string tooDeep(int levels) {
    return "Property state_selection::state_ids is nested " + std::to_string(levels) +
           " levels deep; the archive reads back at most 253.";
}

class CasePropertyDepthTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }
    std::string path(const std::string& name) const { return m_dir.file(name); }

    TempDir m_dir;
    formatapitest::LogCapture m_quiet;
};

// At the bound the collection reads back whole; one level beyond it is
// refused at the call, logged, and the collection set before is kept and
// written. An empty innermost array takes one level less than a value.
TEST_F(CasePropertyDepthTest, NestingAtTheBoundReadsBackBeyondItIsRefused) {
    struct Row {
        int arrays;
        bool empty;
        int levels; // 0: accepted
    };
    const Row rows[] = {
        {kLevels - 1, false, 0},
        {kLevels, false, kLevels + 1},
        {kLevels, true, 0},
        {kLevels + 1, true, kLevels + 1},
        {1000, false, 1001},
    };
    for (const Row& row : rows) {
        const std::string what = std::to_string(row.arrays) + (row.empty ? " arrays, innermost empty" : " arrays");
        const std::string archive = path("depth.kwfx");
        const Variant value = nested(row.arrays, row.empty);
        PtrRef<PropertySetCollection> earlier = collectionWith(Variant(std::vector<Variant>(1, Variant(1))));
        {
            PtrRef<File> file(new File);
            ASSERT_TRUE(file->create(archive.c_str(), FileSettings()));
            PtrRef<Case> c(new Case(file.get(), "c", 0, 0));
            ASSERT_TRUE(c->setProperties(earlier.get()));
            PtrRef<PropertySetCollection> properties = collectionWith(value);
            formatapitest::LogCapture log;
            EXPECT_EQ(c->setProperties(properties.get()), row.levels == 0) << what;
            EXPECT_EQ(log.take(), row.levels ? Texts{tooDeep(row.levels)} : Texts()) << what;
            EXPECT_EQ(c->properties(), row.levels ? earlier.get() : properties.get()) << what;
            EXPECT_TRUE(file->close()) << what;
        }
        formatapitest::LogCapture log;
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(archive.c_str())) << what;
        ASSERT_EQ(file->fileCaseCount(), 1u) << what;
        const PropertySetCollection* read = file->fileCase(0)->properties();
        ASSERT_NE(read, nullptr) << what;
        EXPECT_EQ(log.take(), Texts()) << what;
        ASSERT_EQ(read->count(), 2u) << what;
        const Variant expected = row.levels ? earlier->propertySet(1)->value("state_ids") : value;
        EXPECT_TRUE(read->propertySet(1)->value("state_ids") == expected) << what;
        EXPECT_EQ(read->propertySet(0)->value("projection_type"), Variant("ortho")) << what;
        file->close();
    }
}

// A collection changed after it was set is checked again at close, which
// then fails with nothing of the case written, as for a text XML cannot
// carry.
TEST_F(CasePropertyDepthTest, DeepenedAfterItWasSetTheCloseFails) {
    const std::string archive = path("deepened.kwfx");
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->create(archive.c_str(), FileSettings()));
    PtrRef<Case> c(new Case(file.get(), "c", 0, 0));
    PtrRef<PropertySetCollection> properties = collectionWith(nested(kLevels - 1));
    ASSERT_TRUE(c->setProperties(properties.get()));
    properties->propertySet(1)->setValue("state_ids", nested(kLevels));
    formatapitest::LogCapture log;
    EXPECT_FALSE(file->close());
    EXPECT_EQ(log.take(), (Texts{tooDeep(kLevels + 1), "Eror writing case.", "Could not write case (id 0) to file."}));
    properties->propertySet(1)->setValue("state_ids", nested(kLevels - 1));
    EXPECT_TRUE(file->close());
    EXPECT_EQ(log.take(), Texts());
}

// Far deeper than any stack holds frames for: made, copied, compared,
// converted, checked and freed without recursion.
TEST_F(CasePropertyDepthTest, AHundredThousandLevelsAreRefusedWithoutACrash) {
    const int arrays = 100000;
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->create(path("deep.kwfx").c_str(), FileSettings()));
    PtrRef<Case> c(new Case(file.get(), "c", 0, 0));
    const Variant value = deep(arrays);
    const Variant copy = value;
    EXPECT_TRUE(copy == value);
    EXPECT_FALSE(copy == deep(arrays - 1));
    PtrRef<PropertySetCollection> properties = collectionWith(value);
    formatapitest::LogCapture log;
    EXPECT_FALSE(c->setProperties(properties.get()));
    EXPECT_EQ(log.take(), Texts{tooDeep(arrays + 1)});
    EXPECT_EQ(c->properties(), nullptr);
    EXPECT_TRUE(file->close());
}

} // namespace
} // namespace case_property_depth_test
