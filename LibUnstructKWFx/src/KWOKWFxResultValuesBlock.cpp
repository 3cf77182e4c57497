/*
 * Holds the values of a result, with optional item IDs, and moves them between memory, the block's
 * XML and the data files that the XML names. m_dimension decides where values live: scalars and
 * six-component tensors share the float array, while three-component vectors have an array of
 * their own. IDs run parallel to the items, and a search index over them is built when needed.
 * Changes to the IDs have to drop that index. The block can be filled whole, or allocated first
 * and then filled value by value.
 */
#include "KWOKWFxResultValuesBlock.h"

#include "KWFxAccessLog.h"
#include "KWIntArray.h"
#include "KWIntValueIndex.h"
#include "KWValueTypes.h"
#include "KWVectorArray.h"

#include <climits>
#include <memory>

namespace {

const wchar_t* const kIDsSuffix = L"-IDs";

// Dimension 1 has one float per item and dimension 6 has six, both in m_floatValues.
bool IsFloatDimension(int dimension) {
    return dimension == 1 || dimension == 6;
}

} // namespace

KWFxResultValuesBlock::KWFxResultValuesBlock(KWFxDatabase* database, KWint id)
    : KWFxBlock(database, id), m_mapToBlockID(-1), m_dimension(1), m_itemIDs(nullptr), m_index(nullptr) {
    m_blockType = KWFX_BLOCK_RESULT_VALUES;
}

KWFxResultValuesBlock::~KWFxResultValuesBlock() {
    delete m_index;
    delete m_itemIDs;
}

// Must accompany a change of m_itemIDs, since the index was built from the old contents;
// GetItemIndex builds a new one on demand.
void KWFxResultValuesBlock::DropIndex() {
    delete m_index;
    m_index = nullptr;
}

KWIntArray* KWFxResultValuesBlock::EnsureIDs() {
    if (!m_itemIDs) m_itemIDs = new KWIntArray;
    DropIndex();
    return m_itemIDs;
}

// Counts items, not floats: 12 floats in dimension 6 are 2 items. Unsupported dimensions count 0.
int KWFxResultValuesBlock::GetNumItems() const {
    switch (m_dimension) {
    case 1:
        return m_floatValues.GetNum();
    case 3:
        return m_vectorValues.GetNum();
    case 6:
        return m_floatValues.GetNum() / 6;
    default:
        return 0;
    }
}

KWFloatArray* KWFxResultValuesBlock::GetScalarValues() {
    return IsFloatDimension(m_dimension) ? &m_floatValues : nullptr;
}

const KWFloatArray* KWFxResultValuesBlock::GetScalarValues() const {
    return IsFloatDimension(m_dimension) ? &m_floatValues : nullptr;
}

KWVectorFloatArray* KWFxResultValuesBlock::GetVectorValues() {
    return m_dimension == 3 ? &m_vectorValues : nullptr;
}

const KWVectorFloatArray* KWFxResultValuesBlock::GetVectorValues() const {
    return m_dimension == 3 ? &m_vectorValues : nullptr;
}

void KWFxResultValuesBlock::CopyVectorValues(KWVectorArray* out) const {
    if (!out) return;
    // Nothing to copy empties the target. This is handled first, so that the data pointer below is
    // followed just when there is a vector behind it.
    if (m_dimension != 3 || m_vectorValues.GetNum() == 0) {
        out->Free();
        return;
    }
    out->Alloc(m_vectorValues.GetNum(), out->GetGrowBy(), false);
    // Passes the vectors as a flat run of floats from the first x, which relies on x, y and z
    // lying next to each other without padding.
    out->SetDataFromFloats(&m_vectorValues.GetDataPtr()->x, m_vectorValues.GetNum(), 0);
}

// Not const, since the first search after a change of IDs builds the index. Without IDs the result
// is -1.
int KWFxResultValuesBlock::GetItemIndex(int itemID) {
    if (!m_itemIDs) return -1;
    if (!m_index) {
        m_index = new KWIntValueIndex(m_itemIDs);
        m_index->Rebuild();
    }
    return m_index->Find(itemID);
}

// count is the number of floats. In dimension 3, 10 floats give 3 vectors and 3 IDs, and the last
// float is dropped; in dimension 6, 12 floats give 2 IDs. Without ids the present IDs stay.
bool KWFxResultValuesBlock::SetValues(const float* values, int count, const int* ids) {
    if (count < 1 || !values) return false;
    // Every buffer the copies need is had before anything changes, grown
    // exactly as the copies would grow it, so that memory running out leaves
    // the values and their IDs as they were.
    std::unique_ptr<KWIntArray> madeIDs;
    KWIntArray* idTarget = m_itemIDs;
    // Vectors stand for an unsupported dimension as well: one ID per vector.
    const int idCount = count / (m_dimension >= 1 ? m_dimension : 3);
    if (ids) {
        if (!idTarget) {
            madeIDs.reset(new KWIntArray);
            idTarget = madeIDs.get();
        }
        if (idTarget->GetCapacity() < idCount) idTarget->Realloc(idCount, idTarget->GetGrowBy(), false);
    }
    if (IsFloatDimension(m_dimension)) {
        if (m_floatValues.GetCapacity() < count) m_floatValues.Realloc(count, m_floatValues.GetGrowBy(), false);
        m_floatValues.SetData(values, count, 0);
    } else {
        if (m_vectorValues.GetCapacity() < count / 3)
            m_vectorValues.Realloc(count / 3, m_vectorValues.GetGrowBy(), false);
        m_vectorValues.SetData(values, count / 3, 0);
    }
    if (ids) {
        // The new array becomes the member here, after the buffers are had; until then madeIDs
        // would have freed it on an exception.
        if (madeIDs) m_itemIDs = madeIDs.release();
        DropIndex();
        m_itemIDs->SetData(ids, idCount, 0);
    }
    return true;
}

