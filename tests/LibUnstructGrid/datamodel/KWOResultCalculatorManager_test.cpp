/*
 * Checks how calculator factories get from a registry into a manager, and what the manager then
 * does with them. A test fills a KWResultCalculatorRegistry with SumFactory doubles, then lets the
 * manager pick them up in bulk, or one by one from an init string. After that it looks at the
 * entries, their result ids and the captured log lines. The later tests use the filled manager to
 * split a state request into native reads and calculators, and to write result infos into the meta
 * data. Result ids start at 4242000 in a new manager and keep counting up, so the expected ids
 * depend on the order of the calls in each test.
 */
#include "KWOResultCalculatorManager.h"

#include "AssertRecorder.h"
#include "KWDataModelTestUtil.h"
#include "KWODataMetaData.h"
#include "KWStateSpec.h"
#include "KWTestReaders.h"

#include <gtest/gtest.h>

namespace kwo_result_calculator_manager_test {
namespace {

using femparttest::Lines;
using femparttest::LogCapture;
using testreaders::Refusing;
using testreaders::SumCalculator;
using testreaders::SumFactory;

// Describes a calculator that accepts init, with the given registry-style id and its own result id
// string. Both pointers must stay valid as long as the behaviour or its copies are used, at least
// for idString, which is stored as a bare pointer; the tests pass literals.
SumCalculator::Behaviour Named(const char* id, const wchar_t* idString = L"")
{
    SumCalculator::Behaviour b;
    b.calculatorId = id;
    b.resultIdString = idString;
    return b;
}

// The ids come back in the array order of a binary max-heap, not in order of registration or
// alphabet. Pushing b and a gives [b, a]; c lands at index 2, is larger than its parent b and
// swaps with it, which gives [c, a, b].
TEST(KWResultCalculatorRegistryTest, HeapOrderAndDuplicates)
{
    AssertRecorder asserts;
    wvk::ref<KWResultCalculatorRegistry> registry(new KWResultCalculatorRegistry);
    EXPECT_TRUE(registry->registerFactory("b", new SumFactory));
    EXPECT_TRUE(registry->registerFactory("a", new SumFactory));
    EXPECT_TRUE(registry->registerFactory("c", new SumFactory));
    // Held in a reference of its own so that the factory outlives the refusal and its count can be
    // read afterwards.
    wvk::ref<SumFactory> rejected(new SumFactory);
    EXPECT_FALSE(registry->registerFactory("a", rejected.p()));
    // Only the test's own reference is left, so a refused duplicate is not retained by the
    // registry.
    EXPECT_EQ(rejected->refCount(), 1);
    EXPECT_FALSE(registry->registerFactory("d", nullptr));
    // One text for two refusals: the null factory is reported, while the duplicate id is turned
    // down without a report.
    EXPECT_EQ(asserts.take(), std::vector<std::string>{"factory"});

    ASSERT_EQ(registry->factoryCount(), 3u);
    EXPECT_EQ(registry->factoryId(0), wvk::String("c"));
    EXPECT_EQ(registry->factoryId(1), wvk::String("a"));
    EXPECT_EQ(registry->factoryId(2), wvk::String("b"));
    EXPECT_TRUE(registry->createCalculator(0).notNull());
    // Index 3 equals the count and is the first one out of range; it yields a null reference.
    EXPECT_TRUE(registry->createCalculator(3).isNull());
}

// Refused calculators take up neither an entry nor a result id. The two refusing factories come
// first in heap order, yet b still gets 4242000 and a gets 4242001.
TEST(KWResultCalculatorManagerTest, PopulateSkipsRefusalsAndKeepsCountingIds)
{
    AssertRecorder asserts;
    LogCapture log("qen.wvk.unstruct", 3);
    KWDatabaseMetaData metaData;
    wvk::ref<KWResultCalculatorRegistry> registry(new KWResultCalculatorRegistry);
    registry->registerFactory("a", new SumFactory(Named("a", L"A_ID")));
    registry->registerFactory("b", new SumFactory(Named("b")));
    registry->registerFactory("silent", new SumFactory(Refusing(L"")));
    // The behaviour made by Refusing keeps the default calculatorId "sum", so the "loud" in the
    // expected log line can only come from the id used at registration.
    registry->registerFactory("loud", new SumFactory(Refusing(L"no inputs")));

    wvk::ref<KWResultCalculatorManager> manager(new KWResultCalculatorManager);
    manager->populateWithCompatibleResultCalculators(*registry, metaData);
    ASSERT_EQ(manager->calculatorCount(), 2u);
    EXPECT_EQ(manager->invokation(0).resultId, 4242000);
    EXPECT_EQ(manager->invokation(1).resultId, 4242001);
    // Registry heap order: silent, loud, b, a.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{
                              "3:Ignoring incompatible result calculator, calculatorId: silent",
                              "1:Error initializing result calculator, calculatorId: loud. Error 'no inputs'",
                              "3:Adding compatible result calculator, calculatorId: b, resultName: Sum",
                              "3:Adding compatible result calculator, calculatorId: a, resultName: Sum",
                          }));
    // Entry 1 is a, because b precedes it in the heap. Its id string is the one the calculator
    // itself supplies.
    EXPECT_EQ(manager->invokation(1).idString.ToWvkString(), wvk::String("A_ID"));

    // A second run replaces the entries instead of adding to them, but the id counter goes on: b
    // becomes 4242002 and a 4242003. An id from the first run therefore no longer resolves, rather
    // than pointing at some newer calculator.
    manager->populateWithCompatibleResultCalculators(*registry, metaData);
    ASSERT_EQ(manager->calculatorCount(), 2u);
    EXPECT_EQ(manager->invokation(0).resultId, 4242002);
    EXPECT_EQ(manager->calculatorIndexFromResultId(4242003), 1u);
    // An unknown result id is an ordinary answer, the largest size_t value, and leaves no
    // assertion behind. Callers have to compare with it before they use the index.
    EXPECT_EQ(manager->calculatorIndexFromResultId(4242000), static_cast<size_t>(-1));
    // In contrast to the id lookup, an index out of range is reported as an assertion and then
    // answered with null.
    EXPECT_EQ(manager->calculator(5), nullptr);
    EXPECT_EQ(asserts.take(), std::vector<std::string>{"index < m_calculatorArr.size()"});
}

