/*
 * Checks the result block, which describes a result and lists the value blocks of its states,
 * together with the functions that turn its codes into document words and back. The description is
 * metadata and is available before ReadBlock, while the states are loaded by ReadBlock and dropped
 * by FreeData. Some tests write a block, reopen the database and compare; others read handwritten
 * XML to fix the fallbacks for missing, unknown and repeated entries. The last test covers the
 * state lookup without a database.
 */
#include "KWOKWFxResultBlock.h"

#include "KWFxDatabaseFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwokw_fx_result_block_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

std::string narrow(const KWString& s) {
    return s.ToWvkString().toStdString();
}

// Copies the ints between the data pointer and its end into a vector, so that gtest can compare
// and print them; with no entries both pointers are equal and the result is empty.
std::vector<int> values(const KWIntArray& array) {
    return std::vector<int>(array.GetDataPtr(), array.GetDataPtr() + array.GetNum());
}

std::vector<std::string> names(const KWStringArray& array) {
    std::vector<std::string> out;
    for (int i = 0; i < array.GetNum(); ++i) out.push_back(narrow(array[i]));
    return out;
}

// Makes a state with new. The caller passes it to AddState and does not delete it; an empty list
// of block IDs is allowed.
KWFxResultBlockState* state(int id, std::vector<int> blockIDs) {
    KWFxResultBlockState* record = new KWFxResultBlockState;
    record->m_stateID = id;
    for (int blockID : blockIDs) record->m_blockIDs.Add(blockID);
    return record;
}

class ResultBlock : public kwfxtest::DatabaseFixture {
protected:
    // A block as the parser makes it. The result block's SetName is the
    // result's name, so the document name is set through the base.
    BlockRef<KWFxResultBlock> parsed(int id, const std::string& documentName) {
        // The block comes from the factory as the base type, so a wrong type for
        // KWFX_BLOCK_RESULTS would show here as a null pointer from the dynamic_cast.
        KWFxBlock* block = KWFxCreateBlock(KWFX_BLOCK_RESULTS, db.get(), id);
        block->SetName(K(documentName));
        return BlockRef<KWFxResultBlock>(dynamic_cast<KWFxResultBlock*>(block));
    }
};

TEST(KWFxResultTexts, ReadKeysAndWrittenNames) {
    struct Read {
        const char* text;
        int code;
    };
    // Matching ignores case but takes the whole text: "vectors" and " Vector" are not shortened or
    // trimmed, and fall back to 1, scalar. "None" falls back too, although it is the written name
    // of code 0, so a result type of 0 comes back as 1.
    for (const Read& r :
         {Read{"vector", 2}, Read{"Scalar", 1}, Read{"DISPLACEMENT", 3}, Read{"visibility", 4}, Read{"Tensor", 5},
          Read{"element", 6}, Read{"None", 1}, Read{"Unknown", 1}, Read{"", 1}, Read{"vectors", 1}, Read{" Vector", 1}})
        EXPECT_EQ(KWFxResultTypeFromText(K(r.text)), r.code) << r.text;
    EXPECT_EQ(KWFxResultTypeFromText(KWString()), 1);
    // Strain types fall back to 0, so here "None" and an unknown word give the same code.
    for (const Read& r : {Read{"engineering", 1}, Read{"STANDARD", 2}, Read{"None", 0}, Read{"Other", 0}})
        EXPECT_EQ(KWFxStrainTypeFromText(K(r.text)), r.code) << r.text;
    // Several words share a code: POLYGON reads as 2 like Element, and PolygonNode as 3 like
    // ElementNode. Writing keeps one name per code, so the polygon words do not survive a round
    // trip. The fallback is 99.
    for (const Read& r :
         {Read{"node", 1}, Read{"Element", 2}, Read{"POLYGON", 2}, Read{"elementNode", 3}, Read{"PolygonNode", 3},
          Read{"surface", 4}, Read{"SurfaceNode", 99}, Read{"Unknown", 99}, Read{"", 99}, Read{"Nodes", 99}})
        EXPECT_EQ(KWFxResultMappingFromText(K(r.text)), r.code) << r.text;
    // Spaces and punctuation count: "von mises" is 11, but "Von-Mises" with a hyphen is unknown
    // and gives 99. Unlike the result type, "none" has a key here and gives 0.
    for (const Read& r : {Read{"von mises", 11}, Read{"Unknown", 99}, Read{"Von-Mises", 99}, Read{"", 99},
                          Read{"none", 0}, Read{"1st principal vector", 15}})
        EXPECT_EQ(KWFxDeriveOperationFromText(K(r.text)), r.code) << r.text;

    struct Written {
        int code;
        const char* text;
    };
    // Codes outside 0 to 6 on either side are written as Unknown, which the reader turns into 1.
    for (const Written& w : {Written{0, "None"}, Written{1, "Scalar"}, Written{2, "Vector"}, Written{3, "Displacement"},
                             Written{4, "Visibility"}, Written{5, "Tensor"}, Written{6, "Element"},
                             Written{7, "Unknown"}, Written{-1, "Unknown"}})
        EXPECT_EQ(narrow(KWFxResultTypeText(w.code)), w.text) << w.code;
    for (const Written& w : {Written{0, "None"}, Written{1, "Engineering"}, Written{2, "Standard"}, Written{7, "None"}})
        EXPECT_EQ(narrow(KWFxStrainTypeText(w.code)), w.text) << w.code;
    for (const Written& w :
         {Written{1, "Node"}, Written{2, "Element"}, Written{3, "ElementNode"}, Written{4, "Surface"},
          Written{99, "Unknown"}, Written{0, "Unknown"}, Written{5, "Unknown"}})
        EXPECT_EQ(narrow(KWFxResultMappingText(w.code)), w.text) << w.code;
    // The position in this array is the code, so the order of the entries matters: "Von Mises" is
    // at 11 and "Displacement Vector" at 18.
    const char* derived[] = {"None",
                             "X Component",
                             "Y Component",
                             "Z Component",
                             "Magnitude",
                             "XX Component",
                             "YY Component",
                             "ZZ Component",
                             "XY Component",
                             "YZ Component",
                             "ZX Component",
                             "Von Mises",
                             "1st Principal",
                             "2nd Principal",
                             "3rd Principal",
                             "1st Principal Vector",
                             "2nd Principal Vector",
                             "3rd Principal Vector",
                             "Displacement Vector"};
    // Derive operations are the table in which each known code survives both directions, so text
    // and code are checked against each other for all 19.
    for (int code = 0; code <= 18; ++code) {
        EXPECT_EQ(narrow(KWFxDeriveOperationText(code)), derived[code]);
        EXPECT_EQ(KWFxDeriveOperationFromText(KWFxDeriveOperationText(code)), code);
    }
    for (int code : {19, 99, -1}) EXPECT_EQ(narrow(KWFxDeriveOperationText(code)), "Unknown");
}

