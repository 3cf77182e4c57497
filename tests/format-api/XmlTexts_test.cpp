// Texts that XML 1.0 cannot carry (C0 controls but tab, LF and CR; U+FFFE,
// U+FFFF; surrogates; values beyond U+10FFFF) are refused by every public
// call that takes a text bound for a document of the archive: false, or the
// earlier value kept. Tab, LF, CR, non-ASCII and astral characters go in and
// read back, and every document of the archive parses with Python's
// ElementTree.

#include "FormatApiTestSupport.h"
#include "TempDir.h"
#include "qen/PropertySet.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/GeometryInfoBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/SetBlock.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "qen/kwfx/TransformationResultBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace xml_texts_test {
namespace {

using qen::PropertySet;
using qen::PropertySetCollection;
using qen::PtrRef;
using qen::Str;
using qen::Variant;
using qen::kwfx::Block;
using qen::kwfx::Case;
using qen::kwfx::Database;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::GeometryBlock;
using qen::kwfx::GeometryInfoBlock;
using qen::kwfx::ResultBlock;
using qen::kwfx::SetBlock;
using qen::kwfx::StateInfoBlock;
using qen::kwfx::TransformationResultBlock;

using Texts = std::vector<std::string>;

// "a", the character, "b": the character stands at position 1.
std::wstring around(uint32_t code) {
    return std::wstring{L'a', static_cast<wchar_t>(code), L'b'};
}

const uint32_t kRefused[] = {0x0000, 0x0001, 0x0008, 0x000B, 0x000C, 0x001F, 0xFFFE, 0xFFFF, 0xD800, 0xDFFF, 0x110000};

const wchar_t* const kCarried[] = {L"tab\there", L"line\nfeed\rreturn\r\n", L"M\u00fcller \u6570\u636e",
                                   L"\U0001F680 launch"};

// Python's ElementTree over every XML entry: those it refuses, and, when a
// text is given, the entries whose attribute values or element texts equal
// it, with the count.
const char kScript[] = R"(import sys, zipfile
import xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
want = bytes.fromhex(sys.argv[2]).decode('utf-8') if len(sys.argv) > 2 else None
for n in sorted(z.namelist()):
    if not n.endswith('.xml'): continue
    try:
        root = ET.fromstring(z.read(n))
    except ET.ParseError as e:
        print(n, 'refused:', e)
        continue
    if want is None: continue
    hits = sum(1 for e in root.iter() for v in list(e.attrib.values()) + [e.text] if v == want)
    if hits: print(n, hits)
)";

PtrRef<PropertySetCollection> properties(const Str& classType, const Str& key, const Str& value) {
    PtrRef<PropertySet> set(new PropertySet(classType));
    std::vector<Variant> items{Variant(1), Variant(value)};
    set->setValue(key, Variant(items));
    PtrRef<PropertySetCollection> collection(new PropertySetCollection);
    collection->addPropertySet(set.get());
    return collection;
}

// Every call of the public interface that takes a text bound for a document,
// made with one text: what each gave (true: taken) and the archive written.
struct Session {
    std::vector<std::pair<std::string, bool>> taken;
    Texts logged;
    std::string path;
};

