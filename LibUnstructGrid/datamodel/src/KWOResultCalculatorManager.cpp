/*
 * Keeps an ordered list of result calculators, gives each one a result id, and lets their outputs
 * be requested alongside the results native to a database. Entries come from a registry, either by
 * trying every factory against the metadata or by naming one factory with an init string, and they
 * join the list only after init succeeds. The result id links the later steps: it is published
 * into the metadata, and a state specification that asks for it is translated back into the
 * calculator and the native inputs it needs. Populating clears the list, so it has to come before
 * calculators are added by init string.
 */
#include "KWOResultCalculatorManager.h"

#include "KWDatabaseMetaData.h"
#include "KWODataMetaData.h"
#include "KWStateSpec.h"

#include "wvk/Assert.h"
#include "wvk/CodeLocation.h"
#include "wvk/LogManager.h"

#include <set>

namespace {

const char* const kSource = "LibUnstructGrid/KWOResultCalculatorManager";

// This has to be a macro so that the function name and line number expand where the message is
// logged; a helper function would report its own position.
#define KW_LOCATION ::wvk::CodeLocation(kSource, __PRETTY_FUNCTION__, __func__, __LINE__)

// The four types accepted here are the same ones that the switches over result types below handle,
// so a new type must be added in all of those places.
bool IsResultType(int type)
{
    return type == KW_RESTYPE_SCALAR || type == KW_RESTYPE_VECTOR || type == KW_RESTYPE_TENSOR ||
           type == KW_RESTYPE_DISPLACEMENT;
}

bool SameText(const KWString& a, const KWString& b)
{
    return a.ToWvkString() == b.ToWvkString();
}

} // namespace

// Result ids count up from 4242000. An id in a state specification that matches an entry is taken
// as calculated, so native result ids must stay clear of the range handed out here.
KWResultCalculatorManager::KWResultCalculatorManager()
    : m_logger(wvk::LogManager::instance()->logger("qen.wvk.unstruct")), m_nextResultId(4242000)
{
}

KWResultCalculatorManager::~KWResultCalculatorManager() = default;

// Checks what a calculator declares about itself, and is called only after init has succeeded.
// Problems are reported through the assert handler and nothing is returned, so callers go on to
// store the calculator if the handler returns.
void KWResultCalculatorManager::validate(const KWResultCalculator& calc) const
{
    const KWFEMResultMappingType calcResultMapping = calc.outputResultMapping();
    if (calcResultMapping == KWFEM_RESMAPPING_UNKNOWN)
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "calcResultMapping != KWFEM_RESMAPPING_UNKNOWN", nullptr);
    if (!IsResultType(calc.outputResultType()))
        wvk::Assert::reportFailedAssert(kSource, __LINE__,
                                        "calcResultType == KW_RESTYPE_SCALAR || calcResultType == "
                                        "KW_RESTYPE_VECTOR || calcResultType == KW_RESTYPE_TENSOR || "
                                        "calcResultType == KW_RESTYPE_DISPLACEMENT",
                                        nullptr);
    const size_t inputCount = calc.inputCount();
    if (inputCount == 0)
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "inputCount > 0", nullptr);
    for (size_t i = 0; i < inputCount; ++i) {
        if (!IsResultType(calc.input(i).first))
            wvk::Assert::reportFailedAssert(kSource, __LINE__,
                                            "inputResultType == KW_RESTYPE_SCALAR || inputResultType == "
                                            "KW_RESTYPE_VECTOR || inputResultType == KW_RESTYPE_TENSOR || "
                                            "inputResultType == KW_RESTYPE_DISPLACEMENT",
                                            nullptr);
    }
}

// Decides whether a calculator that has already been initialized may be stored under idString. A
// blank id from the calculator means it has no opinion and is accepted; a different non-blank id
// is logged and refused, because later lookups go by the stored id.
bool KWResultCalculatorManager::sameIdStringOrBlank(const KWString& calculatorId, const KWResultCalculator& calc,
                                                    const KWString& idString) const
{
    const KWString calcIdString = calc.resultIdString();
    if (calcIdString.IsBlank() || SameText(calcIdString, idString))
        return true;
    if (m_logger->level() > 0)
        m_logger->error(wvk::String("Ignoring calculator %1: Calculator sets a different resultIdString than the "
                                    "one in initOptions. '%2' != '%3'")
                            .arg(calculatorId.ToWvkString(), 0, L' ')
                            .arg(calcIdString.ToWvkString(), 0, L' ')
                            .arg(idString.ToWvkString(), 0, L' '),
                        KW_LOCATION);
    return false;
}

