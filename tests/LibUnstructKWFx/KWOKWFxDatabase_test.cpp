/*
 * Follows a database from creation through writing blocks and their table of contents to parsing
 * it again, and checks which errors stop the parse. Small test blocks that carry one number are
 * put into the block factory, so parsing builds them like real ones. Blocks are found through the
 * table of contents, or by scanning the folder when there is none, and land in a registry sorted
 * by type and ID. Parsing reads only their metadata; the number arrives with ReadBlock(). Creation
 * needs the archive's main document, and parsing needs the database document before the table.
 */
#include "KWOKWFxDatabase.h"

#include "AssertRecorder.h"
#include "KWFxBlockRegistry.h"
#include "KWFxTestSupport.h"
#include "KWOKWFxAccess.h"
#include "KWOKWFxBlocks.h"
#include "KWProgress.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwokw_fx_database_test {
namespace {

using kwfxtest::LogCapture;
using Lines = std::vector<std::string>;
using wvk::ref;
using wvk::XmlDocument;
using wvk::XmlElement;

KWString K(const std::string& s) {
    return KWString(s.c_str());
}

// Converts to UTF-8 so that results compare with plain literals and show readably when a check
// fails.
std::string narrow(const KWString& s) {
    return s.ToWvkString().toUtf8().ptr();
}

// A block of a given type code whose document carries one number; its
// metadata read fails for the ID in failMetaData.
template <int Type>
class NumberBlock : public KWFxBlock {
public:
    // The base constructor knows only the database and the ID. The type code set here decides the
    // names the block uses, such as "Elements\Elements0007" for ID 7.
    NumberBlock(KWFxDatabase* database, KWint id) : KWFxBlock(database, id) { m_blockType = Type; }
    KWbool ReadBlock() override {
        // A block that has its data does not touch the archive again until FreeData() clears the
        // flag. The flag is set only after a successful read, so a failed read can be tried again.
        if (m_dataRead) return true;
        ref<XmlDocument> doc = XmlDocument::create();
        // GetRootElement() loads the block's document into doc and checks its root name and ID. It
        // gives null after logging the reason, so nothing is added here. doc has to outlive root,
        // which points into it.
        const XmlElement* root = GetRootElement(doc.p());
        if (!root) return false;
        number = root->getAttributeInt("Number", -1);
        m_dataRead = true;
        return true;
    }
    KWbool WriteBlock() override {
        ref<XmlDocument> doc = XmlDocument::create();
        // The root must exist before the number can be attached and the document written. The test
        // documents show its form: <Nodes ID="1" Number="5"/>.
        CreateRootElement(doc.p())->setAttributeInt("Number", number);
        return WriteBlockXml(*doc);
    }
    void FreeData() override { m_dataRead = false; }
    // For the chosen ID the base method is not called at all, which imitates a metadata failure
    // without damaging a document. The default -1 matches no valid block ID.
    KWbool ReadMetaData() override { return GetID() != failMetaData && KWFxBlock::ReadMetaData(); }

