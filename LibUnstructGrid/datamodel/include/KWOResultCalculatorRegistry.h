#pragma once

// Result calculators derive one result of a state from results the reader
// provides. Applications implement the calculator and its factory and
// register the factory under a calculator id.

#include "KWFEMResultTypes.h"
#include "KWIntCoord2D.h"
#include "KWString.h"

#include "wvk/Object.h"
#include "wvk/String.h"

#include <cstddef>
#include <utility>
#include <vector>

class KWDatabaseMetaData;
class KWDataFEMModel;

// Parameters passed between the database and a calculator; their contents
// are the calculator's.
class KWResultCalculatorParams {
public:
    virtual ~KWResultCalculatorParams() {}
};

class KWResultCalculator : public wvk::Object {
public:
    // True when the calculator can work on this meta data with these
    // options; on false it may write a reason into errorMessage.
    virtual bool init(const KWDatabaseMetaData& metaData, const KWString& initString, const KWString& idString,
                      KWString* errorMessage) = 0;
    virtual KWString calculatorId() const = 0;
    virtual KWString resultName() const = 0;
    virtual KWFEMResultType outputResultType() const = 0;
    // Blank when the calculator sets none.
    virtual KWString resultIdString() const = 0;
    virtual KWFEMResultMappingType outputResultMapping() const = 0;
    virtual size_t inputCount() const = 0;
    // (KWFEMResultType, result id) of input i.
    virtual std::pair<int, int> input(size_t i) const = 0;
    virtual void getParams(KWResultCalculatorParams& params) const = 0;
    virtual bool setParams(const KWResultCalculatorParams& params) = 0;
    virtual void compute(const KWIntCoord2D& resultKey, bool computeNodeAverages, KWDataFEMModel* model) = 0;
};

class KWResultCalculatorFactory : public wvk::Object {
public:
    virtual wvk::ref<KWResultCalculator> create() = 0;
};

// Factories by unique id, kept as a max-heap by id: enumeration by index
// follows the heap layout, not the order of registration.
class KWResultCalculatorRegistry : public wvk::Object {
public:
    KWResultCalculatorRegistry() = default;
    ~KWResultCalculatorRegistry() override = default;

    // False, nothing changed, for an id already registered or a null factory.
    bool registerFactory(const wvk::String& id, KWResultCalculatorFactory* factory);
    size_t factoryCount() const { return m_entryArr.size(); }
    // Empty for an index beyond the entries.
    wvk::String factoryId(size_t index) const;
    // Null for an index beyond the entries.
    wvk::ref<KWResultCalculator> createCalculator(size_t index) const;

private:
    struct Entry {
        wvk::String id;
        wvk::ref<KWResultCalculatorFactory> factory;
    };
    std::vector<Entry> m_entryArr;
};
