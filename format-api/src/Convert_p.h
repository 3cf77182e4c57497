#pragma once

// Maps the public enumerations to the kernel numbering and back, and the
// public string to the kernel string. Internal to the format library.

#include "KWElementType.h"
#include "KWFEMResultTypes.h"
#include "KWFEMTypeNames.h"
#include "KWOKWFxDatabase.h"
#include "KWString.h"
#include "qen/Str.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/SetBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

namespace qen {
namespace kwfx {

// An unknown value is logged to "qen.comp.kwfx" and gives the converter's
// fallback; the block type and element type converters from the kernel also
// report a failed check.
class Convert {
public:
    Convert() = delete;

    static KWFxBlockType apiKWFxBlockTypeFromBinaryId(Block::BlockType type);
    static Block::BlockType apiBinaryIdFromKWFxBlockType(KWFxBlockType type);
    static KWFEMElementType elementTypeFromBinaryId(ElementBlock::ElementType type);
    static ElementBlock::ElementType binaryIdFromElementType(KWFEMElementType type);
    static KWFEMResultType apiResultTypeFromBinaryId(ResultBlock::ResultType type);
    static ResultBlock::ResultType apiBinaryIdFromResultType(KWFEMResultType type);
    static KWFEMResultMappingType apiResultMappingTypeFromBinaryId(ResultBlock::ResultMapping mapping);
    static ResultBlock::ResultMapping apiBinaryIdFromResultMappingType(KWFEMResultMappingType mapping);
    static KWFEMStrainType strainTypeFromBinaryId(ResultBlock::StrainType type);
    static ResultBlock::StrainType binaryIdFromStrainType(KWFEMStrainType type);
    static KWFEMReferenceType referenceValueTypeFromBinaryId(StateInfoBlock::ReferenceValueType type);
    static StateInfoBlock::ReferenceValueType binaryIdFromReferenceValueType(KWFEMReferenceType type);
    static KWItemType setItemTypeFromBinaryId(SetBlock::ItemType type);
    static SetBlock::ItemType binaryIdFromSetItemType(KWItemType type);
    static KWFEMSimulationType simulationTypeFromBinaryId(Database::SimulationType type);
    static Database::SimulationType binaryIdFromSimulationType(KWFEMSimulationType type);
    static KWFEMSolutionType solutionTypeFromBinaryId(Database::SolutionType type);
    static Database::SolutionType binaryIdFromSolutionType(KWFEMSolutionType type);

    // An empty string gives an empty (not a null) kernel string.
    static KWString toKWString(const Str& str);
    // A null kernel string gives an empty string.
    static Str fromKWString(const KWString& str);
};

} // namespace kwfx
} // namespace qen