    int number = 0;
    // Each block type has its own copy, so making Nodes fail leaves Elements alone.
    static int failMetaData;
};
template <int Type>
int NumberBlock<Type>::failMetaData = -1;

using NodesBlock = NumberBlock<KWFX_BLOCK_NODES>;
using ElementsBlock = NumberBlock<KWFX_BLOCK_ELEMENTS>;

// Gives each test class a plain function of the shape the factory stores. The block comes back
// without a reference, so whoever receives it has to take one or delete it.
template <class T>
KWFxBlock* make(KWFxDatabase* database, KWint id) {
    return new T(database, id);
}

// Puts the test classes into the factory for Nodes and Elements.
class TestFactory {
public:
    // Setting a creator returns the one it replaces. Both are kept and put back by the destructor,
    // because the factory is shared by the whole process and other tests would otherwise get these
    // classes.
    TestFactory()
        : m_nodes(KWFxSetBlockCreator(KWFX_BLOCK_NODES, &make<NodesBlock>)),
          m_elements(KWFxSetBlockCreator(KWFX_BLOCK_ELEMENTS, &make<ElementsBlock>)) {}
    ~TestFactory() {
        KWFxSetBlockCreator(KWFX_BLOCK_NODES, m_nodes);
        KWFxSetBlockCreator(KWFX_BLOCK_ELEMENTS, m_elements);
        // A test may set this and stop at a failed assertion, so it is reset here and not at the
        // end of the test.
        NodesBlock::failMetaData = -1;
    }

private:
    KWFxBlockCreator m_nodes;
    KWFxBlockCreator m_elements;
};

std::vector<std::string> attributes(const XmlElement* element) {
    std::vector<wvk::String> names, values;
    element->getAttributes(&names, &values);
    std::vector<std::string> out;
    for (size_t i = 0; i < names.size(); ++i) out.push_back(names[i].toStdString() + "=" + values[i].toStdString());
    return out;
}

// An archive with its main document, open for writing.
class Database : public ::testing::Test {
protected:
    // Only the main document is prepared. Tests create their database themselves or put its
    // documents into the archive by hand.
    void SetUp() override {
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
        ref<XmlDocument> main = access.CreateMainDocument(K("App"), K("V"), 1, nullptr);
        ASSERT_TRUE(access.WriteXmlFile(K("KWF.xml"), *main, false));
    }
    void reopenReadOnly() {
        // The archive is closed first so that what was written is complete, then opened again on
        // the same object. Databases made later use the same access pointer, but put() no longer
        // works from here on.
        ASSERT_TRUE(access.Close());
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    }
    // Takes the full path within the archive and replaces an entry of that name; the table-driven
    // tests feed one document after another under the same name this way.
    void put(const std::string& name, const std::string& text) {
        ASSERT_TRUE(access.WriteDataRaw(K(name), text.data(), static_cast<KWuint>(text.size()), true));
    }
    // Writes blocks with the given IDs and numbers = 10 * ID.
    template <class T>
    void writeBlocks(KWFxDatabase& db, std::vector<int> ids) {
        for (int id : ids) {
            // The block belongs to no database and starts with a reference count of 0. AddRef()
            // makes this loop its holder and Release() ends its life.
            T* block = new T(nullptr, id);
            block->AddRef();
            block->number = 10 * id;
            EXPECT_TRUE(block->WriteToDatabase(&db));
            // WriteToDatabase() attaches the block to db only for the write and then restores the
            // former owner, here null.
            EXPECT_EQ(block->GetDatabase(), nullptr);
            block->Release();
        }
    }

