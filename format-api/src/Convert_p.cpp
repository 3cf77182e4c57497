/*
 * Translates between the public enumerations of the format library and the kernel's own numbering,
 * one pair of functions per enumeration, and between the two string classes. In the function names
 * "BinaryId" stands for the public enumerator, so a FromBinaryId function goes down to the kernel
 * and a binaryIdFrom function comes back up. Most pairs are switches; the simulation and solution
 * types pass their number through after a range check. A value that no branch accepts is logged
 * with its number and answered with a fallback, so callers get a usable enumerator and no error
 * flag. The functions keep no state and can be called in any order.
 */
#include "Convert_p.h"

#include "KWFxLog_p.h"
#include "Memory_p.h"

#include <string>

namespace qen {
namespace kwfx {

// The row's message with the value received in place of "%1". The
// conversion still answers when the message cannot be made.
#define QEN_KWFX_LOG_UNKNOWN(text, value)                                                                              \
    guardMemory([&] { QEN_KWFX_LOG_ERROR(::wvk::String(text).arg(static_cast<int>(value), 0, L' ')); })

// The switch has no default label, so compilers that check enum switches can point out an
// enumerator added without a case. Until it gets one, such a value runs past the switch to the log
// and the fallback.
KWFxBlockType Convert::apiKWFxBlockTypeFromBinaryId(Block::BlockType type) {
    switch (type) {
    case Block::NODES:
        return KWFX_BLOCK_NODES;
    case Block::ELEMENTS:
        return KWFX_BLOCK_ELEMENTS;
    case Block::GEOMETRY:
        return KWFX_BLOCK_GEOMETRY;
    case Block::GEOMETRYINFO:
        return KWFX_BLOCK_GEOMETRY_INFO;
    case Block::RESULT:
        return KWFX_BLOCK_RESULTS;
    case Block::RESULTVALUES:
        return KWFX_BLOCK_RESULT_VALUES;
    case Block::TRANSFORMATIONRESULT:
        return KWFX_BLOCK_TRANSFORMATION_RESULTS;
    case Block::TRANSFORMATIONRESULTVALUES:
        return KWFX_BLOCK_TRANSFORMATION_RESULT_VALUES;
    case Block::STATEINFO:
        return KWFX_BLOCK_STATE_INFO;
    case Block::SET:
        return KWFX_BLOCK_SET;
    // ILLEGAL is an accepted input and passes without a log entry. Database::blockCount, for
    // instance, then asks the kernel for the count of KWFX_BLOCK_TYPE_NONE.
    case Block::ILLEGAL:
        return KWFX_BLOCK_TYPE_NONE;
    }
    // Were 99 no enumerator, the log would read "Invalid type id 99 given (Block::BlockType)." and
    // the caller would get the same answer as for ILLEGAL. The log entry is what tells the two
    // apart.
    QEN_KWFX_LOG_UNKNOWN("Invalid type id %1 given (Block::BlockType).", type);
    return KWFX_BLOCK_TYPE_NONE;
}

Block::BlockType Convert::apiBinaryIdFromKWFxBlockType(KWFxBlockType type) {
    // Switching on the int makes this a plain integer comparison, which the compiler does not
    // check for missing enumerators. A kernel block type added later has to be given its case by
    // hand, or it ends in the default branch.
    switch (static_cast<int>(type)) {
    case KWFX_BLOCK_NODES:
        return Block::NODES;
    case KWFX_BLOCK_ELEMENTS:
        return Block::ELEMENTS;
    case KWFX_BLOCK_GEOMETRY:
        return Block::GEOMETRY;
    case KWFX_BLOCK_GEOMETRY_INFO:
        return Block::GEOMETRYINFO;
    case KWFX_BLOCK_RESULTS:
        return Block::RESULT;
    case KWFX_BLOCK_RESULT_VALUES:
        return Block::RESULTVALUES;
    case KWFX_BLOCK_TRANSFORMATION_RESULTS:
        return Block::TRANSFORMATIONRESULT;
    case KWFX_BLOCK_TRANSFORMATION_RESULT_VALUES:
        return Block::TRANSFORMATIONRESULTVALUES;
    case KWFX_BLOCK_STATE_INFO:
        return Block::STATEINFO;
    case KWFX_BLOCK_SET:
        return Block::SET;
    // The unset type: the pair of ILLEGAL going down, neither logged nor
    // asserted, so a block whose type was never set can be reported.
    case KWFX_BLOCK_TYPE_NONE:
        return Block::ILLEGAL;
    default:
        break;
    }
    QEN_KWFX_LOG_UNKNOWN("Invalid type enum %1 given (KWFxBlockType)", type);
    // Logged first, because this message does not carry the number and sends the reader to the log
    // for it. The return below matters only where the failed check lets execution go on; it then
    // answers NODES, a real block type, and not ILLEGAL.
    WVK_FAIL_MSG("Invalid enum value given(KWFxBlockType). Check log for more info.");
    return Block::NODES;
}

// One to one for the element types that have a public enumerator. The number at the end of a name
// has to agree on both sides: QUADS_8 must give KWFEM_QUAD_8 and not KWFEM_QUAD_9.
KWFEMElementType Convert::elementTypeFromBinaryId(ElementBlock::ElementType type) {
    switch (type) {
    case ElementBlock::POINTS:
        return KWFEM_POINT;
    case ElementBlock::BEAMS:
        return KWFEM_BEAM;
    case ElementBlock::BEAMS_3:
        return KWFEM_BEAM_3;
    case ElementBlock::TRIANGLES:
        return KWFEM_TRIANGLE;
    case ElementBlock::TRIANGLES_6:
        return KWFEM_TRIANGLE_6;
    case ElementBlock::QUADS:
        return KWFEM_QUAD;
    case ElementBlock::QUADS_8:
        return KWFEM_QUAD_8;
    case ElementBlock::QUADS_9:
        return KWFEM_QUAD_9;
    case ElementBlock::PYRAMIDS:
        return KWFEM_PYRAMID;
    case ElementBlock::PYRAMIDS_13:
        return KWFEM_PYRAMID_13;
    case ElementBlock::TETRAHEDRONS:
        return KWFEM_TETRAHEDRON;
    case ElementBlock::TETRAHEDRONS_10:
        return KWFEM_TETRAHEDRON_10;
    case ElementBlock::HEXAHEDRONS:
        return KWFEM_HEXAHEDRON;
    case ElementBlock::HEXAHEDRONS_20:
        return KWFEM_HEXAHEDRON_20;
    case ElementBlock::PENTAHEDRONS:
        return KWFEM_PENTAHEDRON;
    case ElementBlock::PENTAHEDRONS_15:
        return KWFEM_PENTAHEDRON_15;
    case ElementBlock::POLYHEDRONS:
        return KWFEM_POLYHEDRON;
    case ElementBlock::UNKNOWN_ELEMENT:
        return KWFEM_UNKNOWN;
    }
    // The answer equals that for UNKNOWN_ELEMENT, which is returned above without logging.
    QEN_KWFX_LOG_UNKNOWN("Invalid type id %1 given (ElementBlock::ElementType)", type);
    return KWFEM_UNKNOWN;
}

// Several kernel types share one public type, so going up and down again does not always restore
// the value: KWFEM_BRICK gives HEXAHEDRONS, which elementTypeFromBinaryId turns into
// KWFEM_HEXAHEDRON. In the same way KWFEM_SHELL comes back as KWFEM_QUAD, and KWFEM_NULL as
// KWFEM_UNKNOWN.
ElementBlock::ElementType Convert::binaryIdFromElementType(KWFEMElementType type) {
    switch (type) {
    case KWFEM_POINT:
        return ElementBlock::POINTS;
    case KWFEM_BEAM:
        return ElementBlock::BEAMS;
    case KWFEM_BEAM_3:
        return ElementBlock::BEAMS_3;
    case KWFEM_TRIANGLE:
        return ElementBlock::TRIANGLES;
    case KWFEM_TRIANGLE_6:
        return ElementBlock::TRIANGLES_6;
    case KWFEM_QUAD:
        return ElementBlock::QUADS;
    case KWFEM_QUAD_8:
        return ElementBlock::QUADS_8;
    case KWFEM_QUAD_9:
        return ElementBlock::QUADS_9;
    case KWFEM_PYRAMID:
        return ElementBlock::PYRAMIDS;
    case KWFEM_PYRAMID_13:
        return ElementBlock::PYRAMIDS_13;
    case KWFEM_TETRAHEDRON:
        return ElementBlock::TETRAHEDRONS;
    case KWFEM_TETRAHEDRON_10:
        return ElementBlock::TETRAHEDRONS_10;
    case KWFEM_HEXAHEDRON:
        return ElementBlock::HEXAHEDRONS;
    case KWFEM_HEXAHEDRON_20:
        return ElementBlock::HEXAHEDRONS_20;
    case KWFEM_PENTAHEDRON:
        return ElementBlock::PENTAHEDRONS;
    case KWFEM_PENTAHEDRON_15:
        return ElementBlock::PENTAHEDRONS_15;
    case KWFEM_POLYHEDRON:
        return ElementBlock::POLYHEDRONS;
    case KWFEM_UNKNOWN:
        return ElementBlock::UNKNOWN_ELEMENT;
    // Kernel kinds without a public type of their own.
    case KWFEM_BRICK:
        return ElementBlock::HEXAHEDRONS;
    case KWFEM_THICK_SHELL:
    case KWFEM_SHELL:
    case KWFEM_RIGID_SHELL:
        return ElementBlock::QUADS;
    case KWFEM_NULL:
        return ElementBlock::UNKNOWN_ELEMENT;
    default:
        break;
    }
    // Reached through the default label, so just for kernel values not listed above. KWFEM_UNKNOWN
    // and KWFEM_NULL give the same result but neither log nor fail the check.
    QEN_KWFX_LOG_UNKNOWN("Invalid type enum %1 given (KWFEMElementType)", type);
    WVK_FAIL_MSG("Invalid enum value given(KWFEMElementType). Check log for more info.");
    return ElementBlock::UNKNOWN_ELEMENT;
}

KWFEMResultType Convert::apiResultTypeFromBinaryId(ResultBlock::ResultType type) {
    switch (type) {
    // The unknown type is passed down as such, without a log entry. A number outside the
    // enumeration is treated differently: it is logged and becomes KW_RESTYPE_SCALAR.
    case ResultBlock::UNKNOWN_TYPE:
        return KW_RESTYPE_UNKNOWN;
    case ResultBlock::SCALAR:
        return KW_RESTYPE_SCALAR;
    case ResultBlock::VECTOR:
        return KW_RESTYPE_VECTOR;
    case ResultBlock::DISPLACEMENT:
        return KW_RESTYPE_DISPLACEMENT;
    case ResultBlock::TENSOR:
        return KW_RESTYPE_TENSOR;
    }
    QEN_KWFX_LOG_UNKNOWN("Invalid type id %1 given (ResultBlock::ResultType).", type);
    return KW_RESTYPE_SCALAR;
}

// KW_RESTYPE_UNKNOWN has no case of its own, so it takes the default branch, is logged and gives
// SCALAR. A public UNKNOWN_TYPE sent down and up again therefore comes back as SCALAR.
ResultBlock::ResultType Convert::apiBinaryIdFromResultType(KWFEMResultType type) {
    switch (type) {
    case KW_RESTYPE_SCALAR:
        return ResultBlock::SCALAR;
    case KW_RESTYPE_VECTOR:
        return ResultBlock::VECTOR;
    case KW_RESTYPE_DISPLACEMENT:
        return ResultBlock::DISPLACEMENT;
    case KW_RESTYPE_TENSOR:
        return ResultBlock::TENSOR;
    default:
        break;
    }
    QEN_KWFX_LOG_UNKNOWN("Invalid type enum %1 given (KWFEMResultType).", type);
    return ResultBlock::SCALAR;
}

KWFEMResultMappingType Convert::apiResultMappingTypeFromBinaryId(ResultBlock::ResultMapping mapping) {
    switch (mapping) {
    case ResultBlock::UNKNOWN_MAPPING:
        return KWFEM_RESMAPPING_UNKNOWN;
    case ResultBlock::NODE_MAPPING:
        return KWFEM_RESMAPPING_NODES;
    case ResultBlock::ELEMENT_MAPPING:
        return KWFEM_RESMAPPING_ELEMENT;
    case ResultBlock::ELEMENT_NODE_MAPPING:
        return KWFEM_RESMAPPING_ELEMENT_NODES;
    case ResultBlock::ELEMENT_FACE_MAPPING:
        return KWFEM_RESMAPPING_ELEMENT_FACES;
    }
    // Here the fallback is the unknown mapping, whereas the result type above falls back to a
    // concrete type.
    QEN_KWFX_LOG_UNKNOWN("Invalid type id %1 given (KWFEMResultMappingType).", mapping);
    return KWFEM_RESMAPPING_UNKNOWN;
}

// KWFEM_RESMAPPING_UNKNOWN is left to the default branch: it is logged and answered with
// NODE_MAPPING, so UNKNOWN_MAPPING does not survive the way down and back.
ResultBlock::ResultMapping Convert::apiBinaryIdFromResultMappingType(KWFEMResultMappingType mapping) {
    switch (mapping) {
    case KWFEM_RESMAPPING_NODES:
        return ResultBlock::NODE_MAPPING;
    case KWFEM_RESMAPPING_ELEMENT:
        return ResultBlock::ELEMENT_MAPPING;
    case KWFEM_RESMAPPING_ELEMENT_NODES:
        return ResultBlock::ELEMENT_NODE_MAPPING;
    case KWFEM_RESMAPPING_ELEMENT_FACES:
        return ResultBlock::ELEMENT_FACE_MAPPING;
    default:
        break;
    }
    QEN_KWFX_LOG_UNKNOWN("Invalid type enum %1 given (KWFEMResultMappingType).", mapping);
    return ResultBlock::NODE_MAPPING;
}

// The three strain types match one to one in both directions. NONE is also the fallback, so a NONE
// without a log entry was really given.
KWFEMStrainType Convert::strainTypeFromBinaryId(ResultBlock::StrainType type) {
    switch (type) {
    case ResultBlock::STRAINTYPE_NONE:
        return KW_STRAINTYPE_NONE;
    case ResultBlock::STRAINTYPE_ENGINEERING:
        return KW_STRAINTYPE_ENGINEERING;
    case ResultBlock::STRAINTYPE_STANDARD:
        return KW_STRAINTYPE_STANDARD;
    }
    QEN_KWFX_LOG_UNKNOWN("Invalid type id %1 given (ResultBlock::StrainType).", type);
    return KW_STRAINTYPE_NONE;
}

ResultBlock::StrainType Convert::binaryIdFromStrainType(KWFEMStrainType type) {
    switch (type) {
    case KW_STRAINTYPE_NONE:
        return ResultBlock::STRAINTYPE_NONE;
    case KW_STRAINTYPE_ENGINEERING:
        return ResultBlock::STRAINTYPE_ENGINEERING;
    case KW_STRAINTYPE_STANDARD:
        return ResultBlock::STRAINTYPE_STANDARD;
    default:
        break;
    }
    QEN_KWFX_LOG_UNKNOWN("Invalid type enum %1 given (KWFEMStrainType).", type);
    return ResultBlock::STRAINTYPE_NONE;
}

// OTHER is both a proper reference type and the fallback of this pair; the log entry alone shows
// that a value was replaced.
KWFEMReferenceType Convert::referenceValueTypeFromBinaryId(StateInfoBlock::ReferenceValueType type) {
    switch (type) {
    case StateInfoBlock::TIME:
        return KW_REFTYPE_TIME;
    case StateInfoBlock::FREQUENCY:
        return KW_REFTYPE_FREQUENCY;
    case StateInfoBlock::LOADCASE:
        return KW_REFTYPE_LOADCASE;
    case StateInfoBlock::OTHER:
        return KW_REFTYPE_OTHER;
    }
    QEN_KWFX_LOG_UNKNOWN("Invalid type id %1 given (StateInfoBlock::ReferenceValueType).", type);
    return KW_REFTYPE_OTHER;
}

StateInfoBlock::ReferenceValueType Convert::binaryIdFromReferenceValueType(KWFEMReferenceType type) {
    switch (type) {
    case KW_REFTYPE_TIME:
        return StateInfoBlock::TIME;
    case KW_REFTYPE_FREQUENCY:
        return StateInfoBlock::FREQUENCY;
    case KW_REFTYPE_LOADCASE:
        return StateInfoBlock::LOADCASE;
    case KW_REFTYPE_OTHER:
        return StateInfoBlock::OTHER;
    default:
        break;
    }
    QEN_KWFX_LOG_UNKNOWN("Invalid type enum %1 given (KWFEMReferenceType).", type);
    return StateInfoBlock::OTHER;
}

KWItemType Convert::setItemTypeFromBinaryId(SetBlock::ItemType type) {
    switch (type) {
    case SetBlock::ELEMENT:
        return KW_ITEMTYPE_ELEMENT;
    case SetBlock::UNKNOWN_ITEM_TYPE:
        // There is no kernel enumerator used for the unknown kind, so the bare number 0 stands in,
        // here silently and below after logging.
        return static_cast<KWItemType>(0);
    }
    QEN_KWFX_LOG_UNKNOWN("Invalid type id %1 given (SetBlock::ItemType).", type);
    return static_cast<KWItemType>(0);
}

SetBlock::ItemType Convert::binaryIdFromSetItemType(KWItemType type) {
    // The kernel's item kinds are 0 to 13; only elements have a public type.
    const unsigned int code = static_cast<unsigned int>(type);
    // Tested ahead of the range check, which would otherwise take the element kind for one without
    // a public type.
    if (code == KW_ITEMTYPE_ELEMENT) return SetBlock::ELEMENT;
    // The conversion to unsigned lets one comparison cover both ends: 13 is accepted silently, 14
    // is logged, and -1 turns into a very large number and is logged too.
    if (code <= 13) return SetBlock::UNKNOWN_ITEM_TYPE;
    QEN_KWFX_LOG_UNKNOWN("Invalid type enum %1 given (KWItemType).", type);
    return SetBlock::UNKNOWN_ITEM_TYPE;
}

KWFEMSimulationType Convert::simulationTypeFromBinaryId(Database::SimulationType type) {
    // The number is carried over unchanged, which is right only while both enumerations give the
    // same numbers to the same types from STRUCTURAL to OTHER, with OTHER last. A new type has to
    // be added on both sides at the same place.
    if (type >= Database::SIMULATION_TYPE_STRUCTURAL && type <= Database::SIMULATION_TYPE_OTHER)
        return static_cast<KWFEMSimulationType>(static_cast<int>(type));
    QEN_KWFX_LOG_UNKNOWN("Invalid type id %1 given (SimulationInfoBlock::SimulationType).", type);
    return KW_FEM_SIMULATION_OTHER;
}

// Applies the same range rule in the kernel's terms; one past KW_FEM_SIMULATION_OTHER is already
// logged and becomes OTHER.
Database::SimulationType Convert::binaryIdFromSimulationType(KWFEMSimulationType type) {
    if (type >= KW_FEM_SIMULATION_STRUCTURAL && type <= KW_FEM_SIMULATION_OTHER)
        return static_cast<Database::SimulationType>(static_cast<int>(type));
    QEN_KWFX_LOG_UNKNOWN("Invalid type enum %1 given (KWFEMSimulationType).", type);
    return Database::SIMULATION_TYPE_OTHER;
}

// Relies on equal numbering from STATIC to OTHER, like the simulation types.
// DatabasePrivate::createForWriting does not refuse a database over a value outside that range; it
// is created with the solution type OTHER.
KWFEMSolutionType Convert::solutionTypeFromBinaryId(Database::SolutionType type) {
    if (type >= Database::SOLUTION_TYPE_STATIC && type <= Database::SOLUTION_TYPE_OTHER)
        return static_cast<KWFEMSolutionType>(static_cast<int>(type));
    QEN_KWFX_LOG_UNKNOWN("Invalid type id %1 given (SimulationInfoBlock::SolutionType).", type);
    return KW_FEM_SOLUTION_OTHER;
}

Database::SolutionType Convert::binaryIdFromSolutionType(KWFEMSolutionType type) {
    if (type >= KW_FEM_SOLUTION_STATIC && type <= KW_FEM_SOLUTION_OTHER)
        return static_cast<Database::SolutionType>(static_cast<int>(type));
    QEN_KWFX_LOG_UNKNOWN("Invalid type id %1 given (KWFEMSolutionType).", type);
    return Database::SOLUTION_TYPE_OTHER;
}

KWString Convert::toKWString(const Str& str) {
    // Held in a local so that the buffer behind c_str() lives until the kernel string has been
    // built from it.
    const std::wstring text = str.toStdWString();
    // For empty text c_str() points at a terminator and is not null, which is what keeps the
    // result from being a null string. No length is passed, so text after an embedded null
    // character is not carried over.
    return KWString(text.c_str());
}

Str Convert::fromKWString(const KWString& str) {
    // No null check is made here: the empty result for a null kernel string rests on what
    // GetWideChars returns and how Str takes it.
    return Str(str.GetWideChars());
}

} // namespace kwfx
} // namespace qen