TEST_F(ResultBlock, DescriptionAndStatesRoundTrip) {
    BlockRef<KWFxResultBlock> block(new KWFxResultBlock(nullptr, 3));
    block->SetName(K("Displacement"));
    block->SetResultType(KW_RESTYPE_DISPLACEMENT);
    block->SetStrainType(KW_STRAINTYPE_ENGINEERING);
    block->SetResultMapping(KWFEM_RESMAPPING_NODES);
    // One pair fills two attributes: the first number is written as ResultID=5, the second as
    // SectionID=2.
    block->SetResultID(KWIntCoord2D(5, 2));
    block->SetDefaultScaleFactor(2.5f);
    block->SetRelativeDisplacements(true);
    block->SetBaseResultID(4);
    block->SetDeriveOperation(11);
    // Attribute names are case sensitive, so "b" and "B" are two entries. Adding "b" again does
    // not replace "first", and a name that was never added gives an empty text.
    block->AddAttribute(K("b"), K("first"));
    block->AddAttribute(K("B"), K("upper"));
    block->AddAttribute(K("b"), K("second"));
    block->AddAttribute(K("a"), K("x"));
    EXPECT_EQ(narrow(block->GetAttribute(K("b"))), "first");
    EXPECT_EQ(narrow(block->GetAttribute(K("c"))), "");
    ASSERT_TRUE(block->AddState(state(1, {10, 11})));
    ASSERT_TRUE(block->AddState(state(2, {})));
    EXPECT_FALSE(block->AddState(nullptr));
    ASSERT_TRUE(block->WriteToDatabase(db.get()));
    BlockRef<KWFxResultBlock> fresh(new KWFxResultBlock(nullptr, 4));
    // 7 is no known strain type; it is set to see what a block writes for a code without a word.
    fresh->SetStrainType(7);
    ASSERT_TRUE(fresh->WriteToDatabase(db.get()));

    auto doc = document("Results\\Results0003.xml");
    const wvk::XmlElement* root = doc->getRootElement("Results");
    EXPECT_EQ(attributes(root),
              Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=3", "Name=Displacement",
                     "ResultType=Displacement", "StrainType=Engineering", "ResultMapping=Node", "ResultID=5",
                     "SectionID=2", "DefaultScaleFactor=2.5", "RelativeDisplacements=true", "BaseResultID=4",
                     "BaseResultType=None", "DeriveOperation=Von Mises"}));
    // Flattens the children into one list: an element's name, its attributes indented by one
    // space, and its result values by two. One comparison then covers order, nesting and content.
    Lines children;
    for (const wvk::XmlElement* e = root->firstChildElement(); e; e = e->nextSiblingElement()) {
        children.push_back(e->name().toStdString());
        for (const std::string& a : attributes(e)) children.push_back(" " + a);
        if (const wvk::XmlElement* list = e->firstChildElement("ResultValues"))
            for (const wvk::XmlElement* v = list->firstChildElement(); v; v = v->nextSiblingElement())
                children.push_back("  " + v->name().toStdString() + "=" + v->valueText().toStdString());
    }
    // The attributes come out sorted by name and not in the order they were added; upper case
    // sorts first, so B precedes a and b. The state without block IDs adds no value lines.
    EXPECT_EQ(children,
              Lines({"Attribute", " Name=B", " Value=upper", "Attribute", " Name=a", " Value=x", "Attribute", " Name=b",
                     " Value=first", "State", " ID=1", "  Value0=10", "  Value1=11", "State", " ID=2"}));
    EXPECT_EQ(attributes(document("Results\\Results0004.xml")->getRootElement()),
              Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=4", "Name=", "ResultType=Scalar",
                     "StrainType=None", "ResultMapping=Unknown", "ResultID=-1", "SectionID=-1", "DefaultScaleFactor=1",
                     "RelativeDisplacements=false", "BaseResultID=-1", "BaseResultType=None", "DeriveOperation=None"}))
        << "a strain type other than 0 is written, as None when it has no text";

    reopen();
    ASSERT_EQ(db->GetNumBlocks(KWFX_BLOCK_RESULTS), 2);
    KWFxResultBlock* read = registered<KWFxResultBlock>(KWFX_BLOCK_RESULTS, 0);
    ASSERT_NE(read, nullptr);
    // The description is metadata: there before ReadBlock.
    EXPECT_TRUE(read->IsMetaDataRead());
    EXPECT_EQ(narrow(read->GetName()), "Displacement");
    // The same object has two names: through KWFxResultBlock, GetName gives the result's name, and
    // through the base pointer it gives the document's. The static type of the pointer decides, so
    // a cast changes the answer.
    EXPECT_EQ(narrow(static_cast<KWFxBlock*>(read)->GetName()), "Results\\Results0003.xml");
    EXPECT_EQ(read->GetResultType(), KW_RESTYPE_DISPLACEMENT);
    EXPECT_EQ(read->GetStrainType(), KW_STRAINTYPE_ENGINEERING);
    EXPECT_EQ(read->GetResultMapping(), KWFEM_RESMAPPING_NODES);
    EXPECT_TRUE(read->GetResultID() == KWIntCoord2D(5, 2));
    EXPECT_EQ(read->GetDefaultScaleFactor(), 2.5f);
    EXPECT_TRUE(read->GetRelativeDisplacements());
    EXPECT_EQ(read->GetBaseResultID(), 4);
    // BaseResultType was never set and was written as None. The result type table has no such key,
    // so it reads back as 1 and not as the code that was written.
    EXPECT_EQ(read->GetBaseResultType(), 1) << "None has no key";
    EXPECT_EQ(read->GetDeriveOperation(), 11);
    EXPECT_EQ(names(read->GetAttributeNames()), Lines({"B", "a", "b"}));
    // The states are not part of the metadata: there are none until ReadBlock has run.
    EXPECT_EQ(read->GetNumStates(), 0);
    ASSERT_TRUE(read->ReadBlock());
    EXPECT_EQ(values(read->GetStateIDs()), std::vector<int>({1, 2}));
    EXPECT_EQ(values(read->GetStateByIndex(0)->m_blockIDs), std::vector<int>({10, 11}));
    EXPECT_EQ(read->GetStateByID(2)->m_blockIDs.GetNum(), 0);
    EXPECT_EQ(read->GetStateByID(3), nullptr);
    EXPECT_EQ(names(read->GetAttributeNames()).size(), 3u) << "a second read keeps the attributes";

    // FreeData drops the states only; the next read builds them anew.
    read->FreeData();
    EXPECT_EQ(read->GetNumStates(), 0);
    EXPECT_EQ(narrow(read->GetName()), "Displacement");
    ASSERT_TRUE(read->ReadBlock());
    EXPECT_EQ(read->GetNumStates(), 2);
    // Position 1 is the block with ID 4. Its strain type 7 was written as None and so returns as
    // 0.
    EXPECT_EQ(registered<KWFxResultBlock>(KWFX_BLOCK_RESULTS, 1)->GetStrainType(), 0);
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(ResultBlock, DocumentsReadByTheirTables) {
    // Covers aliases and mixed case in the root, a repeated attribute name, an attribute without a
    // name, and a state without an ID.
    put("Results\\Results0001.xml",
        "<Results ID=\"1\" ResultType=\"vector\" ResultMapping=\"POLYGON\" DeriveOperation=\"von mises\">"
        "<Attribute Name=\"k\" Value=\"1\"/><Attribute Name=\"k\" Value=\"2\"/><Attribute Value=\"v\"/>"
        "<State/><State ID=\"4\"><ResultValues><Value0>7</Value0></ResultValues></State></Results>");
    put("Results\\Results0002.xml", "<Results ID=\"2\" ResultMapping=\"surfacenode\" DeriveOperation=\"Unknown\"/>");
    auto block = parsed(1, "Results\\Results0001.xml");
    ASSERT_TRUE(block->ReadMetaData());
    EXPECT_EQ(block->GetResultType(), 2);
    EXPECT_EQ(block->GetResultMapping(), 2);
    EXPECT_EQ(narrow(KWFxResultMappingText(block->GetResultMapping())), "Element");
    EXPECT_EQ(block->GetDeriveOperation(), 11);
    EXPECT_EQ(block->GetBaseResultType(), 1) << "missing: Unknown, which has no key";
    EXPECT_EQ(block->GetStrainType(), 0);
    EXPECT_TRUE(block->GetResultID() == KWIntCoord2D(-1, -1));
    EXPECT_EQ(block->GetDefaultScaleFactor(), 1.0f);
    // An Attribute element without Name is kept under the empty name, which sorts before "k"; the
    // repeated "k" makes one entry.
    EXPECT_EQ(names(block->GetAttributeNames()), Lines({"", "k"}));
    EXPECT_EQ(narrow(block->GetAttribute(K("k"))), "1") << "the first value stays";
    ASSERT_TRUE(block->ReadBlock());
    ASSERT_EQ(block->GetNumStates(), 2);
    // A state without an ID attribute is kept and gets -1; it does not hide the state with ID 4,
    // because a second state is present.
    EXPECT_EQ(block->GetStateByIndex(0)->m_stateID, -1);
    EXPECT_EQ(values(block->GetStateByID(4)->m_blockIDs), std::vector<int>({7}));

    auto other = parsed(2, "Results\\Results0002.xml");
    ASSERT_TRUE(other->ReadMetaData());
    EXPECT_EQ(other->GetResultMapping(), 99);
    EXPECT_EQ(other->GetDeriveOperation(), 99);
    // This document has no ResultType at all; a missing word takes the same fallback as an unknown
    // one, 1.
    EXPECT_EQ(other->GetResultType(), 1);
    EXPECT_EQ(log.take(), Lines());

    // A missing document: the metadata counts as read all the same.
    auto missing = parsed(3, "Results\\Results0003.xml");
    // The first call fails but sets the flag, so the second returns true without looking for the
    // document. A true result therefore does not prove that a description was found; ReadBlock
    // does try the document again and fails.
    EXPECT_FALSE(missing->ReadMetaData());
    EXPECT_TRUE(missing->IsMetaDataRead());
    EXPECT_TRUE(missing->ReadMetaData());
    EXPECT_FALSE(missing->ReadBlock());
    EXPECT_FALSE(missing->IsDataRead());
    // The two equal messages come from the first ReadMetaData and from ReadBlock. The second
    // ReadMetaData adds none, as it does not open the document.
    EXPECT_EQ(log.take(),
              Lines(2, "Unable to read raw data from 'Database001\\Results\\Results0003.xml', file not found."))
        << "only the archive layer reports";
}

TEST(KWFxResultBlock, StateByID) {
    KWFxResultBlock block(nullptr, 1);
    EXPECT_EQ(block.GetStateByID(-1), nullptr);
    // While it is the only state, a state with ID -1 stands for every state ID, so 1 and 7 find it
    // as well.
    KWFxResultBlockState* everyState = state(-1, {1});
    block.AddState(everyState);
    for (int id : {1, 7, -1}) EXPECT_EQ(block.GetStateByID(id), everyState) << id;
    KWFxResultBlockState* second = state(2, {});
    // With a second state the lookup becomes exact: 7 finds nothing, and -1 finds the first state
    // by its own ID.
    block.AddState(second);
    EXPECT_EQ(block.GetStateByID(7), nullptr);
    EXPECT_EQ(block.GetStateByID(2), second);
    EXPECT_EQ(block.GetStateByID(-1), everyState);
    const KWFxResultBlock& constant = block;
    EXPECT_EQ(constant.GetStateByID(2), second);
}

} // namespace
} // namespace kwokw_fx_result_block_test