    TempDir dir;
    std::string path = dir / "db.kwfx";
    LogCapture log;
    TestFactory factory;
    KWFxAccess access;
};

TEST(KWFxBlockTypes, NamesAndCodes) {
    // The position in the list is the type code, from 0 for Nodes to 22 for PrecomputedIsovolume.
    // Both directions of the mapping are checked, since table-of-contents elements are recognised
    // by these names.
    const char* names[] = {"Nodes",
                           "IndexedFaceSet",
                           "Elements",
                           "Geometry",
                           "ResultValues",
                           "Results",
                           "Texture",
                           "User",
                           "CrossSections",
                           "Directions",
                           "StateInfo",
                           "Set",
                           "Plot2D",
                           "PerElementProperties",
                           "TransformationResultValues",
                           "TransformationResults",
                           "PrecomputedItem",
                           "PositionResultValues",
                           "GeometryInfo",
                           "PrecomputedCuttingPlane",
                           "PrecomputedIsosurface",
                           "PrecomputedParticleTraceGroup",
                           "PrecomputedIsovolume"};
    for (int code = 0; code < 23; ++code) {
        EXPECT_STREQ(KWFxBlockTypeName(code), names[code]);
        EXPECT_EQ(KWFxBlockTypeFromName(K(names[code])), code);
    }
    for (int code : {-1, 23, 999999}) EXPECT_STREQ(KWFxBlockTypeName(code), "INVALID_BLOCK");
    // Names must match exactly: another case or a trailing blank gives 999999, and so does the
    // text that stands for an invalid code, so it never maps back to a type.
    for (const char* name : {"nodes", "Nodes ", "", "INVALID_BLOCK"}) EXPECT_EQ(KWFxBlockTypeFromName(K(name)), 999999);
    EXPECT_EQ(KWFxBlockTypeFromName(KWString()), 999999);
}

TEST(KWFxBlockFactory, TypesWithoutAClassReportAndGiveNull) {
    AssertRecorder asserts(0);
    // A class slot left empty answers as a type without a class.
    const KWFxBlockCreator nodes = KWFxSetBlockCreator(KWFX_BLOCK_NODES, nullptr);
    // By the name table, 9 is Directions, 6 is Texture and 0 is Nodes, whose slot was just
    // emptied; 23 and -1 lie outside the table. Creating reports one failed check each, while
    // merely asking whether a type is implemented reports none.
    for (int type : {9, 23, -1, 6, 0}) {
        EXPECT_EQ(KWFxCreateBlock(type, nullptr, 1), nullptr) << type;
        EXPECT_EQ(asserts.take(), std::vector<std::string>{"ASSERT:  'Block type not implemented'"}) << type;
        EXPECT_FALSE(KWFxIsBlockTypeImplemented(type));
    }
    // Put back before TestFactory is built below, because that saves whatever creator it finds and
    // restores it at the end.
    KWFxSetBlockCreator(KWFX_BLOCK_NODES, nodes);
    // The no-class slots cannot be filled.
    EXPECT_EQ(KWFxSetBlockCreator(KWFX_BLOCK_TEXTURE, &make<NodesBlock>), nullptr);
    EXPECT_FALSE(KWFxIsBlockTypeImplemented(KWFX_BLOCK_TEXTURE));

    TestFactory factory;
    KWFxBlock* block = KWFxCreateBlock(KWFX_BLOCK_ELEMENTS, nullptr, 7);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetRefCount(), 0);
    EXPECT_EQ(block->GetBlockType(), KWFX_BLOCK_ELEMENTS);
    // The ID is padded to four digits, and a longer one such as 12345 is written in full.
    EXPECT_EQ(narrow(block->GetBaseName()), "Elements\\Elements0007");
    EXPECT_EQ(narrow(block->GetName()), "");
    EXPECT_FALSE(block->IsMetaDataRead());
    // The qualified call bypasses the test class and runs the base version, which succeeds without
    // a database and marks the metadata as read.
    EXPECT_TRUE(block->KWFxBlock::ReadMetaData());
    EXPECT_TRUE(block->IsMetaDataRead());
    // Nothing has taken a reference to this block, so it is deleted directly.
    delete block;
    ElementsBlock big(nullptr, 12345);
    EXPECT_EQ(narrow(big.GetBaseName()), "Elements\\Elements12345");
    ElementsBlock orphan(nullptr, 1);
    EXPECT_FALSE(orphan.WriteBlock()) << "no database";
    EXPECT_EQ(asserts.take(), std::vector<std::string>());
}

