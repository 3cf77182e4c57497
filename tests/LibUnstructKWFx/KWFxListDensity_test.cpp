// Block documents holding a caller's list, one element per item: equal
// items pack by bzip2 far tighter than blocks without such a list, beyond
// the density those are read at. Each list's block, written by its class,
// its archive re-packed entry by entry by bzip2 (libbz2 -9; the first
// under WinZip AES-256 too), with and without its table of contents, reads
// whole at its own kind's density, its parse not counted as dense. (A
// geometry information block of equal parts large enough to be refused
// when counted: DocumentSizeBound's test.)

#include "ArchiveEntries.h"
#include "KWFxTestSupport.h"
#include "KWFxZipArchive.h"
#include "KWFxZipImage.h"
#include "KWOKWFxAccess.h"
#include "KWOKWFxCrossSectionsBlock.h"
#include "KWOKWFxDatabase.h"
#include "KWOKWFxGeometryBlock.h"
#include "KWOKWFxGeometryInfoBlock.h"
#include "KWOKWFxPrecomputedItemBlock.h"
#include "KWOKWFxPrecomputedParticleTraceGroupBlock.h"
#include "KWOKWFxPrecomputedSurfaceBlocks.h"
#include "KWOKWFxResultBlock.h"
#include "KWOKWFxStateInfoBlock.h"
#include "KWOKWFxTransformationBlocks.h"
#include "PackedStreams.h"
#include "TempDir.h"
#include "wvk/XmlDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kw_fx_list_density_test {
namespace {

using kwfxtest::LogCapture;
using Lines = std::vector<std::string>;

// A block of the list, and the items it holds once read.
struct Row {
    // Names the row in the failure trace, so a failed check inside the shared loop can be told
    // apart by list.
    const char* what;
    // One of the KWFX_BLOCK_ constants. It picks the archive folder searched, the density limit
    // applied and the block fetched after reading, so it must match the class that make builds.
    int type;
    // Whether bzip2 packs it beyond the density of blocks without a list:
    // those that reach it at sizes a test can parse.
    bool beyondBlocks;
    // The number count must return after reading. It is written by hand from the sizes passed in
    // make, so the two change together: 1,000 states of 100 blocks give 100,000.
    int items;
    // Builds the block with new and takes no reference on it. The test adds one reference, writes
    // the block and releases it.
    std::function<KWFxBlock*()> make;
    // Runs on the block read back from the repacked archive, not on the one make built, and only
    // after ReadBlock.
    std::function<int(KWFxBlock*)> count;
};

// Builds n parts that differ in nothing: same arguments, same name, id -1. The block comes back
// without a reference taken, as from the other builders here.
KWFxGeometryInfoBlock* equalParts(int n) {
    KWFxGeometryInfoBlock* block = new KWFxGeometryInfoBlock(nullptr, 1);
    block->SetGeometryCountPerState(1);
    for (int i = 0; i < n; ++i) KWFxGeometryInfoBlock::AddPart(block->GetPartList(0), 1, -1, KWString(L"Part"), false);
    return block;
}

// The same element blocks in every state, without part ids.
KWFxGeometryBlock* samePartsEachState(int states, int blocks) {
    KWFxGeometryBlock* block = new KWFxGeometryBlock(nullptr, 1);
    block->SetGeometryCountPerState(1);
    for (int s = 1; s <= states; ++s) {
        KWFxGeometryBlockState* state = new KWFxGeometryBlockState(s, 1);
        // Each pass adds an identical part to geometry 0, so the total is states times blocks:
        // 1000 and 100 give the 100,000 items of the geometry row.
        for (int b = 0; b < blocks; ++b) state->AddPart(0, KWFxGeometryBlockPart(-1, 2, KWFX_BLOCK_ELEMENTS));
        block->AddState(state);
    }
    return block;
}

// Serves both the result and the transformation result block, since each takes
// KWFxResultBlockState through AddState. T must therefore accept that state type.
template <class T>
T* sameValuesEachState(int states, int ids) {
    T* block = new T(nullptr, 1);
    for (int s = 1; s <= states; ++s) {
        KWFxResultBlockState* state = new KWFxResultBlockState;
        state->m_stateID = s;
        // Every state repeats the one id 5, so the states differ only in their own id. 300 states
        // of 100 ids make the 30,000 items expected.
        for (int i = 0; i < ids; ++i) state->m_blockIDs.Add(5);
        block->AddState(state);
    }
    return block;
}

// The same visible set ids and part flags exported in every state.
KWFxStateInfoBlock* exportedIds(int states, int ids) {
    KWFxStateInfoBlock* block = new KWFxStateInfoBlock(nullptr, 1);
    for (int s = 1; s <= states; ++s) {
        KWFxStateInfoItem* item = new KWFxStateInfoItem;
        item->m_id = s;
        // Each pass adds to two lists, so a state holds twice ids values: 300 states times 100 ids
        // times 2 gives the 60,000 items of the state information row.
        for (int i = 0; i < ids; ++i) {
            item->m_visibleSetIDs.Add(7);
            item->m_partFlags.Add(1);
        }
        block->AddStateInfo(item);
    }
    return block;
}

// Puts all parts, default constructed and thus equal, into a single state with id 1. The three
// template arguments must belong together: Block takes State in AddState, and State takes Part in
// AddPart.
template <class Block, class State, class Part>
Block* equalSurfaceParts(int parts) {
    Block* block = new Block(nullptr, 1);
    State* state = new State;
    state->m_id = 1;
    for (int p = 0; p < parts; ++p) state->AddPart(new Part);
    block->AddState(state);
    return block;
}

// Counts the parts of the one state equalSurfaceParts wrote. A block of another class, or one with
// no state or several, gives -1, which matches no row's item count and so fails the comparison
// instead of reading a missing state.
template <class T>
int surfaceParts(KWFxBlock* block) {
    T* typed = dynamic_cast<T*>(block);
    return typed && typed->GetNumStates() == 1 ? typed->GetState(0)->m_parts.GetNum() : -1;
}

// The entries, each with bytes packed by bzip2 (packed, by name), under
// AES-256 with a password.
std::string bzip2Repack(const std::vector<qentest::ArchiveEntry>& entries,
                        const std::map<std::string, std::string>& packed, const std::string& password) {
    // Writes a new archive from the given entries, in their order. The packed bytes are passed in
    // because the test measures the same bytes for density and reuses them for each repacked
    // archive.
    kwfxtest::Zip zip;
    std::vector<std::string> records;
    for (const qentest::ArchiveEntry& e : entries) {
        kwfxtest::Item item(e.name, e.bytes, 0);
        // An empty entry keeps the method it was constructed with. The test packs nothing for it,
        // and at() would throw for its name.
        if (!e.bytes.empty()) {
            // Method 12 is bzip2 in the ZIP format. It has to go with the packed bytes set next,
            // or a reader would unpack them by the wrong method.
            item.method = 12;
            item.packed = packed.at(e.name);
        }
        // An empty password is what the plain runs pass.
        item.password = password;
        records.push_back(zip.add(item));
    }
    // The directory can only be built once every entry has been added, as it is made from the
    // records those calls returned.
    zip.end(zip.directory(records), records.size());
    return zip.bytes;
}

// Each row passes through the same steps: write the block through its class, take the archive's
// entries, pack each by bzip2, compare node count with packed size, then rebuild the archive and
// read it. The first row is read four times (plain and AES, with and without contents table), each
// other row twice.
TEST(KWFxListDensity, EachListOfEqualItemsReadsRepackedByBzip2) {
    const Row rows[] = {
        {"geometry information: 20,000 equal parts", KWFX_BLOCK_GEOMETRY_INFO, true, 20000,
         [] { return equalParts(20000); },
         [](KWFxBlock* b) { return static_cast<int>(dynamic_cast<KWFxGeometryInfoBlock*>(b)->GetParts(0).size()); }},
        {"geometry: the same 100 element blocks in each of 1,000 states", KWFX_BLOCK_GEOMETRY, true, 100000,
         [] { return samePartsEachState(1000, 100); },
         [](KWFxBlock* b) {
             KWFxGeometryBlock* g = dynamic_cast<KWFxGeometryBlock*>(b);
             int n = 0;
             // Sums over the states, as each repeats the same blocks: a state lost in reading
             // would leave the total 100 short.
             for (int s = 0; s < g->GetNumStates(); ++s) n += g->GetStateByIndex(s)->GetNumParts(0);
             return n;
         }},
        {"result: the same 100 values blocks in each of 300 states", KWFX_BLOCK_RESULTS, false, 30000,
         [] { return sameValuesEachState<KWFxResultBlock>(300, 100); },
         [](KWFxBlock* b) {
             KWFxResultBlock* r = dynamic_cast<KWFxResultBlock*>(b);
             int n = 0;
             for (int s = 0; s < r->GetNumStates(); ++s) n += r->GetStateByIndex(s)->m_blockIDs.GetNum();
             return n;
         }},
        {"transformation result: the same 100 values blocks in each of 300 states", KWFX_BLOCK_TRANSFORMATION_RESULTS,
         false, 30000, [] { return sameValuesEachState<KWFxTransformationResultsBlock>(300, 100); },
         [](KWFxBlock* b) {
             KWFxTransformationResultsBlock* r = dynamic_cast<KWFxTransformationResultsBlock*>(b);
             int n = 0;
             for (int s = 0; s < r->GetNumStates(); ++s) n += r->GetStateByIndex(s)->m_blockIDs.GetNum();
             return n;
         }},
        {"state information: the same 100 visible set ids and part flags in each of 300 states", KWFX_BLOCK_STATE_INFO,
         false, 60000, [] { return exportedIds(300, 100); },
         [](KWFxBlock* b) {
             KWFxStateInfoBlock* s = dynamic_cast<KWFxStateInfoBlock*>(b);
             int n = 0;
             // Both lists are added up, so a loss in either one changes the total.
             for (int i = 0; i < s->GetNumStateInfos(); ++i)
                 n += s->GetStateInfo(i)->m_visibleSetIDs.GetNum() + s->GetStateInfo(i)->m_partFlags.GetNum();
             return n;
         }},
        {"cross sections: 30,000 equal sections", KWFX_BLOCK_CROSS_SECTIONS, true, 30000,
         [] {
             KWFxCrossSectionsBlock* sections = new KWFxCrossSectionsBlock(nullptr, 1);
             for (int i = 0; i < 30000; ++i) sections->AddCrossSection(new KWFxCrossSection);
             return sections;
         },
         [](KWFxBlock* b) { return dynamic_cast<KWFxCrossSectionsBlock*>(b)->GetNumCrossSections(); }},
        {"particle trace group: 20,000 equal traces", KWFX_BLOCK_PRECOMPUTED_PARTICLE_TRACE_GROUP, true, 20000,
         [] {
             KWFxPrecomputedParticleTraceGroupBlock* traces = new KWFxPrecomputedParticleTraceGroupBlock(nullptr, 1);
             for (int i = 0; i < 20000; ++i) traces->AddTrace(new KWFxPrecomputedTrace);
             return traces;
         },
         [](KWFxBlock* b) { return dynamic_cast<KWFxPrecomputedParticleTraceGroupBlock*>(b)->GetNumTraces(); }},
        {"precomputed item: 15,000 equal parts", KWFX_BLOCK_PRECOMPUTED_ITEM, true, 15000,
         [] {
             return equalSurfaceParts<KWFxPrecomputedItemBlock, KWFxPrecomputedItemState, KWFxPrecomputedPart>(15000);
         },
         [](KWFxBlock* b) { return surfaceParts<KWFxPrecomputedItemBlock>(b); }},
        {"cutting plane: 15,000 equal parts", KWFX_BLOCK_PRECOMPUTED_CUTTING_PLANE, true, 15000,
         [] {
             return equalSurfaceParts<KWFxPrecomputedCuttingPlaneBlock, KWFxPrecomputedCuttingPlaneState,
                                      KWFxPrecomputedCuttingPlanePart>(15000);
         },
         [](KWFxBlock* b) { return surfaceParts<KWFxPrecomputedCuttingPlaneBlock>(b); }},
        {"isosurface: 15,000 equal parts", KWFX_BLOCK_PRECOMPUTED_ISOSURFACE, true, 15000,
         [] {
             // Isosurface and isovolume share their state and part classes and differ only in the
             // block class, unlike the cutting plane, which has its own state and part.
             return equalSurfaceParts<KWFxPrecomputedIsosurfaceBlock, KWFxPrecomputedSurfaceState, KWFxPrecomputedPart>(
                 15000);
         },
         [](KWFxBlock* b) { return surfaceParts<KWFxPrecomputedIsosurfaceBlock>(b); }},
        {"isovolume: 15,000 equal parts", KWFX_BLOCK_PRECOMPUTED_ISOVOLUME, true, 15000,
         [] {
             return equalSurfaceParts<KWFxPrecomputedIsovolumeBlock, KWFxPrecomputedSurfaceState, KWFxPrecomputedPart>(
                 15000);
         },
         [](KWFxBlock* b) { return surfaceParts<KWFxPrecomputedIsovolumeBlock>(b); }},
    };
    TempDir dir;
    // Must stay a reference: the password check further down compares the address of row with that
    // of the first element, which a copy would never equal.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string written = dir / "written.kwfx";
        {
            // The database is declared after the access object it points to, so it is destroyed
            // first. Both are gone at the closing brace, before the archive is examined.
            KWFxAccess access;
            ASSERT_TRUE(access.Open(KWString(written.c_str()), KW_ZIP_CREATE));
            wvk::ref<wvk::XmlDocument> main = access.CreateMainDocument(KWString(L"App"), KWString(L"V"), 1, nullptr);
            ASSERT_TRUE(access.WriteXmlFile(KWString(L"KWF.xml"), *main, false));
            KWFxDatabase database(&access);
            ASSERT_TRUE(database.Create(KWString(L"Model"), 1, KWString(L"src"), KW_FEM_SIMULATION_OTHER,
                                        KW_FEM_SOLUTION_OTHER, KWString(L"")));
            KWFxBlock* block = row.make();
            KWRefCountClass::SafeAddRef(block);
            // The result is kept until the reference is released, because a failing ASSERT_TRUE
            // returns from the test at once and would skip the release.
            const bool wrote = block->WriteToDatabase(&database);
            KWRefCountClass::SafeRelease(block);
            ASSERT_TRUE(wrote);
            // Follows the block's write and precedes Close, so that the archive has the contents
            // table which the scanned runs later leave out.
            ASSERT_TRUE(database.WriteTOC());
            ASSERT_TRUE(access.Close());
        }
        std::vector<qentest::ArchiveEntry> entries = qentest::archiveEntries(written);
        // Denser than a block without a caller's list may be: read as such a
        // block, its parse counted as dense; within its own kind's.
        const std::string folder = std::string("Database001/") + KWFxBlockTypeName(row.type) + "/";
        bool found = false;
        std::map<std::string, std::string> packed;
        for (const qentest::ArchiveEntry& e : entries) {
            // Done before the folder filter below, since the repacked archive needs the packed
            // bytes of every entry that isn't empty, not just those of the block's document.
            if (!e.bytes.empty()) packed[e.name] = qentest::bzip2(e.bytes);
            // Keeps only names that begin with the block's folder and contain .xml, which leaves
            // out data files and the documents of the database itself.
            if (e.name.compare(0, folder.size(), folder) != 0 || e.name.find(".xml") == std::string::npos) continue;
            found = true;
            const uint64_t nodes =
                wvk::XmlDocument::parseWeight(reinterpret_cast<const unsigned char*>(e.bytes.data()), e.bytes.size());
            if (row.beyondBlocks) {
                // The limit is nodes per packed byte times packed size. Were it 100 a byte, a
                // document packed into 50 bytes would need more than 5,000 nodes to pass here.
                EXPECT_GT(nodes, packed[e.name].size() * KWFxDocumentCall::DenseNodesPerByte(KWFxXmlKind::Block, true));
            }
            // Checked for every row, including those that stay below the density of plain blocks.
            EXPECT_LT(nodes,
                      packed[e.name].size() * KWFxDocumentCall::DenseNodesPerByte(KWFxBlockXmlKind(row.type), true));
        }
        // Without this, a folder name that matched no entry would let the density checks pass by
        // never running.
        EXPECT_TRUE(found);
        // Without its table of contents the folder is scanned: each
        // document read at the density of the type its root names.
        std::vector<qentest::ArchiveEntry> withoutToc;
        for (const qentest::ArchiveEntry& e : entries)
            if (e.name != "Database001/Database-TOC.xml") withoutToc.push_back(e);
        // Proves that exactly one entry was dropped. If the contents table had another name, the
        // scanned runs would silently repeat the ordinary ones.
        ASSERT_EQ(withoutToc.size() + 1, entries.size());
        // Under a password for the first list alone: AES changes no weight.
        for (const char* password : {"", "pw"})
            for (const bool scanned : {false, true}) {
                // The empty password is false here, so plain runs happen for every row.
                if (*password && &row != &rows[0]) continue;
                SCOPED_TRACE(*password ? "AES-256" : "plain");
                SCOPED_TRACE(scanned ? "without its table of contents" : "with its table of contents");
                // The packed map still holds the contents table in a scanned run. That does no
                // harm, as lookups go by the entries passed in.
                dir.write("repacked.kwfx", bzip2Repack(scanned ? withoutToc : entries, packed, password));
                // Created before the archive is opened, so the comparison below covers messages
                // from opening and parsing as well as from reading the block.
                LogCapture log;
                KWFxAccess access;
                ASSERT_TRUE(access.Open(KWString((dir / "repacked.kwfx").c_str()), KW_ZIP_OPEN_READONLY));
                if (*password) {
                    ASSERT_TRUE(access.SetPassword(KWString(password)));
                }
                KWFxDatabase database(&access);
                ASSERT_TRUE(database.Parse(KWString(L"Database001\\Database.xml"), nullptr));
                ASSERT_EQ(database.GetNumBlocks(row.type), 1);
                KWFxBlock* block = database.GetBlock(row.type, 0);
                {
                    // Lives just around ReadBlock, after the database has been parsed, and the
                    // dense count is read before it goes out of scope.
                    const KWFxDocumentCall call;
                    EXPECT_TRUE(block->ReadBlock());
                    EXPECT_EQ(KWFxDocumentCall::DenseNodes(), 0u);
                }
                EXPECT_EQ(row.count(block), row.items);
                // Compares the whole log: a scanned run must give the one line about the absent
                // table, and a run with the table must log nothing.
                EXPECT_EQ(log.take(),
                          scanned ? Lines{"Database TOC file not found; scanning the database folder."} : Lines());
                // Reading must leave the archive open, so this comes before the test closes it.
                EXPECT_FALSE(access.IsClosed());
                access.Close();
            }
    }
}

} // namespace
} // namespace kw_fx_list_density_test