class XmlTexts : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }

    std::string python(const std::string& archive, const Str& text = Str()) {
        const std::string script = m_dir.write("dump.py", kScript);
        const std::string wanted = text.isEmpty() ? std::string() : " " + formatapitest::hex(text.toUtf8());
        return formatapitest::run("'" + std::string(QEN_PYTHON3) + "' '" + script + "' '" + archive + "'" + wanted);
    }

    Session write(const std::string& name, const Str& text) {
        Session s;
        s.path = m_dir / name;
        formatapitest::LogCapture log({"qen.comp.kwfx"});
        // The refusals logged since the last look; the schema's complaints
        // about the made-up collections aside.
        auto refusals = [&s, &log] {
            size_t count = 0;
            for (const std::string& message : log.take()) {
                if (message.find("XML") == std::string::npos && message.find("rror") == std::string::npos) continue;
                s.logged.push_back(message);
                ++count;
            }
            return count;
        };
        // A call took the text when it says so and logged no refusal.
        auto take = [&s, &refusals](const char* call, bool result) {
            s.taken.push_back({call, refusals() == 0 && result});
        };

        PtrRef<File> file(new File);
        FileSettings settings;
        settings.vendorName = text;
        take("create with the vendor name", file->create(s.path.c_str(), settings));
        settings.vendorName = "Vendor";
        settings.applicationName = text;
        take("create with the application name", file->create(s.path.c_str(), settings));
        if (s.taken[0].second) {
            settings.vendorName = text;
        } else {
            settings.applicationName = "App";
        }
        EXPECT_TRUE(file->create(s.path.c_str(), settings));

        // A database whose name is refused is not registered: the close
        // does not fail over it, and its id can be used again.
        PtrRef<Database> named(new Database(file.get(), text, 0));
        take("Database name", named->id() == 0);
        take("Database registered", file->databaseCount() == 1);
        // A description that is refused is dropped: the database is made.
        PtrRef<Database> described(new Database(file.get(), "Other", 1, Database::SIMULATION_TYPE_STRUCTURAL,
                                                Database::SOLUTION_TYPE_STATIC, text));
        take("Database description", described->id() == 1);
        EXPECT_EQ(described->id(), 1);
        Database* database = described.get();

        PtrRef<StateInfoBlock> states(new StateInfoBlock);
        take("addStateInfo", states->addStateInfo(1, text, 0.5f, StateInfoBlock::TIME));
        if (states->stateCount() == 0) {
            EXPECT_TRUE(states->addStateInfo(1, "first", 0.5f, StateInfoBlock::TIME));
        }
        take("addGroupInfo", states->addGroupInfo(100, text, {1}));
        EXPECT_TRUE(database->writeBlock(states.get()));
        PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
        EXPECT_TRUE(geometry->addElementBlock(0, 5, 1));
        EXPECT_TRUE(database->writeBlock(geometry.get()));
        if (named->id() == 0) {
            EXPECT_TRUE(named->writeBlock(states.get()));
            EXPECT_TRUE(named->writeBlock(geometry.get()));
        }
        PtrRef<GeometryInfoBlock> info(new GeometryInfoBlock(1));
        info->addPartInfo(0, 1, text);
        take("addPartInfo", info->partCount(0) == 1 && info->partName(0, 0) == text);
        EXPECT_TRUE(database->writeBlock(info.get()));

        PtrRef<ResultBlock> result(new ResultBlock(20, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
        result->setName("kept");
        result->setName(text);
        take("ResultBlock::setName", result->name() == text);
        EXPECT_TRUE(result->name() == text || result->name() == Str("kept"));
        result->addAttribute(text, "value");
        take("addAttribute (name)", result->attributeNames().size() == 1);
        result->addAttribute("unit", text);
        take("addAttribute (value)", result->attribute("unit") == text);
        result->setResultId(1);
        EXPECT_TRUE(result->addResultValuesBlock(30));
        EXPECT_TRUE(database->writeBlock(result.get()));

        PtrRef<TransformationResultBlock> transformation(new TransformationResultBlock(21));
        transformation->setName("kept");
        transformation->setName(text);
        take("TransformationResultBlock::setName", transformation->name() == text);
        EXPECT_TRUE(transformation->name() == text || transformation->name() == Str("kept"));
        transformation->setResultId(2);
        EXPECT_TRUE(transformation->addTransformationResultValuesBlock(31));
        EXPECT_TRUE(database->writeBlock(transformation.get()));

        PtrRef<SetBlock> set(new SetBlock(40, true));
        set->setSetId(1);
        set->setSetName("kept");
        set->setSetName(text);
        take("setSetName", set->setName() == text);
        EXPECT_TRUE(set->setName() == text || set->setName() == Str("kept"));
        set->addItem(1, 1);
        EXPECT_TRUE(database->writeBlock(set.get()));

        // A case whose name is refused keeps none and is written as "Case 0".
        PtrRef<Case> view(new Case(file.get(), text, 0, 1));
        take("Case name (constructor)", view->name() == text);
        view->setName("kept");
        view->setName(text);
        take("Case::setName", view->name() == text);
        EXPECT_TRUE(view->name() == text || view->name() == Str("kept"));
        view->setDescription("<p>kept</p>");
        view->setDescription(text);
        take("setDescription", view->description() == text);
        EXPECT_TRUE(view->description() == text || view->description() == Str("<p>kept</p>"));
        PtrRef<PropertySetCollection> earlier = properties("camera", "projection_type", "ortho");
        view->setProperties(earlier.get());
        PtrRef<PropertySetCollection> given[] = {properties(text, "projection_type", "ortho"),
                                                 properties("camera", text, "ortho"),
                                                 properties("camera", "projection_type", text)};
        const char* const labels[] = {"setProperties (class type)", "setProperties (key)", "setProperties (value)"};
        for (size_t i = 0; i < 3; ++i) {
            view->setProperties(given[i].get());
            take(labels[i], view->properties() == given[i].get());
            EXPECT_TRUE(view->properties() == given[i].get() || view->properties() == earlier.get());
        }

        EXPECT_TRUE(file->close());
        refusals();
        return s;
    }

    TempDir m_dir;
};

const char* const kCalls[] = {"create with the vendor name",
                              "create with the application name",
                              "Database name",
                              "Database registered",
                              "Database description",
                              "addStateInfo",
                              "addGroupInfo",
                              "addPartInfo",
                              "ResultBlock::setName",
                              "addAttribute (name)",
                              "addAttribute (value)",
                              "TransformationResultBlock::setName",
                              "setSetName",
                              "Case name (constructor)",
                              "Case::setName",
                              "setDescription",
                              "setProperties (class type)",
                              "setProperties (key)",
                              "setProperties (value)"};

const char* const kWhat[] = {"Vendor name",
                             "Application name",
                             "Database name",
                             nullptr,
                             "Database description",
                             "State name",
                             "Group name",
                             "Part name",
                             "Result name",
                             "Result attribute name",
                             "Result attribute value",
                             "Result name",
                             "Set name",
                             "Case name",
                             "Case name",
                             "Case description",
                             "Property set class type",
                             "Property key",
                             "Property value"};

TEST_F(XmlTexts, RefusedWhereTheyAreGiven) {
    for (uint32_t code : kRefused) {
        char label[16];
        std::snprintf(label, sizeof(label), "%04X", static_cast<unsigned>(code));
        SCOPED_TRACE(std::string("U+") + label);
        const Session s = write(std::string("refused-") + label + ".kwfx", Str(around(code)));
        ASSERT_EQ(s.taken.size(), sizeof(kCalls) / sizeof(kCalls[0]));
        Texts expected;
        for (size_t i = 0; i < s.taken.size(); ++i) {
            EXPECT_EQ(s.taken[i].first, kCalls[i]);
            EXPECT_FALSE(s.taken[i].second) << kCalls[i];
            if (kWhat[i])
                expected.push_back(std::string(kWhat[i]) + " holds a character that XML cannot carry (U+" + label +
                                   " at position 1).");
        }
        // One message per refusal, the same words for every call; nothing
        // else fails, the close included.
        EXPECT_EQ(s.logged, expected);
        EXPECT_EQ(python(s.path), "");

        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(s.path.c_str()));
        ASSERT_EQ(file->databaseCount(), 1u);
        EXPECT_EQ(file->database(0)->name(), Str("Other"));
        ASSERT_EQ(file->fileCaseCount(), 1u);
        EXPECT_EQ(file->fileCase(0)->name(), Str("kept"));
        EXPECT_EQ(file->fileCase(0)->description(), Str("<p>kept</p>"));
        EXPECT_TRUE(file->close());
    }
}