TEST_F(Database, CreateWritesTheDocumentAndRegistersIt) {
    KWFxDatabase db(&access);
    // Before Create() there is no folder to write into; the call just returns false and logs
    // nothing.
    EXPECT_FALSE(db.WriteTOC()) << "nothing created yet";
    EXPECT_EQ(log.take(), Lines());

    ASSERT_TRUE(db.Create(K("Model"), 7, K("solver.out"), KW_FEM_SIMULATION_THERMAL, KW_FEM_SOLUTION_TRANSIENT,
                          K("A description")));
    // The folder number has at least three digits: 7 gives "Database007", while 1234 further down
    // gives "Database1234".
    EXPECT_EQ(narrow(db.GetFolder()), "Database007");
    ref<XmlDocument> doc = XmlDocument::create();
    ASSERT_TRUE(access.ReadXmlFile(K("Database007\\Database.xml"), doc.p(), KWFxXmlKind::Database));
    const XmlElement* root = doc->getRootElement("Database");
    ASSERT_NE(root, nullptr);
    // The comparison covers the attribute order as well. The description is a child element and
    // therefore not in this list.
    EXPECT_EQ(attributes(root), (std::vector<std::string>{"xmlns=" + std::string(XmlDocument::namespaceUri()), "ID=7",
                                                          "Name=Model", "Folder=Database007", "SourceName=solver.out",
                                                          "SimulationType=Thermal", "SolutionType=Transient"}));
    ASSERT_NE(root->firstChildElement("Description"), nullptr);
    EXPECT_EQ(root->firstChildElement("Description")->valueText().toStdString(), "A description");

    KWFxInfoDatabase info;
    // Create() also enters the database in the main document, which is where a reader later finds
    // the path of its Database.xml.
    EXPECT_TRUE(access.GetDatabaseByID(7, &info));
    EXPECT_EQ(narrow(info.xmlFile), "Database007\\Database.xml");
    // A new database answers for every type code with no blocks, and numbering starts at 1.
    for (int type = 0; type < 23; ++type) {
        EXPECT_EQ(db.GetNumBlocks(type), 0);
        EXPECT_EQ(db.GetBlock(type, 0), nullptr);
        EXPECT_EQ(db.GetNextBlockID(type), 1);
    }
    EXPECT_EQ(log.take(), Lines());

    // A second object on the same archive learns of the ID through the main document. The refusal
    // comes before anything is stored, so its own ID stays -1 and it can be tried with another
    // one.
    KWFxDatabase again(&access);
    EXPECT_FALSE(again.Create(K("Other"), 7, K(""), KW_FEM_SIMULATION_OTHER, KW_FEM_SOLUTION_OTHER, K("")));
    EXPECT_EQ(log.take(), Lines{"Database with ID=7 already exists"});
    EXPECT_EQ(again.GetID(), -1) << "nothing stored";
    EXPECT_FALSE(again.Create(K("Other"), -1, K(""), KW_FEM_SIMULATION_OTHER, KW_FEM_SOLUTION_OTHER, K("")));
    EXPECT_EQ(log.take(), Lines{"Invalid Database ID -1 specified"});

    // A folder that holds "Database.xml" already is refused by the main
    // document; unregistered, the database takes no id or folder, so that
    // nothing is written into a folder no main document lists.
    put("Database1234\\Database.xml", "<Database/>");
    EXPECT_FALSE(again.Create(K("Big"), 1234, K(""), KW_FEM_SIMULATION_OTHER, KW_FEM_SOLUTION_OTHER, K("")));
    EXPECT_EQ(log.take(),
              (Lines{"Xml file 'Database1234\\Database.xml' exists in archive, and overwrite flag is not set",
                     "Error writing Xml file.", "Error adding database."}));
    EXPECT_EQ(again.GetID(), -1);
    EXPECT_EQ(narrow(again.GetFolder()), "");

    // This archive was opened without writing KWF.xml, so there is nothing to register the
    // database in and Create() must fail.
    KWFxAccess bare;
    ASSERT_TRUE(bare.Open(K(dir / "bare.kwfx"), KW_ZIP_CREATE));
    KWFxDatabase orphan(&bare);
    EXPECT_FALSE(orphan.Create(K("x"), 1, K(""), KW_FEM_SIMULATION_OTHER, KW_FEM_SOLUTION_OTHER, K("")));
    EXPECT_EQ(log.take(), (Lines{"Unable to read raw data from 'KWF.xml', file not found.",
                                 "Error reading main document (KWF.xml) file.", "File structure error."}));
}