// Rebuilds the list from scratch by trying every factory with an empty init string and an empty id
// string. Entries added earlier by init string are dropped as well. The id counter is not reset,
// so if three entries took 4242000 to 4242002, the next populate starts at 4242003 and old ids
// never point at a different calculator.
void KWResultCalculatorManager::populateWithCompatibleResultCalculators(const KWResultCalculatorRegistry& registry,
                                                                        const KWDatabaseMetaData& metaData)
{
    m_calculatorArr.clear();
    for (size_t i = 0; i < registry.factoryCount(); ++i) {
        const wvk::String calculatorId = registry.factoryId(i);
        wvk::ref<KWResultCalculator> calc = registry.createCalculator(i);
        if (calc.isNull())
            continue;
        // Declared inside the loop so that text left by one factory cannot make the next one look
        // like an error.
        KWString errorMessage;
        // A failed init has two meanings: with no message the calculator simply does not fit this
        // database, which is only worth an info line, while a message signals a real error. Either
        // way the factory is skipped and the others are still tried.
        if (!calc->init(metaData, KWString(), KWString(), &errorMessage)) {
            if (errorMessage.IsEmpty()) {
                if (m_logger->level() > 2)
                    m_logger->info(wvk::String("Ignoring incompatible result calculator, calculatorId: ") +
                                       calculatorId,
                                   KW_LOCATION);
            } else if (m_logger->level() > 0) {
                m_logger->error(wvk::String("Error initializing result calculator, calculatorId: %1. Error '%2'")
                                    .arg(calculatorId, 0, L' ')
                                    .arg(errorMessage.ToWvkString(), 0, L' '),
                                KW_LOCATION);
            }
            continue;
        }
        validate(*calc);
        // The id is taken only at this point, so rejected calculators leave no gaps in the
        // numbering.
        m_calculatorArr.push_back(CalculatorInvokation{m_nextResultId++, calc, calc->resultIdString()});
        if (m_logger->level() > 2)
            m_logger->info(wvk::String("Adding compatible result calculator, calculatorId: %1, resultName: %2")
                               .arg(calculatorId, 0, L' ')
                               .arg(calc->resultName().ToWvkString(), 0, L' '),
                           KW_LOCATION);
    }
}

// Adds one calculator chosen by factory id and initialized with initString. Returns true only if
// an entry was appended; on every false return the list is unchanged. Existing entries are not
// checked for the same pair of ids, so adding a pair twice gives two entries with different result
// ids. The message should be empty on entry, since leftover text would turn a plain mismatch into
// an error.
bool KWResultCalculatorManager::addInitStringCalculator(const KWString& calculatorId, const KWString& idString,
                                                        const KWString& initString,
                                                        const KWResultCalculatorRegistry& registry,
                                                        const KWDatabaseMetaData& metaData, KWString* errorMessage)
{
    KWString localMessage;
    if (!errorMessage) {
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "errorMessage", nullptr);
        // Redirecting to a local string lets the rest of the method test and fill the message
        // without further null checks.
        errorMessage = &localMessage;
    }
    const wvk::String wantedId = calculatorId.ToWvkString();
    for (size_t i = 0; i < registry.factoryCount(); ++i) {
        if (!(registry.factoryId(i) == wantedId))
            continue;
        wvk::ref<KWResultCalculator> calc = registry.createCalculator(i);
        if (calc.isNull())
            continue;
        if (calc->init(metaData, initString, idString, errorMessage)) {
            if (!sameIdStringOrBlank(calculatorId, *calc, idString))
                return false;
            validate(*calc);
            // Stores the requested idString rather than the calculator's own, which may be blank.
            // Recreating and removing find the entry by this value.
            m_calculatorArr.push_back(CalculatorInvokation{m_nextResultId++, calc, idString});
            if (m_logger->level() > 2)
                m_logger->info(wvk::String("Adding result calculator, calculatorId: %1, resultName: %2, idString: %3")
                                   .arg(wantedId, 0, L' ')
                                   .arg(calc->resultName().ToWvkString(), 0, L' ')
                                   .arg(idString.ToWvkString(), 0, L' '),
                               KW_LOCATION);
            return true;
        }
        // An error message ends the search, whereas an init that fails silently lets the loop go
        // on to any later factory registered under the same id.
        if (!errorMessage->IsEmpty()) {
            if (m_logger->level() > 1)
                m_logger->warning(wvk::String("Error initializing result calculator, calculatorId: %1. Error '%2'")
                                      .arg(wantedId, 0, L' ')
                                      .arg(errorMessage->ToWvkString(), 0, L' '),
                                  KW_LOCATION);
            return false;
        }
        if (m_logger->level() > 2)
            m_logger->info(wvk::String("Ignoring incompatible result calculator, calculatorId: ") + wantedId,
                           KW_LOCATION);
    }
    return false;
}

