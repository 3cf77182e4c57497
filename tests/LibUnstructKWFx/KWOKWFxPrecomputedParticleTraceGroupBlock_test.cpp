/*
 * Writes groups of particle traces to a database archive and reads them back, with and without
 * traces. A group has four attributes of its own and a list of traces, each holding three block
 * IDs. The tests compare the XML first, then the values from the reopened database, and finally
 * read a document with attributes left out. They also fix how reading and freeing treat the list:
 * reading appends, and freeing does not make the block readable again.
 */
#include "KWOKWFxPrecomputedParticleTraceGroupBlock.h"

#include "KWFxDatabaseFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwokw_fx_precomputed_particle_trace_group_block_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using Lines = std::vector<std::string>;

// Gives these tests a suite name of their own on top of the shared database fixture.
class ParticleTraceGroupBlock : public kwfxtest::DatabaseFixture {};

// Stores one filled group and one empty group, checks both documents and reads both back after
// reopening.
TEST_F(ParticleTraceGroupBlock, TracesRoundTripThroughTheArchive) {
    BlockRef<KWFxPrecomputedParticleTraceGroupBlock> group(new KWFxPrecomputedParticleTraceGroupBlock(nullptr, 2));
    EXPECT_EQ(group->GetGroupID(), -1);
    group->SetCaseID(1);
    // Zero differs from the default of -1 checked above, so the value read back must come from the
    // document or from the reader's own fallback.
    group->SetGroupID(0);
    group->SetVectorResultId(5);
    group->SetMapScalarResultId(6);
    KWFxPrecomputedTrace* trace = new KWFxPrecomputedTrace;
    trace->m_positionsBlockID = 10;
    trace->m_timeStampsBlockID = 11;
    trace->m_mapScalarsBlockID = 12;
    ASSERT_TRUE(group->AddTrace(trace));
    // A trace with nothing set is still added and written; its three IDs appear as -1 instead of
    // being left out.
    ASSERT_TRUE(group->AddTrace(new KWFxPrecomputedTrace));
    EXPECT_FALSE(group->AddTrace(nullptr));
    ASSERT_TRUE(group->WriteToDatabase(db.get()));
    // A group without traces: the root with its four attributes only.
    BlockRef<KWFxPrecomputedParticleTraceGroupBlock> empty(new KWFxPrecomputedParticleTraceGroupBlock(nullptr, 3));
    ASSERT_TRUE(empty->WriteToDatabase(db.get()));

    auto doc = document("PrecomputedParticleTraceGroup\\PrecomputedParticleTraceGroup0002.xml");
    const wvk::XmlElement* root = doc->getRootElement("PrecomputedParticleTraceGroup");
    EXPECT_EQ(attributes(root), Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=2", "CaseID=1",
                                       "GroupID=0", "VectorResultId=5", "MapScalarResultId=6"}));
    const wvk::XmlElement* first = root->firstChildElement("Trace");
    EXPECT_EQ(attributes(first), Lines({"PositionsBlockID=10", "TimeStampsBlockID=11", "MapScalarsBlockID=12"}));
    EXPECT_EQ(attributes(first->nextSiblingElement("Trace")),
              Lines({"PositionsBlockID=-1", "TimeStampsBlockID=-1", "MapScalarsBlockID=-1"}))
        << "nothing is omitted";
    auto emptyDoc = document("PrecomputedParticleTraceGroup\\PrecomputedParticleTraceGroup0003.xml");
    // The six are the namespace, the ID and the group's four attributes.
    EXPECT_EQ(attributes(emptyDoc->getRootElement()).size(), 6u);
    EXPECT_EQ(emptyDoc->getRootElement()->firstChildElement(), nullptr);

    reopen();
    // Blocks are found by the order in which they were written, not by their ID: position 0 is
    // group 2 and position 1 is group 3.
    auto* read = registered<KWFxPrecomputedParticleTraceGroupBlock>(KWFX_BLOCK_PRECOMPUTED_PARTICLE_TRACE_GROUP, 0);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->ReadBlock());
    EXPECT_EQ(read->GetCaseID(), 1);
    EXPECT_EQ(read->GetGroupID(), 0);
    EXPECT_EQ(read->GetVectorResultId(), 5);
    EXPECT_EQ(read->GetMapScalarResultId(), 6);
    ASSERT_EQ(read->GetNumTraces(), 2);
    EXPECT_EQ(read->GetTrace(0)->m_timeStampsBlockID, 11);
    EXPECT_EQ(read->GetTrace(0)->m_mapScalarsBlockID, 12);
    EXPECT_EQ(read->GetTrace(1)->m_positionsBlockID, -1);
    auto* readEmpty =
        registered<KWFxPrecomputedParticleTraceGroupBlock>(KWFX_BLOCK_PRECOMPUTED_PARTICLE_TRACE_GROUP, 1);
    ASSERT_NE(readEmpty, nullptr);
    // Having no traces is not an error; the block counts as read.
    ASSERT_TRUE(readEmpty->ReadBlock());
    EXPECT_TRUE(readEmpty->IsDataRead());
    EXPECT_EQ(readEmpty->GetNumTraces(), 0);
    EXPECT_EQ(log.take(), Lines());
}

