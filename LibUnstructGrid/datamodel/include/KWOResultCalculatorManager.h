#pragma once

// The result calculators that work with one database's meta data, each with
// the result id under which its result is offered. Calculated result ids
// start at 4242000 and never repeat within one manager.

#include "KWIntArray.h"
#include "KWIntCoord2DArray.h"
#include "KWOResultCalculatorRegistry.h"
#include "KWString.h"

#include "wvk/Logger.h"
#include "wvk/Object.h"

#include <cstddef>
#include <utility>
#include <vector>

class KWDatabaseMetaData;
class KWStateSpec;

// The native results a state request needs read.
class KWResultIdLists {
public:
    KWIntCoord2DArray scalarResults;
    KWIntCoord2DArray vectorResults;
    KWIntCoord2DArray tensorResults;
    KWIntArray displacementResults;
};

class KWResultCalculatorManager : public wvk::Object {
public:
    struct CalculatorInvokation {
        int resultId;
        wvk::ref<KWResultCalculator> calculator;
        KWString idString;
    };
    // (calculator, result key (result id, -1)).
    typedef std::vector<std::pair<wvk::ref<KWResultCalculator>, KWIntCoord2D>> RequiredCalculators;

    KWResultCalculatorManager();
    ~KWResultCalculatorManager() override;

    // Replaces the list by every registered calculator that accepts the meta
    // data with no options.
    void populateWithCompatibleResultCalculators(const KWResultCalculatorRegistry& registry,
                                                 const KWDatabaseMetaData& metaData);
    bool addInitStringCalculator(const KWString& calculatorId, const KWString& idString, const KWString& initString,
                                 const KWResultCalculatorRegistry& registry, const KWDatabaseMetaData& metaData,
                                 KWString* errorMessage);
    // Gives the entry (calculatorId, idString) a new instance made with new
    // options; the entry keeps its result id.
    bool recreateInitStringCalculator(const KWString& calculatorId, const KWString& idString,
                                      const KWString& initString, const KWResultCalculatorRegistry& registry,
                                      const KWDatabaseMetaData& metaData, KWString* errorMessage);
    bool removeCalculator(const KWString& calculatorId, const KWString& idString);

    size_t calculatorCount() const { return m_calculatorArr.size(); }
    // Null for an index beyond the list.
    const KWResultCalculator* calculator(size_t index) const;
    KWResultCalculator* calculator(size_t index);
    // All bits set when no entry has the id.
    size_t calculatorIndexFromResultId(int resultId) const;
    const CalculatorInvokation& invokation(size_t index) const { return m_calculatorArr[index]; }

    void addResultInfosToMetaData(KWDatabaseMetaData* metaData) const;
    // Splits a request into the native results to read (requested ones no
    // calculator makes, plus the inputs of the calculators) and the
    // calculators to run. Inputs that are themselves calculated are not
    // resolved further.
    void getRequiredCalculators(const KWStateSpec& spec, KWResultIdLists* allRequiredNativeResultIds,
                                RequiredCalculators* requiredCalculators) const;

private:
    void validate(const KWResultCalculator& calc) const;
    bool sameIdStringOrBlank(const KWString& calculatorId, const KWResultCalculator& calc,
                             const KWString& idString) const;

    std::vector<CalculatorInvokation> m_calculatorArr;
    wvk::ref<wvk::Logger> m_logger;
    int m_nextResultId;
};
