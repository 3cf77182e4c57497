// The position result values block.

#include "KWOKWFxPositionResultValuesBlock.h"

#include "KWFxAccessLog.h"
#include "KWWvkConvert.h"
#include "wvk/Assert.h"

namespace {

// Pairs a vector type constant with its text in the XML vocabulary. Both lookups below scan the
// same table, so a new type takes a single row to work in both directions.
struct VectorTypeRow {
    int type;
    const wchar_t* text;
};

// The texts must stay in upper case, because KWFxVectorTypeFromText converts its argument to upper
// case before comparing.
const VectorTypeRow kVectorTypes[] = {
    {KWFX_VECTOR_NORMAL_ARROW, L"NORMAL_ARROW"},
    {KWFX_VECTOR_SYMMETRIC_ARROW, L"SYMMETRIC_ARROW"},
    {KWFX_VECTOR_SYMMETRIC_REVERSE_ARROW, L"SYMMETRIC_REVERSE_ARROW"},
};

// Appended to the block's base name so that its data files do not overwrite one another. ReadBlock
// finds a file through the element name in the XML, not through the suffix, which is why
// "-PositionIDs" can belong to the element ElementIndices.
const wchar_t* const kPositionIDsSuffix = L"-PositionIDs";
const wchar_t* const kPositionsSuffix = L"-Positions";
const wchar_t* const kScalarSuffix = L"-ScalarResult";
const wchar_t* const kVectorSuffix = L"-VectorResult";
const wchar_t* const kVectorTypesSuffix = L"-VectorTypes";

} // namespace

// Case does not matter: "Symmetric_Arrow" becomes "SYMMETRIC_ARROW" and matches the second row.
// Text that matches no row, empty text included, falls back to the normal arrow without an error.
int KWFxVectorTypeFromText(const KWString& text) {
    const KWString upper = text.ToUpper();
    for (const VectorTypeRow& row : kVectorTypes)
        if (upper == row.text) return row.type;
    return KWFX_VECTOR_NORMAL_ARROW;
}

// The reverse lookup is stricter than the one above: a type outside the table raises an assertion.
// The text it then returns matches no row, so reading it back would give the normal arrow.
KWString KWFxVectorTypeText(int type) {
    for (const VectorTypeRow& row : kVectorTypes)
        if (type == row.type) return KWString(row.text);
    WVK_FAIL_MSG("Unknown vector type");
    return KWString(L"UNKNOWN");
}

// Starts as a scalar block, with dimension 1. The map-to block ID of -1 means not set, and
// WriteBlock refuses the block until it is 0 or more.
KWFxPositionResultValuesBlock::KWFxPositionResultValuesBlock(KWFxDatabase* database, KWint id)
    : KWFxBlock(database, id), m_dimension(1), m_mapToBlockID(-1), m_globalPositions(true), m_globalResults(true),
      m_vectorColor(KW_COLOR_WHITE), m_scalingFactor(1.0f) {
    m_blockType = KWFX_BLOCK_POSITION_RESULT_VALUES;
}

KWFxPositionResultValuesBlock::~KWFxPositionResultValuesBlock() {}

// Frees the scalar and the vector arrays alike, whatever m_dimension says, since the dimension may
// have changed after they were filled.
void KWFxPositionResultValuesBlock::FreeArrays() {
    m_elementIndices.Free();
    m_positions.Free();
    m_scalarResults.Free();
    m_vectorResults.Free();
    m_vectorTypes.Free();
}

// Clearing m_dataRead lets the next ReadBlock load the files again. The dimension, colour, scaling
// factor and other attributes keep their values.
void KWFxPositionResultValuesBlock::FreeData() {
    FreeArrays();
    m_dataRead = false;
}

// Sizes the arrays that the indexed setters below write into, so it must run before them, and
// m_dimension must be set before it: 1 gives scalars, anything else gives vectors with their
// types. A count below 1 leaves the arrays as they are.
void KWFxPositionResultValuesBlock::AllocateValues(int count) {
    if (count < 1) return;
    if (m_dimension == 1) {
        m_scalarResults.Alloc(count, m_scalarResults.GetGrowBy(), true);
    } else {
        m_vectorResults.Alloc(count, m_vectorResults.GetGrowBy(), true);
        m_vectorTypes.Alloc(count, m_vectorTypes.GetGrowBy(), true);
    }
    m_elementIndices.Alloc(count, m_elementIndices.GetGrowBy(), true);
    m_positions.Alloc(count, m_positions.GetGrowBy(), true);
}