// Takes the arrays whole: ids should have one entry per item, with six floats to an item in
// dimension 6, or WriteBlock refuses the block.
bool KWFxResultValuesBlock::SetScalarValues(const KWFloatArray& values, const KWIntArray* ids) {
    if (!IsFloatDimension(m_dimension)) return false;
    m_floatValues.SetData(values.GetDataPtr(), values.GetNum(), 0);
    if (ids) EnsureIDs()->SetData(ids->GetDataPtr(), ids->GetNum(), 0);
    return true;
}

bool KWFxResultValuesBlock::SetVectorValues(const KWVectorFloatArray& values, const KWIntArray* ids) {
    if (m_dimension != 3) return false;
    m_vectorValues.SetData(values.GetDataPtr(), values.GetNum(), 0);
    if (ids) EnsureIDs()->SetData(ids->GetDataPtr(), ids->GetNum(), 0);
    return true;
}

bool KWFxResultValuesBlock::SetVectorValues(const KWVectorArray& values, const KWIntArray* ids) {
    if (m_dimension != 3) return false;
    if (values.GetNum() > 0) m_vectorValues.SetDataFromVectorArray(values, -1, 0, 0);
    if (ids) EnsureIDs()->SetData(ids->GetDataPtr(), ids->GetNum(), 0);
    return true;
}

bool KWFxResultValuesBlock::AllocateValues(int count, bool withIDs, bool setCount) {
    if (count < 1) return false;
    if (m_dimension == 1) {
        m_floatValues.Alloc(count, m_floatValues.GetGrowBy(), setCount);
    } else if (m_dimension == 6) {
        // Keeps 6 * count within int. With 32 bits, 357913941 items still fit, and one more would
        // need 2147483652 floats against a limit of 2147483647.
        if (count > INT_MAX / 6) return false;
        m_floatValues.Alloc(6 * count, m_floatValues.GetGrowBy(), setCount);
    } else {
        m_vectorValues.Alloc(count, m_vectorValues.GetGrowBy(), setCount);
    }
    if (withIDs) {
        KWIntArray* ids = EnsureIDs();
        ids->Alloc(count, ids->GetGrowBy(), setCount);
    } else {
        // Old IDs would no longer belong to the values.
        delete m_itemIDs;
        m_itemIDs = nullptr;
        DropIndex();
    }
    return true;
}

// Appends into room that must already be there, for example from AllocateValues; a full array
// gives false instead of growing. A negative itemID means that no ID is given.
bool KWFxResultValuesBlock::AddScalarValue(float value, int itemID) {
    if (m_dimension != 1 || m_floatValues.GetNum() >= m_floatValues.GetCapacity()) return false;
    m_floatValues.Add(value);
    if (itemID < 0) return true;
    if (!m_itemIDs || m_itemIDs->GetNum() >= m_itemIDs->GetCapacity()) return false;
    m_itemIDs->Add(itemID);
    DropIndex();
    return true;
}

bool KWFxResultValuesBlock::AddVectorValue(float x, float y, float z, int itemID) {
    if (m_dimension != 3 || m_vectorValues.GetNum() >= m_vectorValues.GetCapacity()) return false;
    m_vectorValues.Add(KWVectorFloat(x, y, z));
    if (itemID < 0) return true;
    if (!m_itemIDs || m_itemIDs->GetNum() >= m_itemIDs->GetCapacity()) return false;
    m_itemIDs->Add(itemID);
    DropIndex();
    return true;
}

bool KWFxResultValuesBlock::SetScalarValue(int index, int itemID, float value) {
    if (!IsFloatDimension(m_dimension) || index < 0 || index >= m_floatValues.GetNum()) return false;
    m_floatValues[index] = value;
    if (itemID < 0) return true;
    // index counts floats while IDs count items. In dimension 6, index 13 belongs to item 13 / 6 =
    // 2, so the ID goes to position 2.
    const int position = index / m_dimension;
    if (!m_itemIDs || position >= m_itemIDs->GetNum()) return false;
    (*m_itemIDs)[position] = itemID;
    DropIndex();
    return true;
}