TEST_F(Database, WrittenBlocksAreParsedBackFromTheTableOfContents) {
    {
        KWFxDatabase db(&access);
        ASSERT_TRUE(db.Create(K("Model"), 1, K(""), KW_FEM_SIMULATION_STRUCTURAL, KW_FEM_SOLUTION_STATIC, K("")));
        // Written out of order on purpose: the table of contents keeps the writing order, while
        // the registry sorts by ID after parsing.
        writeBlocks<NodesBlock>(db, {3, 1, 2});
        writeBlocks<ElementsBlock>(db, {12345});
        writeBlocks<NodesBlock>(db, {3}); // rewritten: a second entry
        ASSERT_TRUE(db.WriteTOC());
        // The second call replaces the table, unlike data entries, which are refused when they
        // exist.
        ASSERT_TRUE(db.WriteTOC()) << "may be written again";
    }
    EXPECT_EQ(log.take(), Lines());
    reopenReadOnly();

    ref<XmlDocument> toc = XmlDocument::create();
    ASSERT_TRUE(access.ReadXmlFile(K("Database001\\Database-TOC.xml"), toc.p(), KWFxXmlKind::Toc));
    const XmlElement* root = toc->getRootElement("DatabaseTOC");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(attributes(root),
              (std::vector<std::string>{"xmlns=" + std::string(XmlDocument::namespaceUri()), "DatabaseID=1"}));
    std::vector<std::string> entries;
    for (const XmlElement* e = root->firstChildElement(); e; e = e->nextSiblingElement()) {
        std::vector<std::string> a = attributes(e);
        // Relies on ID and File being the first two attributes, in that order.
        entries.push_back(e->name().toStdString() + " " + a[0] + " " + a[1]);
    }
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "Nodes ID=3 File=Nodes\\Nodes0003.xml", "Nodes ID=1 File=Nodes\\Nodes0001.xml",
                           "Nodes ID=2 File=Nodes\\Nodes0002.xml", "Elements ID=12345 File=Elements\\Elements12345.xml",
                           "Nodes ID=3 File=Nodes\\Nodes0003.xml"}));

    struct Progress : KWProgress {
        // Keeps the messages so that the test can see that Parse() reports exactly one.
        void SetMessage(const KWString& text) override { messages.push_back(narrow(text)); }
        std::vector<std::string> messages;
    } progress;
    KWFxInfoDatabase info;
    ASSERT_TRUE(access.GetDatabaseByID(1, &info));
    KWFxDatabase db(&access);
    ASSERT_TRUE(db.Parse(info.xmlFile, &progress));
    EXPECT_EQ(progress.messages, std::vector<std::string>{"Parsing KWFx file..."});
    EXPECT_EQ(db.GetID(), 1);
    EXPECT_EQ(narrow(db.GetName()), "Model");
    EXPECT_EQ(db.GetSimulationType(), KW_FEM_SIMULATION_STRUCTURAL);
    EXPECT_EQ(db.GetSolutionType(), KW_FEM_SOLUTION_STATIC);
    EXPECT_EQ(db.GetNumBlocks(KWFX_BLOCK_NODES), 3) << "the rewritten block replaced the first";
    EXPECT_EQ(db.GetNumBlocks(KWFX_BLOCK_ELEMENTS), 1);
    // The table has five entries, but Nodes 3 occurs twice and the later one takes the place of
    // the first: 3 Nodes and 1 Elements remain.
    EXPECT_EQ(db.GetRegistry()->GetTotalCount(), 4);
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(db.GetBlock(KWFX_BLOCK_NODES, i)->GetID());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(db.FindBlockIndex(KWFX_BLOCK_NODES, 3), 2);
    // The next ID is the highest one in use plus 1, counted for each type: 3 gives 4, 12345 gives
    // 12346, and a type without blocks gives 1.
    EXPECT_EQ(db.GetNextBlockID(KWFX_BLOCK_NODES), 4);
    EXPECT_EQ(db.GetNextBlockID(KWFX_BLOCK_ELEMENTS), 12346);
    EXPECT_EQ(db.GetNextBlockID(KWFX_BLOCK_SET), 1);

    // The cast holds because the fixture's TestFactory made this class for every Nodes block.
    auto* nodes = static_cast<NodesBlock*>(db.GetBlockByID(KWFX_BLOCK_NODES, 2));
    ASSERT_NE(nodes, nullptr);
    EXPECT_EQ(narrow(nodes->GetName()), "Nodes\\Nodes0002.xml");
    EXPECT_TRUE(nodes->IsMetaDataRead());
    // Parsing leaves the data unread; the ReadBlock() below fetches it, and 20 is 10 times the ID,
    // as writeBlocks() stored it.
    EXPECT_FALSE(nodes->IsDataRead());
    EXPECT_TRUE(nodes->ReadBlock());
    EXPECT_EQ(nodes->number, 20);
    auto* elements = static_cast<ElementsBlock*>(db.GetBlock(KWFX_BLOCK_ELEMENTS, 0));
    EXPECT_TRUE(elements->ReadBlock());
    EXPECT_EQ(elements->number, 123450);

    // The public layer's "no type" and codes outside the table never index
    // the registry.
    for (int type : {999999, -1, 23}) {
        // Each query has its own answer for such a type: a count of 0, a null block, index -1, and
        // 1 as the next ID.
        EXPECT_EQ(db.GetNumBlocks(type), 0);
        EXPECT_EQ(db.GetBlock(type, 0), nullptr);
        EXPECT_EQ(db.GetBlockByID(type, 1), nullptr);
        EXPECT_EQ(db.FindBlockIndex(type, 1), -1);
        EXPECT_EQ(db.GetNextBlockID(type), 1);
    }
    EXPECT_EQ(db.GetGeometryBlock(), nullptr);
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(Database, WithoutTableOfContentsTheFolderIsScanned) {
    {
        KWFxDatabase db(&access);
        // ID 100 gives the folder "Database100", whose name is also the start of "Database1000". A
        // scan that compared names without the separator would pick up the neighbour's block.
        ASSERT_TRUE(db.Create(K("Model"), 100, K(""), KW_FEM_SIMULATION_OTHER, KW_FEM_SOLUTION_OTHER, K("")));
        writeBlocks<NodesBlock>(db, {2, 1});
        writeBlocks<ElementsBlock>(db, {5});
    }
    // Not blocks of this database: a neighbour folder with a longer name, a
    // document whose root is no block type, the database documents in any
    // case, and entries that are no XML.
    put("Database1000\\Nodes\\Nodes0009.xml", "<Nodes ID=\"9\"/>");
    put("Database100\\Notes\\readme.xml", "<Readme ID=\"1\"/>");
    // These two have a valid block root and ID, so only their file names can keep them out; had
    // they been taken, the Nodes count would be 4.
    put("Database100\\Nodes\\DATABASE.XML", "<Nodes ID=\"7\"/>");
    put("Database100\\Nodes\\database-toc.Xml", "<Nodes ID=\"8\"/>");
    put("Database100\\Nodes\\Nodes0001.dat", "data");
    // An entry with no content is passed over without a message, whereas a scanned document that
    // is cut short fails the whole parse.
    put("Database100\\Empty.xml", "");
    reopenReadOnly();

    KWFxDatabase db(&access);
    ASSERT_TRUE(db.Parse(K("Database100\\Database.xml"), nullptr));
    EXPECT_EQ(db.GetNumBlocks(KWFX_BLOCK_NODES), 2);
    EXPECT_EQ(db.GetNumBlocks(KWFX_BLOCK_ELEMENTS), 1);
    EXPECT_EQ(db.GetRegistry()->GetTotalCount(), 3);
    KWFxBlock* block = db.GetBlockByID(KWFX_BLOCK_NODES, 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(narrow(block->GetName()), "Nodes\\Nodes0001.xml") << "relative, with backslashes";
    EXPECT_TRUE(block->ReadBlock());
    EXPECT_EQ(static_cast<NodesBlock*>(block)->number, 10);
    EXPECT_EQ(log.take(), Lines{"Database TOC file not found; scanning the database folder."})
        << "a database without its table of contents is reported, and still read";

    // Parsing again starts afresh.
    ASSERT_TRUE(db.Parse(K("Database100\\Database.xml"), nullptr));
    // Three blocks and not six: the second parse drops the registry of the first instead of adding
    // to it.
    EXPECT_EQ(db.GetRegistry()->GetTotalCount(), 3);
}

TEST_F(Database, DatabaseDocumentErrors) {
    struct Case {
        const char* document;
        Lines messages;
    } cases[] = {
        {"<Database ID=\"1\" Folder=\" \t\"/>", {"Invalid Database Folder, is blank."}},
        {"<Database Folder=\"Database001\"/>", {"Invalid Database ID -1 specified"}},
        {"<DatabaseX ID=\"1\" Folder=\"Database001\"/>", {"Illegal root element in database.xml file."}},
        {"<Database", {"Error parsing Xml contents", "Database Xml file not found."}},
    };
    // A folder of only blanks counts as missing, and a missing ID reads as -1 and is refused as
    // such. XML that cannot be parsed gives the parser's message first and then the one for a
    // missing document.
    for (const Case& c : cases) {
        put("Database001\\Database.xml", c.document);
        KWFxDatabase db(&access);
        EXPECT_FALSE(db.Parse(K("Database001\\Database.xml"), nullptr)) << c.document;
        EXPECT_EQ(log.take(), c.messages) << c.document;
        // The registry is created only once the database document has been accepted, so after
        // these errors there is none, and callers have to reckon with null.
        EXPECT_EQ(db.GetRegistry(), nullptr);
    }
    KWFxDatabase db(&access);
    EXPECT_FALSE(db.Parse(K("Database002\\Database.xml"), nullptr));
    EXPECT_EQ(log.take(), (Lines{"Unable to read raw data from 'Database002\\Database.xml', file not found.",
                                 "Database Xml file not found."}));
}

TEST_F(Database, TableOfContentsErrors) {
    // "odd" is no known solution type and falls back to OTHER instead of failing the parse;
    // "Fluid" is recognised.
    put("Database001\\Database.xml",
        "<Database ID=\"1\" Name=\"M\" Folder=\"Database001\" SimulationType=\"Fluid\" SolutionType=\"odd\">"
        "<Description>text</Description></Database>");
    put("Database001\\Nodes\\Nodes0001.xml", "<Nodes ID=\"1\" Number=\"5\"/>");
    put("Database001\\Nodes\\Nodes0002.xml", "<Nodes ID=\"2\" Number=\"6\"/>");
    const std::string good = "<Nodes ID=\"1\" File=\"Nodes\\Nodes0001.xml\"/>";
    // registered is the number of Nodes blocks left after the parse. Entries are handled in order
    // and an error stops there without undoing earlier ones, so a good entry before a bad one
    // leaves 1. The file name is checked first: the Bogus entry, with a bad type and a bad ID as
    // well, is reported for its missing name. Listing a block twice is no error and counts once.
    struct Case {
        std::string toc;
        Lines messages;
        int registered;
    } cases[] = {
        {"<DatabaseTOC DatabaseID=\"2\"/>", {"Illegal database ID in TOC file."}, 0},
        {"<TOC DatabaseID=\"1\"/>", {"Illegal root element in database TOC file."}, 0},
        {"<DatabaseTOC", {"Error parsing Xml contents", "Cannot find database TOC file."}, 0},
        {"<DatabaseTOC DatabaseID=\"1\">" + good + "<nodes ID=\"2\" File=\"n.xml\"/></DatabaseTOC>",
         {"Invalid block type 'nodes' specified"},
         1},
        {"<DatabaseTOC DatabaseID=\"1\"><Nodes ID=\"1\" File=\"  \"/></DatabaseTOC>",
         {"No filename specified for block."},
         0},
        {"<DatabaseTOC DatabaseID=\"1\"><Nodes ID=\"-2\" File=\"n.xml\"/></DatabaseTOC>",
         {"Invalid ID -2 specified for block"},
         0},
        {"<DatabaseTOC DatabaseID=\"1\"><Bogus ID=\"-2\"/></DatabaseTOC>", {"No filename specified for block."}, 0},
        {"<DatabaseTOC DatabaseID=\"1\">" + good + "<Texture ID=\"4\" File=\"t.xml\"/></DatabaseTOC>",
         {"Error create block (type 'Texture', ID 4)"},
         1},
        {"<DatabaseTOC DatabaseID=\"1\"><Results ID=\"4\" File=\"r.xml\"/></DatabaseTOC>",
         {"Error create block (type 'Results', ID 4)"},
         0},
        {"<DatabaseTOC DatabaseID=\"1\">" + good + "<Nodes ID=\"2\" File=\"Nodes\\Nodes0002.xml\"/>" + good +
             "</DatabaseTOC>",
         {},
         2},
        {"<DatabaseTOC DatabaseID=\"1\"/>", {}, 0},
    };
    // Creating a block of a type without a class would report a failed check. The empty record at
    // the end shows that Parse() asks first and logs an ordinary error instead.
    AssertRecorder asserts(0);
    // Results stands for a type whose class slot is empty.
    const KWFxBlockCreator results = KWFxSetBlockCreator(KWFX_BLOCK_RESULTS, nullptr);
    for (const Case& c : cases) {
        put("Database001\\Database-TOC.xml", c.toc);
        KWFxDatabase db(&access);
        // A case without messages must parse successfully; any message goes with a false result.
        EXPECT_EQ(db.Parse(K("Database001\\Database.xml"), nullptr), c.messages.empty()) << c.toc;
        EXPECT_EQ(log.take(), c.messages) << c.toc;
        EXPECT_EQ(db.GetNumBlocks(KWFX_BLOCK_NODES), c.registered) << c.toc;
        // The database document is read before the table of contents, so its values are set even
        // when the table is refused.
        EXPECT_EQ(db.GetSimulationType(), KW_FEM_SIMULATION_FLUID);
        EXPECT_EQ(db.GetSolutionType(), KW_FEM_SOLUTION_OTHER);
        EXPECT_EQ(narrow(db.GetDescription()), "text");
    }
    KWFxSetBlockCreator(KWFX_BLOCK_RESULTS, results);
    EXPECT_EQ(asserts.take(), std::vector<std::string>()) << "file content never reaches the check report";

    NodesBlock::failMetaData = 2;
    put("Database001\\Database-TOC.xml",
        "<DatabaseTOC DatabaseID=\"1\">" + good + "<Nodes ID=\"2\" File=\"Nodes\\Nodes0002.xml\"/></DatabaseTOC>");
    KWFxDatabase db(&access);
    EXPECT_FALSE(db.Parse(K("Database001\\Database.xml"), nullptr));
    EXPECT_EQ(log.take(), Lines{"Error reading block meta data."});
    // Block 1 was registered before block 2 failed, and the failing block itself is not added.
    EXPECT_EQ(db.GetNumBlocks(KWFX_BLOCK_NODES), 1) << "nothing rolled back";
}

TEST_F(Database, FolderScanErrorsAndBlockDocuments) {
    put("Database001\\Database.xml", "<Database ID=\"1\" Folder=\"Database001\"/>");
    struct Case {
        const char* document;
        Lines messages;
    } cases[] = {
        {"<Nodes/>", {"Invalid ID specified for block (type 'Nodes', ID -1)"}},
        {"<Texture ID=\"3\"/>", {"Error create block (type 'Texture', ID 3)"}},
        {"<Nodes ID=\"2\"/>", {"Error reading block meta data (type 'Nodes', ID 2)"}},
        {"<Nodes ID=\"2\"", {"Error parsing Xml contents"}},
    };
    // Set for all cases, but only the third gets that far: the others fail on the ID, the missing
    // class or the XML before metadata is read.
    NodesBlock::failMetaData = 2;
    AssertRecorder asserts(0);
    for (const Case& c : cases) {
        // The Texture document lies in the Nodes folder and is still taken for a Texture, so the
        // scan goes by the root element and not by the folder.
        put("Database001\\Nodes\\Nodes0002.xml", c.document);
        KWFxDatabase db(&access);
        EXPECT_FALSE(db.Parse(K("Database001\\Database.xml"), nullptr)) << c.document;
        // With no table in the archive, the notice about scanning comes first in each case,
        // followed by the error itself.
        Lines expected{"Database TOC file not found; scanning the database folder."};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(log.take(), expected) << c.document;
    }
    EXPECT_EQ(asserts.take(), std::vector<std::string>());

    // A block checks the root and the ID of its own document.
    put("Database001\\Nodes\\Nodes0002.xml", "<Nodes ID=\"3\"/>");
    put("Database001\\Nodes\\Foreign.xml", "<Elements ID=\"2\"/>");
    put("Database001\\Nodes\\NoId.xml", "<Nodes/>");
    KWFxDatabase db(&access);
    // Created directly with ID 2 and attached to db, not taken from the registry, so its name can
    // be pointed at one document after another.
    NodesBlock block(&db, 2);
    // The parse fails on NoId.xml, but by then the folder from Database.xml is known, and the
    // block needs it to find its relative names. The messages are dropped because they are not the
    // subject here.
    EXPECT_FALSE(db.Parse(K("Database001\\Database.xml"), nullptr)) << "sets the folder";
    log.take();
    struct Read {
        const char* name;
        Lines messages;
    } reads[] = {
        {"Nodes\\Nodes0002.xml", {"Nodes block ID 3 in 'Nodes\\Nodes0002.xml' does not match ID 2 in Database-TOC"}},
        {"Nodes\\NoId.xml", {"Nodes block ID -1 in 'Nodes\\NoId.xml' does not match ID 2 in Database-TOC"}},
        {"Nodes\\Foreign.xml", {"Illegal root element in Nodes block Xml 'Nodes\\Foreign.xml'"}},
        {"Nodes\\Missing.xml", {"Unable to read raw data from 'Database001\\Nodes\\Missing.xml', file not found."}},
    };
    for (const Read& r : reads) {
        // A failed read leaves the block unread, so each new name really leads to a new document.
        // The root name is checked before the ID: Foreign.xml carries the right ID 2 and is still
        // refused for its root.
        block.SetName(K(r.name));
        EXPECT_FALSE(block.ReadBlock()) << r.name;
        EXPECT_EQ(log.take(), r.messages) << r.name;
    }

    // A failed write restores the owner as well.
    reopenReadOnly();
    KWFxDatabase other(&access);
    EXPECT_FALSE(block.WriteToDatabase(&other));
    EXPECT_EQ(block.GetDatabase(), &db);
    EXPECT_EQ(log.take(), (Lines{"The file is read only.", "Error writing block xml file (type 'Nodes' ID 2)"}));
}

} // namespace
} // namespace kwokw_fx_database_test