// Adding by init string names one factory and the id string wanted for the result. Four attempts
// fail in different ways before one succeeds, and the failures must leave the manager as it was.
TEST(KWResultCalculatorManagerTest, AddFromInitString)
{
    AssertRecorder asserts;
    LogCapture log("qen.wvk.unstruct", 3);
    KWDatabaseMetaData metaData;
    wvk::ref<KWResultCalculatorRegistry> registry(new KWResultCalculatorRegistry);
    registry->registerFactory("sum", new SumFactory(Named("sum")));
    registry->registerFactory("xyz", new SumFactory(Named("xyz", L"xyz")));
    registry->registerFactory("loud", new SumFactory(Refusing(L"bad option")));
    registry->registerFactory("silent", new SumFactory(Refusing(L"")));
    wvk::ref<KWResultCalculatorManager> manager(new KWResultCalculatorManager);

    KWString error;
    // No factory has this id. The call fails without a log line, which is why the expected log
    // starts with xyz.
    EXPECT_FALSE(manager->addInitStringCalculator(L"none", L"abc", L"", *registry, metaData, &error));
    // This calculator insists on its own id string "xyz", which contradicts the requested "abc",
    // so it is rejected even though its init succeeds.
    EXPECT_FALSE(manager->addInitStringCalculator(L"xyz", L"abc", L"", *registry, metaData, &error));
    EXPECT_FALSE(manager->addInitStringCalculator(L"loud", L"abc", L"", *registry, metaData, &error));
    // The text written by the calculator's init reaches the caller as well as the log.
    EXPECT_EQ(error.ToWvkString(), wvk::String("bad option"));
    error = KWString();
    EXPECT_FALSE(manager->addInitStringCalculator(L"silent", L"abc", L"", *registry, metaData, &error));
    EXPECT_EQ(manager->calculatorCount(), 0u);
    EXPECT_TRUE(manager->addInitStringCalculator(L"sum", L"abc", L"opts", *registry, metaData, &error));
    // The level in front of a refusal with a message is 2 here, while populating logs the same
    // kind of refusal with 1. A refusal without a message is logged with 3 in both cases.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{
                              "1:Ignoring calculator xyz: Calculator sets a different resultIdString than the one in "
                              "initOptions. 'xyz' != 'abc'",
                              "2:Error initializing result calculator, calculatorId: loud. Error 'bad option'",
                              "3:Ignoring incompatible result calculator, calculatorId: silent",
                              "3:Adding result calculator, calculatorId: sum, resultName: Sum, idString: abc",
                          }));
    ASSERT_EQ(manager->calculatorCount(), 1u);
    // The four failed attempts used up no result id, so the first success still gets the start
    // value.
    EXPECT_EQ(manager->invokation(0).resultId, 4242000);
    // The id string requested by the caller ends up in the entry.
    EXPECT_EQ(manager->invokation(0).idString.ToWvkString(), wvk::String("abc"));

    // A null message holder is reported and the call still works.
    EXPECT_TRUE(manager->addInitStringCalculator(L"sum", L"def", L"", *registry, metaData, nullptr));
    EXPECT_EQ(asserts.take(), std::vector<std::string>{"errorMessage"});
    EXPECT_EQ(manager->invokation(1).resultId, 4242001);
}

