#pragma once

// The result values block: the values of one result in one state, one scalar
// (dimension 1), vector (3) or symmetric tensor (6 floats) per item of the
// map-to block, optionally with the ID of each item. Without IDs the values
// follow the items of the map-to block in their order.

#include "KWFloatArray.h"
#include "KWOKWFxBlocks.h"
#include "KWVectorFloatArray.h"

class KWFloatRange;
class KWIntArray;
class KWIntValueIndex;
class KWVectorArray;

class KWFxResultValuesBlock : public KWFxBlock {
public:
    KWFxResultValuesBlock(KWFxDatabase* database, KWint id);
    ~KWFxResultValuesBlock() override;

    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // Drops values, IDs and lookup; the next ReadBlock reads the files again.
    void FreeData() override;

    int GetMapToBlockID() const { return m_mapToBlockID; }
    void SetMapToBlockID(int id) { m_mapToBlockID = id; }
    // 1 scalar, 3 vector, 6 tensor; any other value is kept but holds no
    // items and is refused by ReadBlock and WriteBlock.
    int GetDimension() const { return m_dimension; }
    void SetDimension(int dimension) { m_dimension = dimension; }
    int GetNumItems() const;

    // The floats for dimension 1 or 6 (six per tensor), else null.
    KWFloatArray* GetScalarValues();
    const KWFloatArray* GetScalarValues() const;
    // The vectors for dimension 3, else null.
    KWVectorFloatArray* GetVectorValues();
    const KWVectorFloatArray* GetVectorValues() const;
    // The vectors as doubles; without vectors the output is freed.
    void CopyVectorValues(KWVectorArray* out) const;
    KWIntArray* GetIDs() const { return m_itemIDs; }
    bool HasIDs() const { return m_itemIDs != nullptr; }
    // The position of the item ID in the ID array, -1 when absent or when
    // the block has no IDs.
    int GetItemIndex(int itemID);

    // count floats in a row (count / 3 vectors unless the dimension is 1 or
    // 6), written from position 0; with ids, one ID per item.
    bool SetValues(const float* values, int count, const int* ids);
    bool SetScalarValues(const KWFloatArray& values, const KWIntArray* ids);
    bool SetVectorValues(const KWVectorFloatArray& values, const KWIntArray* ids);
    bool SetVectorValues(const KWVectorArray& values, const KWIntArray* ids);
    // Room for count items (and IDs, else no ID array); with setCount the
    // room counts as filled with undefined contents. False for count < 1.
    bool AllocateValues(int count, bool withIDs, bool setCount);
    // Append into the room of AllocateValues, never growing: false when it
    // is used up. A value whose ID (>= 0) finds no room stays appended.
    bool AddScalarValue(float value, int itemID);
    bool AddVectorValue(float x, float y, float z, int itemID);
    // Overwrite one held value (and, for an ID >= 0, the item's ID).
    bool SetScalarValue(int index, int itemID, float value);
    bool SetVectorValue(int index, float x, float y, float z, int itemID);
    // Every float becomes its relative position in the range; vectors stay.
    bool NormalizeValues(const KWFloatRange& range);

private:
    // After every change of the IDs.
    void DropIndex();
    // The ID array, made when missing.
    KWIntArray* EnsureIDs();

    int m_mapToBlockID;
    int m_dimension;
    KWFloatArray m_floatValues;
    KWVectorFloatArray m_vectorValues;
    KWIntArray* m_itemIDs;
    KWIntValueIndex* m_index;
};