// Replaces the calculator of an existing entry with a new one built from a different initString.
// The entry keeps its position and result id, so ids already published in metadata or used in
// specifications stay valid. Until the new calculator has passed init and the id check the old one
// stays in place, so a failure loses nothing.
bool KWResultCalculatorManager::recreateInitStringCalculator(const KWString& calculatorId, const KWString& idString,
                                                             const KWString& initString,
                                                             const KWResultCalculatorRegistry& registry,
                                                             const KWDatabaseMetaData& metaData, KWString* errorMessage)
{
    KWString localMessage;
    if (!errorMessage) {
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "errorMessage", nullptr);
        errorMessage = &localMessage;
    }
    const wvk::String wantedId = calculatorId.ToWvkString();
    // Created before the list is searched, from the first factory with a matching id only. If that
    // factory yields nothing, the method returns false without looking at other factories.
    wvk::ref<KWResultCalculator> calc;
    for (size_t i = 0; i < registry.factoryCount(); ++i) {
        if (registry.factoryId(i) == wantedId) {
            calc = registry.createCalculator(i);
            break;
        }
    }
    if (calc.isNull() || m_calculatorArr.empty())
        return false;
    for (size_t i = 0; i < m_calculatorArr.size(); ++i) {
        CalculatorInvokation& entry = m_calculatorArr[i];
        if (entry.calculator.isNull()) {
            wvk::Assert::reportFailedAssert(kSource, __LINE__, "m_calculatorArr[i].calculator.notNull()", nullptr);
            continue;
        }
        // Both ids must match, since the same calculator type can be present several times under
        // different id strings.
        if (!SameText(entry.calculator->calculatorId(), calculatorId) || !SameText(entry.idString, idString))
            continue;
        if (calc->init(metaData, initString, idString, errorMessage)) {
            if (!sameIdStringOrBlank(calculatorId, *calc, idString))
                return false;
            validate(*calc);
            // Only the calculator is swapped; entry.idString already equals the requested id, and
            // entry.resultId must not change.
            entry.calculator = calc;
            if (m_logger->level() > 2)
                m_logger->info(
                    wvk::String("Recreating result calculator, calculatorId: %1, resultName: %2, idString: %3")
                        .arg(wantedId, 0, L' ')
                        .arg(calc->resultName().ToWvkString(), 0, L' ')
                        .arg(idString.ToWvkString(), 0, L' '),
                    KW_LOCATION);
            return true;
        }
        if (!errorMessage->IsEmpty()) {
            if (m_logger->level() > 0)
                m_logger->error(wvk::String("Error initializing result calculator, calculatorId: %1. Error '%2'")
                                    .arg(wantedId, 0, L' ')
                                    .arg(errorMessage->ToWvkString(), 0, L' '),
                                KW_LOCATION);
            return false;
        }
        if (m_logger->level() > 2)
            m_logger->info(wvk::String("Ignoring incompatible result calculator, calculatorId: ") + wantedId,
                           KW_LOCATION);
    }
    return false;
}

