/*
 * Serves prepared data through the reader interface and adds up scalar results through the
 * calculator interface, so that tests control each outcome. A test first puts fill functions into
 * the public maps of a MemoryReader; a read then logs itself, looks up its function and returns
 * what that function returns, or false if there is none. On the calculator side a Behaviour value
 * holds all answers: SumFactory keeps a copy and hands it to each SumCalculator it creates.
 * Counters and logs such as calls, openCalls, created and computeCalls are public so that tests
 * can check what the code under test did.
 */
#pragma once

// Test doubles for the application-supplied extensions: an in-memory reader
// and a "sum of two scalar inputs" calculator with its factories.

#include "KWDataResults.h"
#include "KWDatabaseMetaData.h"
#include "KWODataFEMGeometry.h"
#include "KWODataFEMModel.h"
#include "KWODataInterface.h"
#include "KWODataSet.h"
#include "KWOResultCalculatorRegistry.h"
#include "KWProgress.h"
#include "KWRealArray.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace testreaders {

// Prebuilt data handed out by fill functions: the meta data, geometries by
// geometry id and results by (state, model, result, section).
class MemoryReader : public KWDataInterface {
public:
    // The order is state, model, result, section. Key and the log texts use the same order, so the
    // three have to change together.
    typedef std::tuple<int, int, int, int> ResultKey;
    // Receives the request and the object to fill; its return value becomes the return value of
    // the read.
    template <class R>
    using Filler = std::function<bool(const KWFEMResultSpec&, R*)>;

    explicit MemoryReader(int id = 1) : KWDataInterface(id) {}

    KWDataInterfaceInfo GetInfo() const override
    {
        KWDataInterfaceInfo info;
        info.name = L"Memory";
        info.text1 = L"memory reader";
        info.text2 = L"*.mem";
        return info;
    }
    bool CanRead(const KWString& source) override { return source.ToWvkString() == wvk::String("memory"); }
    // The new reader shares only the type with this one. None of the fill functions are carried
    // over, so its reads fail until a test fills its maps.
    KWDataInterface* CreateDataInterface(int id, void*) override { return new MemoryReader(id); }

    bool Open(const KWStringArray&, KWProgress*, KWError*) override
    {
        // Counted before the outcome is decided, so failed attempts are included.
        ++openCalls;
        return failOpen ? false : SetOpen(true);
    }
    bool ReadMetaData(KWDatabaseMetaData* metaData, KWProgress*, KWError*) override
    {
        // The function is tested before the call because calling an empty std::function throws.
        // Without one the read simply fails.
        return metaData && fillMetaData && fillMetaData(metaData);
    }
    bool ReadGeometry(const KWFEMGeometrySpec& spec, KWDataFEMGeometry* geometry, KWProgress* progress,
                      KWError*) override
    {
        // Logged before the lookup, so reads that fail also show up in calls.
        calls.push_back("geometry:" + std::to_string(spec.geometryId) + ":" + std::to_string(spec.stateId) + ":" +
                        std::to_string(spec.modelId));
        Report(progress);
        // Only the geometry id selects the data. State and model appear in the log but do not
        // matter here, so one entry serves all states.
        auto it = geometries.find(spec.geometryId);
        return geometry && it != geometries.end() && it->second(geometry);
    }
    bool ReadScalarResult(const KWFEMResultSpec& spec, KWDataScalarResult* result, KWProgress* progress,
                          KWError*) override
    {
        return Fill("scalar", scalars, spec, result, progress);
    }
    bool ReadVectorResult(const KWFEMResultSpec& spec, KWDataVectorResult* result, KWProgress* progress,
                          KWError*) override
    {
        return Fill("vector", vectors, spec, result, progress);
    }
    bool ReadDisplacements(const KWFEMResultSpec& spec, KWDataDisplacements* result, KWProgress* progress,
                           KWError*) override
    {
        return Fill("displacement", displacements, spec, result, progress);
    }
    bool ReadTensorResult(const KWFEMResultSpec& spec, KWDataTensorResult* result, KWProgress* progress,
                          KWError*) override
    {
        return Fill("tensor", tensors, spec, result, progress);
    }
    bool ReadElementResult(const KWFEMResultSpec& spec, KWDataElementResult* result, KWProgress* progress,
                           KWError*) override
    {
        return Fill("element", elementResults, spec, result, progress);
    }
    bool ReadTransformations(const KWFEMResultSpec& spec, KWDataTransformations* result, KWProgress* progress,
                             KWError*) override
    {
        return Fill("transformation", transformations, spec, result, progress);
    }
    bool ReadVisibilityResult(const KWFEMResultSpec& spec, KWDataVisibilityResult* result, KWProgress* progress,
                              KWError* error) override
    {
        // Stores the pointer itself, null included, so a test can tell whether the caller passed
        // an error record. It may dangle once the read is over and is fit only for comparison.
        visibilityErrorRecords.push_back(error);
        return Fill("visibility", visibility, spec, result, progress);
    }
    bool ReadSet(const KWFEMSetSpec& spec, KWDataSet* set, KWProgress*, KWError*) override
    {
        // For example "set:4:2" for set 4 requested with two geometries. Set reads take no part in
        // the progress reports.
        calls.push_back("set:" + std::to_string(spec.setId) + ":" + std::to_string(spec.GetGeometries().GetSize()));
        auto it = sets.find(spec.setId);
        return set && it != sets.end() && it->second(spec, set);
    }

