/*
 * Checks that public calls given bad arguments are refused under the failed-assert actions, and
 * that the objects involved keep nothing of them. One table holds the bad calls; each entry builds
 * its own objects, makes the call through a helper that treats a logic_error and a false result
 * alike, and then looks at the object. The action is chosen when the components are initialised,
 * so the tests run the table in child processes and judge them by exit code or signal. Where the
 * action returns or throws, one child runs the table in a loop; where it aborts, each failed check
 * gets a child of its own. A global counter of caught exceptions tells throwing from returning.
 */
#include "FormatApiTestSupport.h"
#include "TempDir.h"
#include "qen/Image.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/GeometryInfoBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/SetBlock.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "qen/kwfx/TransformationResultBlock.h"
#include "qen/kwfx/TransformationResultValuesBlock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace failed_assert_actions_test {
namespace {

using qen::InitializationOptions;
using qen::PtrRef;
using qen::kwfx::Block;
using qen::kwfx::Case;
using qen::kwfx::Database;
using qen::kwfx::ElementBlock;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::GeometryBlock;
using qen::kwfx::GeometryInfoBlock;
using qen::kwfx::NodeBlock;
using qen::kwfx::ResultBlock;
using qen::kwfx::ResultValuesBlock;
using qen::kwfx::SetBlock;
using qen::kwfx::StateInfoBlock;
using qen::kwfx::TransformationResultBlock;
using qen::kwfx::TransformationResultValuesBlock;

// The std::logic_errors a bad call threw.
int g_thrown = 0;

// True when the call was refused: it threw its logic_error or gave false.
bool refused(const std::function<bool()>& call) {
    try {
        // The call gives true when it was accepted, so the result is turned round. An exception of
        // another type is not caught here and leaves the entry, so it can't pass for a refusal.
        return !call();
    } catch (const std::logic_error&) {
        // Both ways of refusing give the same result, so this count is the only trace of which one
        // happened; runBadCalls compares it with what the action demands.
        ++g_thrown;
        return true;
    }
}

// A public call with a bad argument: gives whether it was refused and the
// object it would have changed was left as it was. Most report a failed
// check; the rest log their error whatever the action.
struct BadCall {
    const char* name;
    // Gives true when all went as it should, the opposite sense of the call it wraps. A set-up
    // step that fails inside an entry gives false as well, and so counts as a failure.
    std::function<bool()> run;
    // True unless an entry says otherwise. It decides whether an exception is expected under
    // THROW_EXCEPTION, and whether the entry belongs to the looping test or to the aborting one
    // under the default action.
    bool failedCheck = true;
};

// The table is built at the first call and then stays, so references and names taken from it
// remain valid. Its order is fixed, which lets a child process find by index the entry its parent
// meant.
const std::vector<BadCall>& badCalls() {
    static const std::vector<BadCall> calls = {
        // A constructor: under CONTINUE the block exists, and refuses parts
        // and being written.
        {"GeometryBlock(0)",
         [] {
             // Declared outside the lambda and filled inside it, so that the constructor itself
             // runs under the catch. When it throws, the assignment doesn't happen and the
             // reference stays null.
             PtrRef<GeometryBlock> block;
             return refused([&] {
                 block = new GeometryBlock(0);
                 // Reached only when the constructor returned. Both calls must give false: if
                 // either gives true, the lambda gives true and the entry fails.
                 return block->addElementBlock(0, 1, 1) || block->checkValidity();
             });
         }},
        {"GeometryBlock::addElementBlock, geometry index",
         [] {
             PtrRef<GeometryBlock> block(new GeometryBlock(1));
             // With one geometry per state, index 0 is the only valid one and 1 is just past the
             // end. The left side of && runs first, so the state count is read after the call; a
             // new block has none, and a state left behind would show.
             return refused([&] { return block->addElementBlock(1, 1, 1); }) && block->stateCount() == 0;
         }},
        {"GeometryBlock::addElementBlockForState, negative block id",
         [] {
             PtrRef<GeometryBlock> block(new GeometryBlock(1));
             return refused([&] { return block->addElementBlockForState(0, -1, 1, 1); }) && block->stateCount() == 0;
         }},
        {"GeometryBlock::addElementBlockForState, negative state id",
         [] {
             PtrRef<GeometryBlock> block(new GeometryBlock(1));
             // Only the state id is bad here, as only the block id is in the entry before, so each
             // entry exercises one check.
             return refused([&] { return block->addElementBlockForState(0, 1, -1, 1); }) && block->stateCount() == 0;
         }},
        {"GeometryBlock::setElementBlocksForState, no block ids",
         [] {
             PtrRef<GeometryBlock> block(new GeometryBlock(1));
             return refused([&] { return block->setElementBlocksForState(0, {}, 1, {}); }) && block->stateCount() == 0;
         }},
        {"GeometryBlock::setElementBlocksForState, negative state id",
         [] {
             PtrRef<GeometryBlock> block(new GeometryBlock(1));
             return refused([&] { return block->setElementBlocksForState(0, {1}, -1, {}); }) &&
                    block->stateCount() == 0;
         }},
        {"GeometryInfoBlock::addPartInfo, geometry index",
         [] {
             PtrRef<GeometryInfoBlock> block(new GeometryInfoBlock(1));
             // Nothing to return: the part list of index 0 stays empty.
             return refused([&] {
                        block->addPartInfo(1, 7, "Part");
                        // A method without a result can't report refusal, so under CONTINUE this
                        // false makes the helper's answer true in any case, and the part count
                        // alone decides. Under THROW_EXCEPTION the counted exception shows the
                        // refusal.
                        return false;
                    }) &&
                    block->partCount(0) == 0;
         }},
        {"NodeBlock::setNodes, ids for a block without ids",
         [] {
             PtrRef<NodeBlock> block(new NodeBlock(1, false));
             return refused([&] {
                        // Three floats make one node and there is one id, so the lengths agree;
                        // what is wrong is giving ids at all to a block made without them.
                        return block->setNodes(std::vector<float>{0, 0, 0}, {5});
                    }) &&
                    block->nodeCount() == 0;
         }},
        {"NodeBlock::setNodes, no coordinates",
         [] {
             PtrRef<NodeBlock> block(new NodeBlock(1, false));
             return refused([&] { return block->setNodes(std::vector<float>()); }) && block->nodeCount() == 0;
         }},
        {"NodeBlock::addNode, no id for a block with ids",
         [] {
             PtrRef<NodeBlock> block(new NodeBlock(1, true));
             return refused([&] { return block->addNode(1, 2, 3); }) && block->nodeCount() == 0;
         }},
        {"ElementBlock::addElements, ids for a block without ids",
         [] {
             PtrRef<ElementBlock> block(new ElementBlock(1, false, false));
             return refused([&] {
                        // Two node indices and one id describe one beam, so the counts match and
                        // the ids themselves are the only fault.
                        return block->addElements(ElementBlock::BEAMS, {0, 1}, {7});
                    }) &&
                    block->elementCount() == 0;
         }},
        {"ElementBlock::addElement, no id for a block with ids",
         [] {
             PtrRef<ElementBlock> block(new ElementBlock(1, true, false));
             return refused([&] {
                        return block->addElement(ElementBlock::BEAMS, {0, 1});
                    }) &&
                    block->elementCount() == 0;
         }},
        {"ResultValuesBlock::setResultValues, 4 floats for vectors",
         [] {
             PtrRef<ResultValuesBlock> block(new ResultValuesBlock(11, ResultValuesBlock::VECTOR3D, false));
             // A 3D vector takes three floats, so four make one vector with one float left over.
             return refused([&] { return block->setResultValues({1, 2, 3, 4}); }) && block->resultValues().empty();
         }},
        {"ResultValuesBlock::setResultValues, 2 ids for 1 tensor",
         [] {
             PtrRef<ResultValuesBlock> block(new ResultValuesBlock(11, ResultValuesBlock::TENSOR6D, true));
             return refused([&] {
                        // Six floats fill exactly one tensor, so one id would fit; the second has
                        // no value to belong to.
                        return block->setResultValues({1, 2, 3, 4, 5, 6}, {1, 2});
                    }) &&
                    block->resultValues().empty();
         }},
        {"ResultValuesBlock::setResultValues, no ids for a block with ids",
         [] {
             PtrRef<ResultValuesBlock> block(new ResultValuesBlock(11, ResultValuesBlock::SCALAR1D, true));
             return refused([&] { return block->setResultValues({1}); }) && block->resultValues().empty();
         }},
        {"ResultValuesBlock::allocateResultValues, 0",
         [] {
             PtrRef<ResultValuesBlock> block(new ResultValuesBlock(11, ResultValuesBlock::SCALAR1D, false));
             return refused([&] { return block->allocateResultValues(0); }) && block->resultValues().empty();
         }},
        {"ResultValuesBlock::addResultValue1d, vector block",
         [] {
             PtrRef<ResultValuesBlock> block(new ResultValuesBlock(11, ResultValuesBlock::VECTOR3D, false));
             return refused([&] { return block->addResultValue1d(1); }) && block->resultValues().empty();
         }},
        {"ResultValuesBlock::setMapToBlockId, geometry",
         [] {
             PtrRef<ResultValuesBlock> block(new ResultValuesBlock(11, ResultValuesBlock::SCALAR1D, false));
             // Read before the call, so the entry compares with whatever a new block holds and
             // needs no assumption about the default.
             const int before = block->mapToBlockId();
             return refused([&] { return block->setMapToBlockId(3, Block::GEOMETRY); }) &&
                    block->mapToBlockId() == before;
         }},
        {"ResultBlock::setResultValuesBlocks, no ids",
         [] {
             PtrRef<ResultBlock> block(new ResultBlock(1, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
             return refused([&] { return block->setResultValuesBlocks({}, 1); }) && block->stateCount() == 0;
         }},
        {"ResultBlock::addResultValuesBlock, negative id",
         [] {
             PtrRef<ResultBlock> block(new ResultBlock(1, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
             return refused([&] { return block->addResultValuesBlock(-1, 1); }) && block->stateCount() == 0;
         }},
        {"StateInfoBlock::addStateInfo, negative state id",
         [] {
             PtrRef<StateInfoBlock> block(new StateInfoBlock);
             return refused([&] { return block->addStateInfo(-1, "s", 0, StateInfoBlock::TIME); }) &&
                    block->stateCount() == 0;
         }},
        {"StateInfoBlock::addGroupInfo, negative group id",
         [] {
             PtrRef<StateInfoBlock> block(new StateInfoBlock);
             return refused([&] { return block->addGroupInfo(-1, "g", {}); }) && block->groupCount() == 0;
         }},
        {"TransformationResultBlock::setTransformationResultValuesBlocks, no ids",
         [] {
             PtrRef<TransformationResultBlock> block(new TransformationResultBlock(1));
             return refused([&] { return block->setTransformationResultValuesBlocks({}, 1); }) &&
                    block->stateCount() == 0;
         }},
        {"TransformationResultValuesBlock::setMapToBlockId, nodes",
         [] {
             PtrRef<TransformationResultValuesBlock> block(new TransformationResultValuesBlock(1));
             // Only the refusal is checked here, not the mapping afterwards.
             return refused([&] { return block->setMapToBlockId(3, Block::NODES); });
         }},
        {"SetBlock::itemGroup, index past the end",
         [] {
             PtrRef<SetBlock> block(new SetBlock(1, false));
             // The method gives a pointer, so null is its failure value and is turned into the
             // false that the helper expects.
             return refused([&] { return block->itemGroup(0) != nullptr; });
         }},
        {"File::create, empty path",
         [] {
             PtrRef<File> file(new File);
             return refused([&] { return file->create("", FileSettings()); }) && !file->internal_access();
         }},
        {"Database::writeBlock, null block",
         [] {
             // Declared first and so destroyed last, after the references to the database and the
             // file in it are gone.
             TempDir dir;
             PtrRef<File> file(new File);
             // Stands outside the helper on purpose: a file that can't be created must fail the
             // entry, not look like the refusal being tested.
             if (!file->create(dir.file("a.kwfx").c_str(), FileSettings())) return false;
             PtrRef<Database> database(new Database(file.get(), "Model", 1));
             return refused([&] { return database->writeBlock(nullptr); });
         }},
        // Constructors that log their refusal: the object they leave is
        // never written.
        {"NodeBlock(-1, false)",
         [] {
             TempDir dir;
             PtrRef<File> file(new File);
             if (!file->create(dir.file("a.kwfx").c_str(), FileSettings())) return false;
             PtrRef<Database> database(new Database(file.get(), "Model", 1));
             // Built outside the helper, because this constructor must not throw under any action.
             // The block then takes a node without complaint, so the write is refused for its id
             // and not for being empty.
             PtrRef<NodeBlock> block(new NodeBlock(-1, false));
             return block->setNodes(std::vector<float>{0, 0, 0}) &&
                    refused([&] { return database->writeBlock(block.get()); });
         },
         false},
        {"Case(file, \"c\", -1, 0)",
         [] {
             TempDir dir;
             PtrRef<File> file(new File);
             if (!file->create(dir.file("a.kwfx").c_str(), FileSettings())) return false;
             PtrRef<Case> refusedCase(new Case(file.get(), "c", -1, 0));
             PtrRef<qen::Image> image(new qen::Image);
             // One pixel of four bytes, matching the 1 by 1 size below: the image is valid, so
             // only the state of the case can cause the refusal.
             const unsigned char pixel[4] = {1, 2, 3, 255};
             image->setFromRgba(pixel, 1, 1);
             // The refused case must not be registered, must take no image and must give empty
             // answers when read. The close comes last and has to succeed, showing that the
             // refused case doesn't stop the file from being completed.
             return file->fileCaseCount() == 0 &&
                    refused([&] { return refusedCase->addImage("t", image.get()); }) &&
                    !PtrRef<const qen::Image>(refusedCase->snapshot()) && refusedCase->imageCount() == 0 &&
                    !PtrRef<const qen::Image>(refusedCase->image(0)) && refusedCase->imageName(0).isEmpty() &&
                    file->close();
         },
         false},
        {"Database(file, \"\", 1)",
         [] {
             TempDir dir;
             PtrRef<File> file(new File);
             if (!file->create(dir.file("a.kwfx").c_str(), FileSettings())) return false;
             PtrRef<Database> database(new Database(file.get(), "", 1));
             // The block is valid and holds a node, so the empty database name is the only reason
             // left for the write to be refused.
             PtrRef<NodeBlock> block(new NodeBlock(1, false));
             return block->setNodes(std::vector<float>{0, 0, 0}) &&
                    refused([&] { return database->writeBlock(block.get()); });
         },
         false},
    };
    return calls;
}

// Initialises both components with the action as an application does, then
// runs the bad calls; runs in a process of its own. Gives the number of
// calls that went wrong.
int runBadCalls(InitializationOptions::FailedAssertAction action) {
    InitializationOptions options;
    options.setFailedAssertAction(action);
    qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options);
    // Gives a nonzero exit code, so a child that couldn't initialise fails the test instead of
    // passing with nothing run.
    if (!qen::kwfx::KWFxComponent::initialize(instance.get())) return 1;
    formatapitest::LogCapture quiet({"qen.wvk", "qen.comp.kwfx", "qen.wvk.unstruct.kwfx"});
    int failures = 0;
    for (const BadCall& call : badCalls()) {
        // Under the default action a failed check aborts: one process each.
        if (call.failedCheck && action == InitializationOptions::SHOW_CONSOLE_MESSAGE_AND_ABORT) continue;
        // The counter runs on through the whole table, so each entry is judged by the difference.
        const int thrownBefore = g_thrown;
        const bool ok = call.run();
        const int thrown = g_thrown - thrownBefore;
        // The condition is the whole "action and failedCheck" part. Under THROW_EXCEPTION,
        // GeometryBlock(0) must throw once and NodeBlock(-1, false) not at all; under CONTINUE
        // both expect 0.
        const int expectedThrows = action == InitializationOptions::THROW_EXCEPTION && call.failedCheck ? 1 : 0;
        if (!ok || thrown != expectedThrows) {
            // Goes to the child's stderr, which googletest shows when the exit code is not the
            // expected one.
            std::fprintf(stderr, "%s: refused and unchanged %d, %d exceptions\n", call.name, ok ? 1 : 0, thrown);
            ++failures;
        }
    }
    return failures;
}

// Only the first bad call of the case runs: the default action aborts there.
void runOneBadCall(size_t index) {
    // Default options leave the action unset, so this tests what an application gets without
    // choosing.
    qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(InitializationOptions());
    qen::kwfx::KWFxComponent::initialize(instance.get());
    badCalls()[index].run();
    // Reached only if the call returned. A normal exit is not death by SIGABRT, so the test then
    // fails.
    std::exit(0);
}

// Every failed-assert action is set once per process, so each runs in a
// child: THROW_EXCEPTION hands each failed check's logic_error to the caller
// (nothing terminates), CONTINUE gives the failure value, and in both the
// object keeps nothing of the bad call. Logged refusals are the same under
// every action.
TEST(FailedAssertActions, EveryBadCallIsRefusedWhereTheActionReturns) {
    // In this style googletest starts the test binary afresh for each child, so no component has
    // been initialised there with another action.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runBadCalls(InitializationOptions::THROW_EXCEPTION)), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(runBadCalls(InitializationOptions::CONTINUE)), ::testing::ExitedWithCode(0), "");
    // Only the entries with logged refusals run here; the others would abort and are left to the
    // next test.
    EXPECT_EXIT(std::exit(runBadCalls(InitializationOptions::SHOW_CONSOLE_MESSAGE_AND_ABORT)),
                ::testing::ExitedWithCode(0), "");
}

TEST(FailedAssertActions, TheDefaultActionAbortsAtEveryBadCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent reads only the size, flags and names of the table; the calls themselves run in
    // the children.
    for (size_t i = 0; i < badCalls().size(); ++i) {
        if (!badCalls()[i].failedCheck) continue;
        SCOPED_TRACE(badCalls()[i].name);
        EXPECT_EXIT(runOneBadCall(i), ::testing::KilledBySignal(SIGABRT), "Assertion failed:");
    }
}

// A constructor that threw reports its check once: the unwinding of its
// reference-counted base stays quiet.
TEST(FailedAssertActions, AThrowingConstructorUnwindsQuietly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 needs three things together: one exception with the expected text, one message
    // in the log, and a GeometryInfoBlock that accepted 0. The log is read after that second block
    // is made, so a report from it would raise the count to 2 and fail the test.
    EXPECT_EXIT(
        {
            InitializationOptions options;
            options.setFailedAssertAction(InitializationOptions::THROW_EXCEPTION);
            qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options);
            qen::kwfx::KWFxComponent::initialize(instance.get());
            formatapitest::LogCapture asserts({"qen.wvk"});
            int caught = 0;
            try {
                // The exception leaves the constructor before the reference exists, so the
                // language destroys the finished base and frees the memory. That base's destructor
                // is what must not log a second report.
                PtrRef<GeometryBlock> block(new GeometryBlock(0));
            } catch (const std::logic_error& e) {
                // Position 0 means the message begins with this text. The comparison adds 1 or 0,
                // so another message leaves the count at 0 and the child exits with 1.
                caught += std::string(e.what()).find("geometryCountPerState cannot be 0") == 0;
            }
            // Accepted without a report.
            PtrRef<GeometryInfoBlock> info(new GeometryInfoBlock(0));
            const bool oneReport = asserts.take().size() == 1;
            std::exit(caught == 1 && oneReport && info->geometryCountPerState() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace failed_assert_actions_test