// An entry is found by calculator id and id string together. Recreating swaps the calculator
// inside its entry, and removing closes the gap; neither changes the result id of an entry that
// remains.
TEST(KWResultCalculatorManagerTest, RecreateAndRemove)
{
    LogCapture log("qen.wvk.unstruct", 3);
    KWDatabaseMetaData metaData;
    wvk::ref<KWResultCalculatorRegistry> registry(new KWResultCalculatorRegistry);
    SumFactory* factory = new SumFactory(Named("sum"));
    registry->registerFactory("sum", factory);
    registry->registerFactory("loud", new SumFactory(Refusing(L"bad")));
    wvk::ref<KWResultCalculatorManager> manager(new KWResultCalculatorManager);
    KWString error;

    // Recreating needs an existing entry and does not add one, so it fails while the manager is
    // empty.
    EXPECT_FALSE(manager->recreateInitStringCalculator(L"sum", L"a", L"", *registry, metaData, &error));
    ASSERT_TRUE(manager->addInitStringCalculator(L"sum", L"a", L"", *registry, metaData, &error));
    ASSERT_TRUE(manager->addInitStringCalculator(L"sum", L"b", L"", *registry, metaData, &error));
    // Kept only to compare addresses. The manager may have released this instance after the
    // recreation, so it must not be dereferenced then.
    const KWResultCalculator* old = manager->calculator(1);

    log.events();
    EXPECT_TRUE(manager->recreateInitStringCalculator(L"sum", L"b", L"new", *registry, metaData, &error));
    EXPECT_NE(manager->calculator(1), old);
    // The cast holds because SumFactory creates nothing but SumCalculator. The string shows that
    // the new instance went through init with the new options.
    EXPECT_EQ(static_cast<const SumCalculator*>(manager->calculator(1))->lastInitString.ToWvkString(),
              wvk::String("new"));
    // Index and result id survive the recreation, so requests that already use 4242001 still reach
    // this entry.
    EXPECT_EQ(manager->invokation(1).resultId, 4242001);
    EXPECT_EQ(Lines(log).back(), "3:Recreating result calculator, calculatorId: sum, resultName: Sum, idString: b");
    // Each of these two calls matches an entry in one half of the key at most: first the id string
    // is unknown, then the calculator id.
    EXPECT_FALSE(manager->recreateInitStringCalculator(L"sum", L"zz", L"", *registry, metaData, &error));
    EXPECT_FALSE(manager->recreateInitStringCalculator(L"nope", L"a", L"", *registry, metaData, &error));

    EXPECT_FALSE(manager->removeCalculator(L"sum", L"zz"));
    EXPECT_TRUE(manager->removeCalculator(L"sum", L"a"));
    ASSERT_EQ(manager->calculatorCount(), 1u);
    // The entry for b moves from index 1 to 0 but keeps its id. Indices are thus valid only until
    // the next removal, ids beyond it.
    EXPECT_EQ(manager->invokation(0).resultId, 4242001);
    EXPECT_TRUE(manager->addInitStringCalculator(L"sum", L"c", L"", *registry, metaData, &error));
    // The id 4242000 became free with the removal of a and is still not handed out again.
    EXPECT_EQ(manager->invokation(1).resultId, 4242002);
}