    // Public and static so that a test can build the map key from a spec just as the lookup does.
    // All four numbers must match: an entry for section -1 is not found by a request for section
    // 2.
    static ResultKey Key(const KWFEMResultSpec& spec)
    {
        return ResultKey(spec.stateId, spec.modelId, spec.resultId, spec.sectionId);
    }

    bool failOpen = false;
    int openCalls = 0;
    // Empty by default, which makes ReadMetaData return false.
    std::function<bool(KWDatabaseMetaData*)> fillMetaData;
    std::map<int, std::function<bool(KWDataFEMGeometry*)>> geometries;
    std::map<ResultKey, Filler<KWDataScalarResult>> scalars;
    std::map<ResultKey, Filler<KWDataVectorResult>> vectors;
    std::map<ResultKey, Filler<KWDataDisplacements>> displacements;
    std::map<ResultKey, Filler<KWDataTensorResult>> tensors;
    std::map<ResultKey, Filler<KWDataElementResult>> elementResults;
    std::map<ResultKey, Filler<KWDataTransformations>> transformations;
    std::map<ResultKey, Filler<KWDataVisibilityResult>> visibility;
    std::map<int, std::function<bool(const KWFEMSetSpec&, KWDataSet*)>> sets;
    // "kind:..." of every read, in order: geometries with (geometry, state,
    // model), results with (state, model, result, section), sets with (set,
    // geometry count).
    std::vector<std::string> calls;
    // One entry for each visibility read, in the order of the reads.
    std::vector<KWError*> visibilityErrorRecords;
    // Each read reports 100 % of the range it was given.
    bool reportProgress = false;

private:
    void Report(KWProgress* progress) const
    {
        if (reportProgress)
            KWProgressSetPercent(progress, 100);
    }
    // Shared body of the result reads; the kind only serves the log, while the map decides which
    // data is found.
    template <class R>
    bool Fill(const char* kind, const std::map<ResultKey, Filler<R>>& map, const KWFEMResultSpec& spec, R* result,
              KWProgress* progress)
    {
        // Comes before the lookup, so a read that finds no data has still reported its full range.
        Report(progress);
        // A scalar read of state 1, model 2, result 7, section -1 becomes "scalar:1:2:7:-1".
        calls.push_back(std::string(kind) + ":" + std::to_string(spec.stateId) + ":" + std::to_string(spec.modelId) +
                        ":" + std::to_string(spec.resultId) + ":" + std::to_string(spec.sectionId));
        auto it = map.find(Key(spec));
        // The order of the conditions matters: a null target or a missing entry ends the
        // expression before the iterator is dereferenced.
        return result && it != map.end() && it->second(spec, result);
    }
};

// A factory that is not a reader itself.
class MemoryReaderFactory : public KWDataInterfaceFactory {
public:
    MemoryReaderFactory(int id, const wchar_t* source, const wchar_t* text1 = L"", const wchar_t* text2 = L"")
        : KWDataInterfaceFactory(id), m_source(source), m_text1(text1), m_text2(text2)
    {
        ++alive();
    }
    ~MemoryReaderFactory() override { --alive(); }

    KWDataInterfaceInfo GetInfo() const override
    {
        KWDataInterfaceInfo info;
        info.text1 = m_text1;
        info.text2 = m_text2;
        return info;
    }
    bool CanRead(const KWString& source) override { return source.ToWvkString() == m_source.ToWvkString(); }
    KWDataInterface* CreateDataInterface(int id, void*) override { return new MemoryReader(id); }

    // Number of existing factories, shared by all instances, with which a test can see whether an
    // owner has released them. The function-local static needs no separate definition, so the
    // class can stay in a header. It is not reset between tests.
    static int& alive()
    {
        static int count = 0;
        return count;
    }

private:
    KWString m_source;
    KWString m_text1;
    KWString m_text2;
};

// Sum of the scalar results inputA and inputB, per part value by value.
class SumCalculator : public KWResultCalculator {
public:
    struct Behaviour {
        wvk::String calculatorId = "sum";
        bool accept = true;
        // Compared by its first character in init, so it must not be null.
        const wchar_t* refusal = L""; // written on refusal when not empty
        const wchar_t* resultIdString = L"";
        // Result ids of the two inputs; compute looks them up with -1 as the second number.
        int inputA = 7;
        int inputB = 9;
        KWFEMResultType outputType = KW_RESTYPE_SCALAR;
        KWFEMResultMappingType outputMapping = KWFEM_RESMAPPING_NODES;
        // An int rather than the enum, since input() returns plain int pairs.
        int inputType = KW_RESTYPE_SCALAR;
    };

