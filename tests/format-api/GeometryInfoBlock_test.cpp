/*
 * Checks the wrapper for the block that names the parts of each geometry, first in memory and then
 * through an archive on disk. Parts are appended under a geometry index and read back by geometry
 * and part index. Bad geometry indices show up in AssertRecorder, missing parts and oversized
 * counts in LogCapture. The last test writes the block, opens the archive again, loads the kernel
 * block and puts a new wrapper around it.
 */
#include "AssertRecorder.h"
#include "Database_p.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxDatabase.h"
#include "KWOKWFxGeometryInfoBlock.h"
#include "TempDir.h"
#include "qen/Undefined.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/GeometryInfoBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace geometry_info_block_test {
namespace {

using qen::PtrRef;
using qen::Str;
using qen::kwfx::Block;
using qen::kwfx::Database;
using qen::kwfx::File;
using qen::kwfx::GeometryBlock;
using qen::kwfx::GeometryInfoBlock;
using qen::kwfx::StateInfoBlock;

using Texts = std::vector<std::string>;

class GeometryInfoBlockTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }
};

TEST_F(GeometryInfoBlockTest, PartsAreAppendedPerGeometryIndex) {
    formatapitest::LogCapture log;
    PtrRef<GeometryInfoBlock> info(new GeometryInfoBlock(3));
    EXPECT_EQ(info->blockId(), 1);
    EXPECT_EQ(info->blockType(), Block::GEOMETRYINFO);
    EXPECT_EQ(info->geometryCountPerState(), 3u);
    // A new block has an empty part list for each geometry, and checkValidity accepts that.
    for (size_t g = 0; g < 3; ++g) EXPECT_EQ(info->partCount(g), 0u);
    EXPECT_TRUE(info->checkValidity());

    // Ids are stored as they come, repeated or negative.
    info->addPartInfo(1, 4, "Frame");
    info->addPartInfo(1, 4, "Door");
    info->addPartInfo(2, -9, "");
    EXPECT_EQ(info->partCount(0), 0u);
    EXPECT_EQ(info->partCount(1), 2u);
    EXPECT_EQ(info->partId(1, 1), 4);
    EXPECT_EQ(info->partName(1, 0), Str("Frame"));
    EXPECT_EQ(info->partName(1, 1), Str("Door"));
    EXPECT_EQ(info->partId(2, 0), -9);
    EXPECT_TRUE(log.take().empty());

    // Geometry 1 has parts 0 and 1, so part index 2 is missing: the id falls back to -1 and the
    // name to an empty string, with one log entry per call. Since negative ids can be stored, -1
    // alone does not prove that a part is missing.
    EXPECT_EQ(info->partId(1, 2), -1);
    EXPECT_EQ(info->partName(1, 2), Str());
    EXPECT_EQ(log.take(), Texts(2, "Geometry with index 2 not found"));

    PtrRef<GeometryInfoBlock> empty(new GeometryInfoBlock(0));
    EXPECT_EQ(empty->geometryCountPerState(), 0u);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(GeometryInfoBlockTest, GeometryIndicesOutOfRangeTouchNothing) {
    PtrRef<GeometryInfoBlock> info(new GeometryInfoBlock(1));
    AssertRecorder asserts;
    formatapitest::LogCapture log;
    info->addPartInfo(1, 3, "None");
    // UNDEFINED_SIZE_T keeps a bad index apart from a geometry without parts, which gives 0 below.
    EXPECT_EQ(info->partCount(1), qen::UNDEFINED_SIZE_T);
    EXPECT_EQ(info->partId(1, 0), -1);
    EXPECT_EQ(info->partName(1, 0), Str());
    EXPECT_EQ(asserts.take(), Texts(4, "geometryIndex < geometryCountPerState()"));
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(info->partCount(0), 0u);

    // Not wrapped to a small or negative count.
    PtrRef<GeometryInfoBlock> huge(new GeometryInfoBlock(size_t(1) << 31));
    // 2147483648 is 2^31, one more than a signed 32-bit int can hold; a plain cast would give a
    // negative count.
    EXPECT_EQ(log.take(), Texts{"Geometry count per state 2147483648 exceeds the largest count a geometry "
                                "information block can hold."});
    EXPECT_EQ(huge->geometryCountPerState(), 0u);

    PtrRef<GeometryInfoBlock> unwrapped(new GeometryInfoBlock(nullptr, 2));
    EXPECT_EQ(asserts.take(), Texts{"block"});
    EXPECT_EQ(unwrapped->geometryCountPerState(), 0u);
}

TEST_F(GeometryInfoBlockTest, PartsAreWrittenAndReadBack) {
    TempDir dir;
    const std::string archive = dir.file("info.kwfx");
    {
        // The writing objects live in a scope of their own, so these references are gone before
        // the same archive is opened for reading.
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(archive.c_str(), qen::kwfx::FileSettings()));
        PtrRef<Database> database(new Database(file.get(), "db", 0));
        PtrRef<StateInfoBlock> states(new StateInfoBlock);
        ASSERT_TRUE(states->addStateInfo(1, "", 0.0f, StateInfoBlock::TIME));
        ASSERT_TRUE(database->writeBlock(states.get()));
        PtrRef<GeometryBlock> geometry(new GeometryBlock(2));
        ASSERT_TRUE(geometry->addElementBlock(0, 5, 1));
        ASSERT_TRUE(database->writeBlock(geometry.get()));
        PtrRef<GeometryInfoBlock> info(new GeometryInfoBlock(2));
        // The wide literal carries a non-ASCII letter (U+00E9), so the round trip also covers how
        // names are encoded.
        info->addPartInfo(0, 1, L"Wing \u00e9");
        info->addPartInfo(1, 2, "Tail");
        info->addPartInfo(1, 3, "Fin");
        ASSERT_TRUE(database->writeBlock(info.get()));
        ASSERT_TRUE(file->close());
    }
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    Database* database = file->database(0);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->blockCount(Block::GEOMETRYINFO), 1u);
    KWFxBlock* kernel = database->internal_private()->archiveDatabase()->GetBlock(KWFX_BLOCK_GEOMETRY_INFO, 0);
    ASSERT_NE(kernel, nullptr);
    // ReadBlock loads the content, so it comes before GetParts and before the wrapper below reads
    // any counts.
    ASSERT_TRUE(kernel->ReadBlock());
    KWFxGeometryInfoBlock* kernelInfo = static_cast<KWFxGeometryInfoBlock*>(kernel);
    // Parts appended here have no parent and no boundary condition.
    const KWFxGeometryInfoPart part = kernelInfo->GetParts(1)[1];
    EXPECT_EQ(part.m_parentPartID, -1);
    EXPECT_FALSE(part.m_boundaryCondition);

    // This constructor wraps a kernel block that is already filled, so the values below come from
    // the archive and not from the writing side.
    PtrRef<GeometryInfoBlock> info(new GeometryInfoBlock(kernelInfo, kernel->GetID()));
    ASSERT_EQ(info->geometryCountPerState(), 2u);
    EXPECT_EQ(info->partCount(0), 1u);
    EXPECT_EQ(info->partName(0, 0), Str(L"Wing \u00e9"));
    ASSERT_EQ(info->partCount(1), 2u);
    EXPECT_EQ(info->partId(1, 1), 3);
    EXPECT_EQ(info->partName(1, 1), Str("Fin"));
    EXPECT_TRUE(file->close());
}

} // namespace
} // namespace geometry_info_block_test