// Removes the first entry matching both ids and returns false if there is none. Later entries move
// down one place, so indices obtained earlier become stale while result ids remain usable.
// Metadata that was already filled in is not touched.
bool KWResultCalculatorManager::removeCalculator(const KWString& calculatorId, const KWString& idString)
{
    for (size_t i = 0; i < m_calculatorArr.size(); ++i) {
        const CalculatorInvokation& entry = m_calculatorArr[i];
        if (entry.calculator.isNull()) {
            wvk::Assert::reportFailedAssert(kSource, __LINE__, "m_calculatorArr[i].calculator.notNull()", nullptr);
            continue;
        }
        if (SameText(entry.calculator->calculatorId(), calculatorId) && SameText(entry.idString, idString)) {
            m_calculatorArr.erase(m_calculatorArr.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// Returns a raw pointer while the list entry keeps its own reference. Do not hold on to it across
// calls that populate, recreate or remove entries. An index out of range is reported and gives
// null.
const KWResultCalculator* KWResultCalculatorManager::calculator(size_t index) const
{
    if (index >= m_calculatorArr.size()) {
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "index < m_calculatorArr.size()", nullptr);
        return nullptr;
    }
    return m_calculatorArr[index].calculator.p();
}

KWResultCalculator* KWResultCalculatorManager::calculator(size_t index)
{
    if (index >= m_calculatorArr.size()) {
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "index < m_calculatorArr.size()", nullptr);
        return nullptr;
    }
    return m_calculatorArr[index].calculator.p();
}

// Linear search that returns the largest size_t value when no entry has the id. Callers read that
// value as "not a calculated result", so it must be tested before being used as an index.
size_t KWResultCalculatorManager::calculatorIndexFromResultId(int resultId) const
{
    for (size_t i = 0; i < m_calculatorArr.size(); ++i) {
        if (m_calculatorArr[i].resultId == resultId)
            return i;
    }
    return static_cast<size_t>(-1);
}

// Publishes each calculator's output as a result info in the list for its type, then adds the new
// ids to every state. It can be called again: known ids are refreshed in place and not added
// twice. Only ids new to the metadata reach the states, so the states must be present before the
// first call.
void KWResultCalculatorManager::addResultInfosToMetaData(KWDatabaseMetaData* metaData) const
{
    if (!metaData) {
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "metaData", nullptr);
        return;
    }
    // Collects, by type, just the ids added during this call, for use in the state loop below.
    KWIntArray newScalar, newVector, newTensor, newDisplacement;
    for (const CalculatorInvokation& entry : m_calculatorArr) {
        if (entry.calculator.isNull())
            continue;
        const KWResultCalculator& calc = *entry.calculator;
        KWIntArray* newIds = nullptr;
        KWDataResultInfoINPArray* list = nullptr;
        switch (calc.outputResultType()) {
        case KW_RESTYPE_SCALAR:
            newIds = &newScalar;
            list = &metaData->m_scalarResultInfos;
            break;
        case KW_RESTYPE_VECTOR:
            newIds = &newVector;
            list = &metaData->m_vectorResultInfos;
            break;
        case KW_RESTYPE_TENSOR:
            newIds = &newTensor;
            list = &metaData->m_tensorResultInfos;
            break;
        case KW_RESTYPE_DISPLACEMENT:
            newIds = &newDisplacement;
            list = &metaData->m_displacementResultInfos;
            break;
        default:
            // Continues with the next calculator, before anything has been allocated for this one.
            continue;
        }
        KWDataResultInfo* info = new KWDataResultInfo;
        info->m_iID = entry.resultId;
        info->m_key = entry.idString;
        info->m_name = calc.resultName();
        info->m_calculatorID = calc.calculatorId();
        info->m_iResultType = calc.outputResultType();
        info->m_iMapping = calc.outputResultMapping();
        KWDataResultInfo* existing = list->FindByID(entry.resultId);
        // Overwriting the existing object keeps pointers to it valid; the temporary is then no
        // longer needed. In the other branch the pointer is handed to the list and must not be
        // deleted here.
        if (existing) {
            *existing = *info;
            delete info;
        } else {
            list->Add(info);
            newIds->Add(entry.resultId);
        }
    }
    for (int s = 0; s < metaData->m_stateInfos.GetSize(); ++s) {
        KWDataStateInfo* state = metaData->m_stateInfos[s];
        if (!state)
            continue;
        // Pairs each id list of the state with the new ids of the same type. A state may lack some
        // of these lists, and those are skipped.
        const std::pair<KWIntArray*, const KWIntArray*> lists[] = {
            {state->m_pScalarResultIDs, &newScalar},
            {state->m_pVectorResultIDs, &newVector},
            {state->m_pTensorResultIDs, &newTensor},
            {state->m_pDisplacementResultIDs, &newDisplacement},
        };
        for (const auto& l : lists) {
            if (!l.first)
                continue;
            for (int k = 0; k < l.second->GetNum(); ++k)
                l.first->AddUnique((*l.second)[k]);
        }
    }
}

// Splits a specification into results read directly and results that must be calculated, then adds
// the native inputs of those calculators. For example, if scalars 7 and 4242001 are requested and
// the entry for 4242001 takes scalar 9 as input, the native scalars become 7 and 9 and that one
// calculator is returned. Output is appended, so pass empty containers for a fresh answer.
void KWResultCalculatorManager::getRequiredCalculators(const KWStateSpec& spec,
                                                       KWResultIdLists* allRequiredNativeResultIds,
                                                       RequiredCalculators* requiredCalculators) const
{
    if (!allRequiredNativeResultIds)
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "allRequiredNativeResultIds", nullptr);
    if (!requiredCalculators)
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "requiredCalculators", nullptr);
    if (!allRequiredNativeResultIds || !requiredCalculators)
        return;
    KWResultIdLists& native = *allRequiredNativeResultIds;
    // A set, so a calculator requested several times is returned once, and the calculators come
    // out in list order rather than request order.
    std::set<size_t> indices;
    auto splitKeys = [&](const KWIntCoord2DArray* keys, KWIntCoord2DArray& target) {
        if (!keys)
            return;
        for (int i = 0; i < keys->GetNum(); ++i) {
            const KWIntCoord2D key = keys->Get(i);
            // Only x holds the result id. Native keys are passed on whole, with y intact, while
            // for calculated results y is dropped.
            const size_t index = calculatorIndexFromResultId(key.x);
            if (index == static_cast<size_t>(-1))
                target.Add(key);
            else
                indices.insert(index);
        }
    };
    splitKeys(spec.scalarResults, native.scalarResults);
    splitKeys(spec.vectorResults, native.vectorResults);
    splitKeys(spec.tensorResults, native.tensorResults);
    if (spec.displacementResults) {
        for (int i = 0; i < spec.displacementResults->GetNum(); ++i) {
            const int id = (*spec.displacementResults)[i];
            const size_t index = calculatorIndexFromResultId(id);
            if (index == static_cast<size_t>(-1))
                native.displacementResults.Add(id);
            else
                indices.insert(index);
        }
    }
    // Runs after all requests are split, so AddUnique can skip inputs that were already added.
    // Input ids go straight to the native lists without a lookup among the calculators, so one
    // calculator's output is not resolved as another's input.
    for (size_t index : indices) {
        const CalculatorInvokation& entry = m_calculatorArr[index];
        if (entry.calculator.isNull())
            continue;
        const KWResultCalculator& calc = *entry.calculator;
        for (size_t k = 0; k < calc.inputCount(); ++k) {
            const std::pair<int, int> in = calc.input(k);
            switch (in.first) {
            case KW_RESTYPE_SCALAR:
                native.scalarResults.AddUnique(KWIntCoord2D(in.second, -1));
                break;
            case KW_RESTYPE_VECTOR:
                native.vectorResults.AddUnique(KWIntCoord2D(in.second, -1));
                break;
            case KW_RESTYPE_TENSOR:
                native.tensorResults.AddUnique(KWIntCoord2D(in.second, -1));
                break;
            case KW_RESTYPE_DISPLACEMENT:
                native.displacementResults.AddUnique(in.second);
                break;
            default:
                wvk::Assert::reportFailedAssert(kSource, __LINE__, nullptr, "Invalid result type");
                break;
            }
        }
        requiredCalculators->emplace_back(entry.calculator, KWIntCoord2D(entry.resultId, -1));
    }
}