    explicit SumCalculator(const Behaviour& b) : m_b(b) {}

    bool init(const KWDatabaseMetaData&, const KWString& initString, const KWString&, KWString* errorMessage) override
    {
        // Stored before the decision, so a refusing instance also shows what it was given.
        lastInitString = initString;
        if (m_b.accept)
            return true;
        // The message stays untouched if the refusal text is empty. This is how a caller can tell
        // a silent refusal from one with a reason.
        if (errorMessage && m_b.refusal[0])
            *errorMessage = m_b.refusal;
        return false;
    }
    KWString calculatorId() const override { return KWString(m_b.calculatorId); }
    KWString resultName() const override { return KWString(L"Sum"); }
    KWFEMResultType outputResultType() const override { return m_b.outputType; }
    KWString resultIdString() const override { return KWString(m_b.resultIdString); }
    KWFEMResultMappingType outputResultMapping() const override { return m_b.outputMapping; }
    size_t inputCount() const override { return 2; }
    // Both inputs share one type, and any index other than 0 gives inputB.
    std::pair<int, int> input(size_t i) const override { return {m_b.inputType, i == 0 ? m_b.inputA : m_b.inputB}; }
    void getParams(KWResultCalculatorParams& params) const override
    {
        // Parameters of a foreign type are left as they are, since the pointer cast then gives
        // null.
        if (Params* p = dynamic_cast<Params*>(&params))
            p->offset = offset;
    }
    bool setParams(const KWResultCalculatorParams& params) override
    {
        const Params* p = dynamic_cast<const Params*>(&params);
        // A foreign type is refused and the current offset stays in force.
        if (!p)
            return false;
        offset = p->offset;
        return true;
    }
    // Builds the complete sum first and only then exchanges it in the model under resultKey.
    void compute(const KWIntCoord2D& resultKey, bool, KWDataFEMModel* model) override
    {
        const KWDataScalarResult* a = model->GetScalarResultById(KWIntCoord2D(m_b.inputA, -1));
        const KWDataScalarResult* b = model->GetScalarResultById(KWIntCoord2D(m_b.inputB, -1));
        // With an input missing, the model keeps what it had, including an older sum, and
        // computeCalls does not rise.
        if (!a || !b)
            return;
        KWDataScalarResult* sum = new KWDataScalarResult;
        sum->SetResultID(resultKey);
        // Stops at the shorter part list, so surplus parts of either input are dropped.
        for (int p = 0; p < a->GetNumParts() && p < b->GetNumParts(); ++p) {
            const KWDataPartScalarResult* pa = a->GetPart(p);
            const KWDataPartScalarResult* pb = b->GetPart(p);
            // Added even when one side has no values, so that part indices of the sum still match
            // those of the inputs.
            KWDataPartScalarResult* part = new KWDataPartScalarResult;
            if (pa && pb && pa->GetValues() && pb->GetValues()) {
                // The mapping comes from input A, not from outputMapping, which only determines
                // what the calculator declares.
                part->SetMapping(pa->GetMapping());
                KWRealArray* values = new KWRealArray;
                const int n = pa->GetValues()->GetNum();
                // Limited to the shorter array. Values 1 and 2 plus 10 and 20 with an offset of
                // 0.5 give 11.5 and 22.5.
                for (int i = 0; i < n && i < pb->GetValues()->GetNum(); ++i)
                    values->Add((*pa->GetValues())[i] + (*pb->GetValues())[i] + offset);
                part->SetValues(values);
            }
            sum->AddPart(part);
        }
        // Counts only runs that delivered a sum, since the early return lies above.
        ++computeCalls;
        // An earlier sum under the same key has to go first, so that computing again replaces it
        // instead of adding a second one.
        model->RemoveScalarResultById(resultKey);
        model->AddScalarResult(sum);
    }

    // The parameters the calculator takes; others are refused.
    struct Params : KWResultCalculatorParams {
        double offset = 0.0;
    };

    KWString lastInitString;
    double offset = 0.0;
    int computeCalls = 0;

private:
    Behaviour m_b;
};

class SumFactory : public KWResultCalculatorFactory {
public:
    explicit SumFactory(const SumCalculator::Behaviour& b = SumCalculator::Behaviour()) : m_b(b) {}
    wvk::ref<KWResultCalculator> create() override
    {
        ++created;
        // Each calculator gets its own copy of the behaviour and starts with offset 0, whatever
        // was set on earlier ones.
        return wvk::ref<KWResultCalculator>(new SumCalculator(m_b));
    }

    int created = 0;

private:
    SumCalculator::Behaviour m_b;
};

// Behaviour whose init fails. With a text the refusal carries a reason, with an empty one it is
// silent; the other answers keep their defaults, including the calculatorId "sum".
inline SumCalculator::Behaviour Refusing(const wchar_t* message)
{
    SumCalculator::Behaviour b;
    b.accept = false;
    b.refusal = message;
    return b;
}

} // namespace testreaders