// The other setters call this too, so one element index is shared by the position, result and type
// at the same place. The last call for an index decides its value.
bool KWFxPositionResultValuesBlock::SetElementIndex(int index, int elementIndex) {
    if (index < 0 || index >= m_elementIndices.GetNum()) return false;
    m_elementIndices[index] = elementIndex;
    return true;
}

bool KWFxPositionResultValuesBlock::SetPosition(int index, const float position[3], int elementIndex) {
    // The element index is stored last in this chain, after the pointer and range tests, so a
    // refused position leaves the old element index in place. The same order holds in the setters
    // below.
    if (!position || index < 0 || index >= m_positions.GetNum() || !SetElementIndex(index, elementIndex)) return false;
    m_positions.Set(index, position[0], position[1], position[2]);
    return true;
}

// Works after AllocateValues with dimension 1; for a vector block that call does not size the
// scalar array. The element index comes before the value here, while the other setters take it
// last.
bool KWFxPositionResultValuesBlock::SetScalarResult(int index, int elementIndex, float value) {
    if (index < 0 || index >= m_scalarResults.GetNum() || !SetElementIndex(index, elementIndex)) return false;
    m_scalarResults[index] = value;
    return true;
}

// Needs the vector array, which AllocateValues sizes when the dimension is not 1. The arrow type
// for the same index is set separately through SetVectorType.
bool KWFxPositionResultValuesBlock::SetVectorResult(int index, const float vector[3], int elementIndex) {
    if (!vector || index < 0 || index >= m_vectorResults.GetNum() || !SetElementIndex(index, elementIndex))
        return false;
    m_vectorResults.Set(index, vector[0], vector[1], vector[2]);
    return true;
}

bool KWFxPositionResultValuesBlock::SetVectorType(int index, int vectorType, int elementIndex) {
    if (index < 0 || index >= m_vectorTypes.GetNum() || !SetElementIndex(index, elementIndex)) return false;
    m_vectorTypes[index] = vectorType;
    return true;
}

// Loads the attributes first, because the dimension decides which result files to look for.
// Element indices and positions come next, then either one scalar file or a vector file and its
// types file.
KWbool KWFxPositionResultValuesBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    m_dimension = root->getAttributeInt("Dimension", -1);
    m_mapToBlockID = root->getAttributeInt("MapToBlockID", -1);
    m_globalPositions = root->getAttributeBool("GlobalPositions", true);
    m_globalResults = root->getAttributeBool("GlobalResults", true);
    // The defaults for colour and scaling, white and 1, are the values the constructor sets, so a
    // description without these attributes gives the same block as a new one.
    m_vectorColor = KWFromWvkColor3f(root->getAttributeColor("VectorColor", wvk::Color3f(1.0f, 1.0f, 1.0f)));
    m_scalingFactor = root->getAttributeFloat("ScalingFactor", 1.0f);

    KWString fileName;
    int numItems = -1;
    if (!m_database->ReadNamedFileElement(root, KWString(L"ElementIndices"), &fileName, &numItems)) {
        KWFX_LOG_ERROR("No element indices specified for position result values");
        return false;
    }
    if (!m_database->ReadDataInt(fileName, &m_elementIndices, numItems)) {
        KWFX_LOG_ERROR("Error reading position data");
        return false;
    }
    // Reset before each lookup so that the item count of the previous file cannot carry over to
    // the next one.
    numItems = -1;
    if (!m_database->ReadNamedFileElement(root, KWString(L"Positions"), &fileName, &numItems)) {
        KWFX_LOG_ERROR("No positions specified for position result values");
        return false;
    }
    if (!m_database->ReadDataVector(fileName, &m_positions, numItems)) {
        KWFX_LOG_ERROR("Error reading position data");
        return false;
    }
    numItems = -1;
    if (m_dimension == 1) {
        if (!m_database->ReadNamedFileElement(root, KWString(L"ScalarResult"), &fileName, &numItems)) {
            KWFX_LOG_ERROR("No scalar values specified for position result values");
            return false;
        }
        if (!m_database->ReadDataFloat(fileName, &m_scalarResults, numItems)) {
            KWFX_LOG_ERROR("Error reading position data");
            return false;
        }
    } else {
        if (!m_database->ReadNamedFileElement(root, KWString(L"VectorResult"), &fileName, &numItems)) {
            KWFX_LOG_ERROR("No vector values specified for position result values");
            return false;
        }
        if (!m_database->ReadDataVector(fileName, &m_vectorResults, numItems)) {
            KWFX_LOG_ERROR("Error reading position data");
            return false;
        }
        numItems = -1;
        if (!m_database->ReadNamedFileElement(root, KWString(L"VectorTypes"), &fileName, &numItems)) {
            KWFX_LOG_ERROR("No vector types specified for position result values");
            return false;
        }
        if (!m_database->ReadDataInt(fileName, &m_vectorTypes, numItems)) {
            KWFX_LOG_ERROR("Error reading position data");
            return false;
        }
    }
    // Reached after every required file has loaded; on the earlier returns the flag stays false
    // and a later call reads again.
    m_dataRead = true;
    return true;
}