// The registry passed to the recreation need not be the one the entry came from, which lets the
// test swap in a factory that refuses.
TEST(KWResultCalculatorManagerTest, RecreateRefusalLogsError)
{
    LogCapture log("qen.wvk.unstruct", 3);
    KWDatabaseMetaData metaData;
    wvk::ref<KWResultCalculatorRegistry> registry(new KWResultCalculatorRegistry);
    registry->registerFactory("sum", new SumFactory(Named("sum")));
    wvk::ref<KWResultCalculatorManager> manager(new KWResultCalculatorManager);
    KWString error;
    ASSERT_TRUE(manager->addInitStringCalculator(L"sum", L"a", L"", *registry, metaData, &error));

    // The entry's calculator answers "sum"; the new instance comes from a
    // refusing factory under the same id.
    wvk::ref<KWResultCalculatorRegistry> refusing(new KWResultCalculatorRegistry);
    SumCalculator::Behaviour b = Refusing(L"bad");
    b.calculatorId = "sum";
    refusing->registerFactory("sum", new SumFactory(b));
    EXPECT_FALSE(manager->recreateInitStringCalculator(L"sum", L"a", L"", *refusing, metaData, &error));
    // A refusal with a message is logged with level 1 here, unlike the level 2 used when adding.
    EXPECT_EQ(Lines(log).back(), "1:Error initializing result calculator, calculatorId: sum. Error 'bad'");
}

// Implausible answers of a calculator are reported as assertions but do not keep it out of the
// manager, so later calls have to cope with such an entry too.
TEST(KWResultCalculatorManagerTest, ValidationReportsBadAnswers)
{
    AssertRecorder asserts;
    KWDatabaseMetaData metaData;
    SumCalculator::Behaviour b = Named("bad");
    b.outputMapping = KWFEM_RESMAPPING_UNKNOWN;
    b.outputType = KW_RESTYPE_ELEMENT;
    b.inputType = KW_RESTYPE_VISIBILITY;
    wvk::ref<KWResultCalculatorRegistry> registry(new KWResultCalculatorRegistry);
    registry->registerFactory("bad", new SumFactory(b));
    wvk::ref<KWResultCalculatorManager> manager(new KWResultCalculatorManager);
    manager->populateWithCompatibleResultCalculators(*registry, metaData);
    EXPECT_EQ(manager->calculatorCount(), 1u); // reported, still added
    const std::vector<std::string> texts = asserts.take();
    // The count fits one report for the mapping, one for the output type and one for each of the
    // two inputs, which share the same inputType. It is asserted because the next lines index into
    // the list.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "calcResultMapping != KWFEM_RESMAPPING_UNKNOWN");
    EXPECT_EQ(texts[2], "inputResultType == KW_RESTYPE_SCALAR || inputResultType == KW_RESTYPE_VECTOR || "
                        "inputResultType == KW_RESTYPE_TENSOR || inputResultType == KW_RESTYPE_DISPLACEMENT");

    // Its inputs are of no readable kind.
    KWStateSpec spec;
    KWIntArray displacements;
    displacements.Add(4242000);
    // The spec stores only the address, so the array has to outlive the calls that use the spec.
    spec.displacementResults = &displacements;
    KWResultIdLists native;
    KWResultCalculatorManager::RequiredCalculators required;
    manager->getRequiredCalculators(spec, &native, &required);
    // The calculator is found by its result id, although it is requested as a displacement and
    // declares an element result. It stays required even though its inputs cannot be sorted into a
    // native list; each of the two inputs is reported.
    EXPECT_EQ(required.size(), 1u);
    EXPECT_EQ(asserts.take().size(), 2u);
    // Both missing outputs are reported in one call, so the first check does not end the function
    // before the second.
    manager->getRequiredCalculators(spec, nullptr, nullptr);
    EXPECT_EQ(asserts.take(), (std::vector<std::string>{"allRequiredNativeResultIds", "requiredCalculators"}));
}

