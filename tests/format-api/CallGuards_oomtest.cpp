// Each allocation of a public call failed in turn: no exception leaves the
// call, a call that returns nothing keeps its earlier value (or has set the
// new one whole), a getter gives its answer or its failure value, and
// "Malloc failure" is logged where the caller's allocation failed. The
// object and the arguments (Str included) are made before the allocations
// are counted.

#include "FormatApiTestSupport.h"
#include "SessionSweep.h"
#include "TempDir.h"

#include "qen/Undefined.h"
#include "qen/kwfx/GeometryInfoBlock.h"
#include "qen/kwfx/SetBlock.h"
#include "qen/kwfx/SetItemGroup.h"
#include "qen/kwfx/TransformationResultBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace call_guards_oomtest {
namespace {

using namespace oomsweep;

// One call ready to run: call() runs it armed, sound() tells afterwards
// whether the object holds the earlier value or the new one whole (for a
// getter: whether it answered right or gave its failure value).
struct Probe {
    std::function<void()> call;
    std::function<bool()> sound;
};

struct Row {
    const char* name;
    std::function<Probe()> make;
};

// A result slot made before the call is armed: the call only assigns it.
template <class T>
std::shared_ptr<T> slot(T value) {
    return std::make_shared<T>(value);
}

// The beam's archive as an open that said true must hold it: its database,
// and its case with the camera's properties.
bool openedWhole(const File* file) {
    const Case* view = file->fileCaseCount() == 1 ? file->fileCase(0) : nullptr;
    return file->databaseCount() == 1 && view && view->properties() && view->properties()->count() == 1;
}

std::vector<Row> rows(const std::string& archive) {
    return {
        {"Case::setName",
         [] {
             PtrRef<Case> c(new Case(nullptr, "old", 0, 0));
             const Str name("a new name for the case");
             return Probe{[=]() mutable { c->setName(name); },
                          [=] { return c->name() == Str("old") || c->name() == name; }};
         }},
        {"Case::setDescription",
         [] {
             PtrRef<Case> c(new Case(nullptr, "view", 0, 0));
             const Str before("<p>before</p>"), after("<p>a longer description, after</p>");
             c->setDescription(before);
             return Probe{[=]() mutable { c->setDescription(after); },
                          [=] { return c->description() == before || c->description() == after; }};
         }},
        {"SetBlock::setSetName",
         [] {
             PtrRef<SetBlock> set(new SetBlock(4, false));
             const Str before("before"), after("the set's new name");
             set->setSetName(before);
             return Probe{[=]() mutable { set->setSetName(after); },
                          [=] { return set->setName() == before || set->setName() == after; }};
         }},
        {"ResultBlock::setResultId",
         [] {
             PtrRef<ResultBlock> result(new ResultBlock(10, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
             return Probe{[=]() mutable { result->setResultId(7); },
                          [=] {
                              return (result->resultId() == -1 && result->name().isEmpty()) ||
                                     (result->resultId() == 7 && result->name() == Str("Scalar result 7"));
                          }};
         }},
        {"ResultBlock::setResultValuesBlocks (a state it has)",
         [] {
             PtrRef<ResultBlock> result(new ResultBlock(10, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
             const std::vector<int> before = {11, 12}, after = {21, 22, 23, 24, 25, 26, 27, 28, 29};
             result->setResultValuesBlocks(before, 1);
             return Probe{[=]() mutable { result->setResultValuesBlocks(after, 1); },
                          [=] {
                              const std::vector<int> now = result->resultValuesBlocks(0);
                              return result->stateCount() == 1 && (now == before || now == after);
                          }};
         }},
        {"TransformationResultBlock::setTransformationResultValuesBlocks (a state it has)",
         [] {
             PtrRef<TransformationResultBlock> result(new TransformationResultBlock(3));
             const std::vector<int> before = {11, 12}, after = {21, 22, 23, 24, 25, 26, 27, 28, 29};
             result->setTransformationResultValuesBlocks(before, 1);
             return Probe{[=]() mutable { result->setTransformationResultValuesBlocks(after, 1); },
                          [=] {
                              const std::vector<int> now = result->transformationResultValuesBlocks(0);
                              return result->stateCount() == 1 && (now == before || now == after);
                          }};
         }},
        {"SetBlock::addItemGroup (null)",
         [] {
             PtrRef<SetBlock> set(new SetBlock(4, false));
             return Probe{[=]() mutable { set->addItemGroup(nullptr); }, [=] { return set->itemGroupCount() == 0; }};
         }},
        {"SetBlock::addItems (null)",
         [] {
             PtrRef<SetBlock> set(new SetBlock(4, false));
             return Probe{[=]() mutable { set->addItems(nullptr, 3, 2); }, [=] { return set->itemGroupCount() == 0; }};
         }},
        {"ResultValuesBlock::mapToItemIds (none yet)",
         [] {
             PtrRef<ResultValuesBlock> values(new ResultValuesBlock(3, ResultValuesBlock::SCALAR1D, true));
             auto ids = slot(std::vector<int>(1, 99));
             return Probe{[=]() mutable { *ids = values->mapToItemIds(); }, [=] { return ids->empty(); }};
         }},
        {"ElementBlock::elementGroup (no such group)",
         [] {
             PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
             auto nodes = slot(std::vector<int>());
             auto ok = slot(true);
             return Probe{[=]() mutable { *ok = elements->elementGroup(9, nodes.get(), nullptr); },
                          [=] { return !*ok && nodes->empty(); }};
         }},
        {"value getters past the end",
         [] {
             PtrRef<SetItemGroup> group(new SetItemGroup);
             PtrRef<StateInfoBlock> states(new StateInfoBlock);
             PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
             PtrRef<GeometryInfoBlock> info(new GeometryInfoBlock(1));
             auto got = slot(std::vector<size_t>());
             got->reserve(8);
             return Probe{[=]() mutable {
                              got->push_back(size_t(group->itemIdOrIndex(5)));
                              got->push_back(size_t(states->stateId(3)));
                              got->push_back(elements->elementGroupElementCount(9));
                              got->push_back(size_t(elements->elementGroupType(9)));
                              got->push_back(size_t(info->partId(0, 5)));
                          },
                          [=] {
                              const std::vector<size_t> failed = {size_t(-1), size_t(-1), UNDEFINED_SIZE_T,
                                                                  size_t(ElementBlock::UNKNOWN_ELEMENT), size_t(-1)};
                              return *got == failed;
                          }};
         }},
        {"Block::checkValidity overrides",
         [] {
             PtrRef<ResultBlock> result(new ResultBlock(10, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
             PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
             PtrRef<StateInfoBlock> states(new StateInfoBlock);
             auto valid = slot(std::vector<bool>());
             valid->reserve(4);
             return Probe{[=]() mutable {
                              valid->push_back(result->checkValidity());
                              valid->push_back(geometry->checkValidity());
                              valid->push_back(states->checkValidity());
                          },
                          [=] { return *valid == std::vector<bool>(3, false); }};
         }},
        {"NodeBlock::nodeIndex (first look-up by id)",
         [] {
             PtrRef<NodeBlock> nodes(new NodeBlock(1, true));
             nodes->setNodes(std::vector<float>(9, 1.0f), std::vector<int>{30, 10, 20});
             auto index = slot(-2);
             return Probe{[=]() mutable { *index = nodes->nodeIndex(20); },
                          [=] { return *index == 2 || *index == -1; }};
         }},
        {"GeometryBlock::setElementBlocksForState",
         [] {
             PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
             const std::vector<int> blocks = {2, 3}, parts = {1, 2};
             auto ok = slot(false);
             return Probe{[=]() mutable { *ok = geometry->setElementBlocksForState(0, blocks, 1, parts); },
                          [=] { return !*ok || geometry->elementBlockIds(0, 0) == blocks; }};
         }},
        {"File::open (no password)",
         [archive] {
             PtrRef<File> file(new File);
             const Str name(archive.c_str());
             auto ok = slot(false);
             return Probe{[=]() mutable { *ok = file->open(name); }, [=] { return !*ok || openedWhole(file.get()); }};
         }},
        {"File::userTextFileCount",
         [archive] {
             PtrRef<File> file(new File);
             file->open(archive.c_str());
             auto count = slot(size_t(7));
             return Probe{[=]() mutable { *count = file->userTextFileCount(); }, [=] { return *count <= 1; }};
         }},
    };
}

bool mallocFailureLogged(const std::vector<std::string>& messages) {
    for (const std::string& message : messages)
        if (message.find("Malloc failure") != std::string::npos) return true;
    return false;
}

TEST(CallGuards, EachAllocationFailedInTurnLeavesNoExceptionAndKeepsTheEarlierValue) {
    formatapitest::instance();
    TempDir dir;
    const std::string archive = dir / "beam.kwfx";
    ASSERT_EQ(createBeam(archive), ALL_TRUE);
    formatapitest::LogCapture log;
    // The caller's allocations, then the workers' (an open reads on the
    // reader's workers): a worker's allocation that fails may be made good
    // on the caller's thread, the call going through with nothing logged,
    // so "Malloc failure" is asked for where the caller's failed.
    for (const allocfail::Threads threads : {allocfail::ARMING_THREAD, allocfail::OTHER_THREADS}) {
        const char* const whose = threads == allocfail::ARMING_THREAD ? "" : " (a worker's)";
        for (const Row& row : rows(archive)) {
            long count = 0;
            {
                Probe probe = row.make();
                allocfail::Scope counting(allocfail::COUNT, 0, threads);
                probe.call();
                count = allocfail::count();
            }
            if (threads == allocfail::ARMING_THREAD) {
                EXPECT_GT(count, 0) << row.name;
            }
            for (long n = 1; n <= count; ++n) {
                Probe probe = row.make();
                log.take();
                bool thrown = false;
                bool failed = false;
                {
                    allocfail::Scope scope(allocfail::ONCE, n, threads);
                    try {
                        probe.call();
                    } catch (...) {
                        thrown = true;
                    }
                    failed = allocfail::failed();
                }
                EXPECT_FALSE(thrown) << row.name << ": an exception left the call, allocation " << n << whose;
                EXPECT_TRUE(probe.sound()) << row.name << ", allocation " << n << whose;
                if (failed && !thrown && threads == allocfail::ARMING_THREAD) {
                    EXPECT_TRUE(mallocFailureLogged(log.take())) << row.name << ", allocation " << n;
                }
            }
        }
    }
}

} // namespace
} // namespace call_guards_oomtest