// Covers the values used for absent attributes, what happens to traces already in the block, and
// reading after FreeData.
TEST_F(ParticleTraceGroupBlock, MissingAttributesReadingAndFreeing) {
    // The Other element between the two traces must be skipped without ending the search, or the
    // second trace would be lost.
    put("PrecomputedParticleTraceGroup\\PrecomputedParticleTraceGroup0004.xml",
        "<PrecomputedParticleTraceGroup ID=\"4\"><Trace TimeStampsBlockID=\"3\"/><Other/><Trace/>"
        "</PrecomputedParticleTraceGroup>");
    auto group = named<KWFxPrecomputedParticleTraceGroupBlock>(
        KWFX_BLOCK_PRECOMPUTED_PARTICLE_TRACE_GROUP, 4,
        "PrecomputedParticleTraceGroup\\PrecomputedParticleTraceGroup0004.xml");
    // This trace is there before the read and stays at index 0; with the two from the document the
    // count is 3.
    group->AddTrace(new KWFxPrecomputedTrace);
    ASSERT_TRUE(group->ReadBlock());
    // Here the reader's fallback differs from a new block's default: a new group has -1, one read
    // without GroupID has 0. The other three IDs read as -1.
    EXPECT_EQ(group->GetGroupID(), 0) << "a missing GroupID reads as 0";
    EXPECT_EQ(group->GetCaseID(), -1);
    EXPECT_EQ(group->GetVectorResultId(), -1);
    EXPECT_EQ(group->GetMapScalarResultId(), -1);
    ASSERT_EQ(group->GetNumTraces(), 3) << "reading appends";
    EXPECT_EQ(group->GetTrace(1)->m_positionsBlockID, -1);
    EXPECT_EQ(group->GetTrace(1)->m_timeStampsBlockID, 3);
    // Freeing empties the list but leaves the block marked as read, so the ReadBlock below returns
    // true without loading the two traces again.
    group->FreeData();
    EXPECT_EQ(group->GetNumTraces(), 0);
    EXPECT_TRUE(group->IsDataRead());
    ASSERT_TRUE(group->ReadBlock());
    EXPECT_EQ(group->GetNumTraces(), 0) << "a read block is not read again";

    // Nothing is stored under this name. The read must fail, leave the block unread and log
    // exactly one message.
    auto missing = named<KWFxPrecomputedParticleTraceGroupBlock>(
        KWFX_BLOCK_PRECOMPUTED_PARTICLE_TRACE_GROUP, 5,
        "PrecomputedParticleTraceGroup\\PrecomputedParticleTraceGroup0005.xml");
    EXPECT_FALSE(missing->ReadBlock());
    EXPECT_FALSE(missing->IsDataRead());
    EXPECT_EQ(log.take().size(), 1u) << "the base's message only";
}

} // namespace
} // namespace kwokw_fx_precomputed_particle_trace_group_block_test