// Native ids are passed through as requested, and calculated ids are replaced by the inputs they
// need. The requests are 7, 4242000, 3, 3 and 4242000; the calculator needs 7 and 9.
TEST(KWResultCalculatorManagerTest, RequestSplitsIntoNativeReadsAndCalculators)
{
    KWDatabaseMetaData metaData;
    wvk::ref<KWResultCalculatorRegistry> registry(new KWResultCalculatorRegistry);
    registry->registerFactory("sum", new SumFactory(Named("sum"))); // inputs 7 and 9
    wvk::ref<KWResultCalculatorManager> manager(new KWResultCalculatorManager);
    manager->populateWithCompatibleResultCalculators(*registry, metaData);

    KWIntCoord2DArray scalars;
    scalars.Add(KWIntCoord2D(7, -1));
    scalars.Add(KWIntCoord2D(4242000, -1));
    scalars.Add(KWIntCoord2D(3, 2));
    scalars.Add(KWIntCoord2D(3, 2));
    // The same calculator once more with another second number. It must not be listed twice, and
    // the key of the first request wins.
    scalars.Add(KWIntCoord2D(4242000, 5));
    KWStateSpec spec;
    spec.scalarResults = &scalars;
    KWResultIdLists native;
    KWResultCalculatorManager::RequiredCalculators required;
    manager->getRequiredCalculators(spec, &native, &required);

    // Requested entries keep their order and their duplicates, hence (3, 2) twice. Calculator
    // inputs follow at the end and only when not yet present: (7, -1) is already there, so just
    // (9, -1) is added.
    const std::vector<std::pair<int, int>> expected = {{7, -1}, {3, 2}, {3, 2}, {9, -1}};
    ASSERT_EQ(native.scalarResults.GetNum(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(native.scalarResults.Get(i).x, expected[i].first);
        EXPECT_EQ(native.scalarResults.Get(i).y, expected[i].second);
    }
    EXPECT_EQ(native.vectorResults.GetNum(), 0);
    ASSERT_EQ(required.size(), 1u);
    // The list refers to the manager's own instance, not to a copy, so state such as parameters
    // set on it applies to the computation.
    EXPECT_EQ(required[0].first.p(), manager->calculator(0));
    EXPECT_EQ(required[0].second.x, 4242000);
    EXPECT_EQ(required[0].second.y, -1);
}

// Result infos are keyed by result id, and a state's id list is extended only if the state already
// has a list of that kind.
TEST(KWResultCalculatorManagerTest, ResultInfosOverwriteAndReachExistingStateLists)
{
    KWDatabaseMetaData metaData;
    // The bare pointers are kept so that the lists of both states can be examined after the
    // manager has changed the meta data.
    KWDataStateInfo* withList = new KWDataStateInfo;
    withList->SetID(1);
    withList->AddScalarResultID(7);
    KWDataStateInfo* without = new KWDataStateInfo;
    without->SetID(2);
    metaData.m_stateInfos.Add(withList);
    metaData.m_stateInfos.Add(without);

    wvk::ref<KWResultCalculatorRegistry> registry(new KWResultCalculatorRegistry);
    registry->registerFactory("sum", new SumFactory(Named("sum", L"SUM_ID")));
    SumCalculator::Behaviour v = Named("vec");
    v.outputType = KW_RESTYPE_VECTOR;
    registry->registerFactory("vec", new SumFactory(v));
    wvk::ref<KWResultCalculatorManager> manager(new KWResultCalculatorManager);
    manager->populateWithCompatibleResultCalculators(*registry, metaData);
    ASSERT_EQ(manager->calculatorCount(), 2u); // vec 4242000, sum 4242001

    // The second run must change nothing: infos with the same id are overwritten, and the state's
    // list stays at 7 and 4242001 instead of gaining a second 4242001.
    for (int run = 0; run < 2; ++run) {
        manager->addResultInfosToMetaData(&metaData);
        ASSERT_EQ(metaData.m_scalarResultInfos.GetSize(), 1);
        ASSERT_EQ(metaData.m_vectorResultInfos.GetSize(), 1);
        const KWDataResultInfo* info = metaData.m_scalarResultInfos[0];
        EXPECT_EQ(info->m_iID, 4242001);
        EXPECT_EQ(info->m_key.ToWvkString(), wvk::String("SUM_ID"));
        EXPECT_EQ(info->m_name.ToWvkString(), wvk::String("Sum"));
        EXPECT_EQ(info->m_calculatorID.ToWvkString(), wvk::String("sum"));
        EXPECT_EQ(info->m_iMapping, KWFEM_RESMAPPING_NODES);
        ASSERT_EQ(withList->GetScalarResultIDs()->GetNum(), 2);
        EXPECT_EQ((*withList->GetScalarResultIDs())[1], 4242001);
        // This state has a scalar list but no vector list, so the id of the vector calculator is
        // not entered and no list is created for it.
        EXPECT_EQ(withList->GetVectorResultIDs(), nullptr);
        EXPECT_EQ(without->GetScalarResultIDs(), nullptr);
    }

    // Created only now, so it records just the call with null, which is reported and then returns.
    AssertRecorder asserts;
    manager->addResultInfosToMetaData(nullptr);
    EXPECT_EQ(asserts.take(), std::vector<std::string>{"metaData"});
}

// Tests the double itself, since other tests rely on its sums. Node by node, 1 + 10 gives 11 and 2
// + 20 gives 22, with the offset at its default of 0.
TEST(SumCalculatorDoubleTest, ComputesIntoTheModel)
{
    datamodeltest::Held<KWDataFEMModel> model(new KWDataFEMModel);
    model->AddScalarResult(datamodeltest::MakeScalar(KWIntCoord2D(7, -1), KWFEM_RESMAPPING_NODES, {{1, 2}}));
    model->AddScalarResult(datamodeltest::MakeScalar(KWIntCoord2D(9, -1), KWFEM_RESMAPPING_NODES, {{10, 20}}));
    SumFactory factory;
    wvk::ref<KWResultCalculator> calc = factory.create();
    // No init is needed beforehand, because the double's compute uses only its behaviour and the
    // offset.
    calc->compute(KWIntCoord2D(4242000, -1), true, model.get());
    const KWDataScalarResult* sum = model->GetScalarResultById(KWIntCoord2D(4242000, -1));
    ASSERT_NE(sum, nullptr);
    ASSERT_EQ(sum->GetNumParts(), 1);
    EXPECT_EQ(sum->GetPart(0)->GetValue(0), 11.0);
    EXPECT_EQ(sum->GetPart(0)->GetValue(1), 22.0);
}

} // namespace
} // namespace kwo_result_calculator_manager_test