bool KWFxResultValuesBlock::SetVectorValue(int index, float x, float y, float z, int itemID) {
    if (m_dimension != 3 || index < 0 || index >= m_vectorValues.GetNum()) return false;
    m_vectorValues.Set(index, x, y, z);
    if (itemID < 0) return true;
    if (!m_itemIDs || index >= m_itemIDs->GetNum()) return false;
    (*m_itemIDs)[index] = itemID;
    DropIndex();
    return true;
}

// Works in place on the float array, component by component for tensors; vectors are left alone.
// The block keeps no copy of the replaced values.
bool KWFxResultValuesBlock::NormalizeValues(const KWFloatRange& range) {
    float* values = m_floatValues.GetDataPtr();
    const int n = m_floatValues.GetNum();
    for (int i = 0; i < n; ++i) values[i] = range.GetRelativePosition(values[i]);
    return true;
}

void KWFxResultValuesBlock::FreeData() {
    m_floatValues.Free();
    m_vectorValues.Free();
    delete m_itemIDs;
    m_itemIDs = nullptr;
    DropIndex();
    m_dataRead = false;
}

// m_dataRead is set on the successful ways out alone. After a failure the next call starts afresh,
// and what was half read is freed before new data comes in.
KWbool KWFxResultValuesBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) {
        KWFX_LOG_ERROR("Invalid XML");
        return false;
    }
    m_mapToBlockID = root->getAttributeInt("MapToBlockID", -1);
    m_dimension = root->getAttributeInt("NumDimensions", 1);
    const bool withIDs = root->getAttributeBool("WithID", false);

    KWString fileName;
    KWString idsName;
    int numItems = -1;
    if (!m_database->ReadFileElement(root, &fileName, &numItems, &idsName)) {
        KWFX_LOG_ERROR(wvk::String("Cannot get info from Xml (Result values block ID %1)").arg(m_id, 0, L' '));
        return false;
    }
    // The block holds what its files hold, nothing from before.
    m_floatValues.Free();
    m_vectorValues.Free();
    delete m_itemIDs;
    m_itemIDs = nullptr;
    DropIndex();
    // Comes before the dimension is checked, so an empty block is accepted whatever its dimension.
    if (numItems < 1) {
        m_dataRead = true;
        return true;
    }
    bool read = false;
    switch (m_dimension) {
    case 1:
        read = m_database->ReadDataFloat(fileName, &m_floatValues, numItems);
        break;
    case 3:
        read = m_database->ReadDataVector(fileName, &m_vectorValues, numItems);
        break;
    case 6:
        read = m_database->ReadDataTensor(fileName, &m_floatValues, numItems);
        break;
    default:
        KWFX_LOG_ERROR("Illegal number of dimensions for result values");
        return false;
    }
    if (!read) {
        KWFX_LOG_ERROR("Error reading result values");
        return false;
    }
    // WithID and a file name for the IDs are both needed; otherwise the block is complete without
    // IDs.
    if (!withIDs || idsName.IsBlank()) {
        m_dataRead = true;
        return true;
    }
    m_itemIDs = new KWIntArray;
    if (!m_database->ReadDataInt(idsName, m_itemIDs, numItems)) {
        KWFX_LOG_ERROR("Error reading result IDs");
        return false;
    }
    m_index = new KWIntValueIndex(m_itemIDs);
    m_index->Rebuild();
    m_dataRead = true;
    return true;
}

// Data files are written before the XML, so the document comes last, after the values it names. A
// failure on the way returns before the XML is written.
KWbool KWFxResultValuesBlock::WriteBlock() {
    if (!m_database) return false;
    const int count = GetNumItems();
    // IDs out of step with the values would be written, but never read back.
    if (m_itemIDs && (IsFloatDimension(m_dimension) || m_dimension == 3) && m_itemIDs->GetNum() != count) {
        KWFX_LOG_ERROR(
            wvk::String("Number of result IDs (%1) does not match number of result values (%2) (block ID %3)")
                .arg(m_itemIDs->GetNum(), 0, L' ')
                .arg(count, 0, L' ')
                .arg(m_id, 0, L' '));
        return false;
    }
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeInt("MapToBlockID", m_mapToBlockID);
    root->setAttributeInt("NumDimensions", m_dimension);
    root->setAttributeBool("WithID", m_itemIDs != nullptr);
    const KWString base = GetBaseName();
    bool written = true;
    switch (m_dimension) {
    case 1:
        written = m_database->WriteDataFloat(base, m_floatValues);
        break;
    case 3:
        written = m_database->WriteDataVector(base, m_vectorValues);
        break;
    case 6:
        written = m_database->WriteDataTensor(base, m_floatValues);
        break;
    // No values to write: GetNumItems gave 0 for such a dimension, and the document still gets its
    // file element with that count.
    default:
        break;
    }
    if (!written) return false;
    KWString idsBase(L"");
    if (m_itemIDs) {
        idsBase = base + KWString(kIDsSuffix);
        if (!m_database->WriteDataInt(idsBase, *m_itemIDs, 1)) return false;
    }
    m_database->AddFileElement(root, base, count, idsBase);
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}