TEST_F(XmlTexts, TabLineBreaksAndAnyScriptGoInAndReadBack) {
    int n = 0;
    for (const wchar_t* carried : kCarried) {
        const Str text(carried);
        SCOPED_TRACE(text.toUtf8());
        const Session s = write("carried" + std::to_string(n++) + ".kwfx", text);
        for (const auto& call : s.taken) EXPECT_TRUE(call.second) << call.first;
        EXPECT_EQ(s.logged, Texts());
        // Where the text stands, as ElementTree reads it: the main document's
        // vendor and application names, database and case entries; the
        // database documents (name, description); the blocks' documents
        // (the result's name, attribute name and value); the case's.
        EXPECT_EQ(python(s.path, text), "Case0/Case.xml 1\n"
                                        "Case0/KWFxProperties.xml 1\n"
                                        "Database000/Database.xml 1\n"
                                        "Database000/StateInfo/StateInfo0001.xml 2\n"
                                        "Database001/Database.xml 1\n"
                                        "Database001/GeometryInfo/GeometryInfo0001.xml 1\n"
                                        "Database001/Results/Results0020.xml 3\n"
                                        "Database001/Set/Set0040.xml 1\n"
                                        "Database001/StateInfo/StateInfo0001.xml 2\n"
                                        "Database001/TransformationResults/TransformationResults0021.xml 1\n"
                                        "KWF.xml 4\n");

        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(s.path.c_str()));
        ASSERT_EQ(file->databaseCount(), 2u);
        EXPECT_EQ(file->database(0)->name(), text);
        ASSERT_EQ(file->fileCaseCount(), 1u);
        EXPECT_EQ(file->fileCase(0)->name(), text);
        EXPECT_EQ(file->fileCase(0)->description(), text);
        const PropertySetCollection* read = file->fileCase(0)->properties();
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->count(), 1u);
        const Variant value = read->propertySet(0)->value("projection_type");
        ASSERT_EQ(value.getArray().size(), 2u);
        EXPECT_EQ(value.getArray()[1].getString(), text);
        PtrRef<Block> states = file->database(1)->blockByIndex(Block::STATEINFO, 0);
        ASSERT_NE(states.get(), nullptr);
        EXPECT_EQ(static_cast<StateInfoBlock*>(states.get())->stateName(0), text);
        EXPECT_EQ(static_cast<StateInfoBlock*>(states.get())->groupName(0), text);
        PtrRef<Block> result = file->database(1)->blockById(Block::RESULT, 20);
        ASSERT_NE(result.get(), nullptr);
        EXPECT_EQ(static_cast<ResultBlock*>(result.get())->name(), text);
        EXPECT_EQ(static_cast<ResultBlock*>(result.get())->attribute("unit"), text);
        EXPECT_TRUE(file->close());
    }
}

} // namespace
} // namespace xml_texts_test