// Validates the block, then writes each data file and adds its element to the XML in the same
// step, and saves the XML last. A failure on the way returns before the description is written, so
// it never lists a file whose writing failed.
KWbool KWFxPositionResultValuesBlock::WriteBlock() {
    // Just scalars and three-component vectors have a storage form. The tests below rely on this:
    // past this point, not 1 means 3.
    if (m_dimension != 1 && m_dimension != 3) {
        KWFX_LOG_ERROR("Result has illegal dimension.");
        return false;
    }
    if (m_mapToBlockID < 0) {
        KWFX_LOG_ERROR("No map to block ID (element) specified.");
        return false;
    }
    if (!m_database) return false;
    // Checked before any data file is written, so a refused block leaves none.
    const int numResults = m_dimension == 1 ? m_scalarResults.GetNum() : m_vectorResults.GetNum();
    // There must be one element index per result: 10 indices with 9 scalars are refused. The count
    // comes from the array that matches the dimension, so leftovers in the other one do not
    // matter.
    if (m_elementIndices.GetNum() > 0 && m_elementIndices.GetNum() != numResults) {
        KWFX_LOG_ERROR("Num IDs differs from num. results");
        return false;
    }
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeInt("Dimension", m_dimension);
    root->setAttributeInt("MapToBlockID", m_mapToBlockID);
    root->setAttributeBool("GlobalPositions", m_globalPositions);
    root->setAttributeBool("GlobalResults", m_globalResults);
    root->setAttributeColor("VectorColor", KWToWvkColor3f(m_vectorColor));
    root->setAttributeFloatExact("ScalingFactor", m_scalingFactor);

    const KWString base = GetBaseName();
    const KWString positions = base + KWString(kPositionsSuffix);
    if (!m_database->WriteDataVector(positions, m_positions) ||
        !m_database->AddNamedFileElement(root, KWString(L"Positions"), positions, m_positions.GetNum()))
        return false;
    if (m_elementIndices.GetNum() > 0) {
        const KWString ids = base + KWString(kPositionIDsSuffix);
        if (!m_database->WriteDataInt(ids, m_elementIndices, 1) ||
            !m_database->AddNamedFileElement(root, KWString(L"ElementIndices"), ids, m_elementIndices.GetNum()))
            return false;
    }
    // A vector block takes two files, the vectors and their arrow types, and ReadBlock requires
    // both when the dimension is not 1.
    if (m_dimension == 3) {
        const KWString vectors = base + KWString(kVectorSuffix);
        if (!m_database->WriteDataVector(vectors, m_vectorResults) ||
            !m_database->AddNamedFileElement(root, KWString(L"VectorResult"), vectors, m_vectorResults.GetNum()))
            return false;
        const KWString types = base + KWString(kVectorTypesSuffix);
        if (!m_database->WriteDataInt(types, m_vectorTypes, 1) ||
            !m_database->AddNamedFileElement(root, KWString(L"VectorTypes"), types, m_vectorTypes.GetNum()))
            return false;
    } else {
        const KWString scalars = base + KWString(kScalarSuffix);
        if (!m_database->WriteDataFloat(scalars, m_scalarResults) ||
            !m_database->AddNamedFileElement(root, KWString(L"ScalarResult"), scalars, m_scalarResults.GetNum()))
            return false;
    }
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}
