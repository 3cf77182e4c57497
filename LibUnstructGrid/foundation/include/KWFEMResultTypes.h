#pragma once

// Kernel codes for result kinds, result mappings and set item kinds. All are
// held as ints; any int may reach code that takes them.

enum KWFEMResultType : int {
    KW_RESTYPE_UNKNOWN = 0,
    KW_RESTYPE_SCALAR = 1,
    KW_RESTYPE_VECTOR = 2,
    KW_RESTYPE_DISPLACEMENT = 3,
    KW_RESTYPE_VISIBILITY = 4,
    KW_RESTYPE_TENSOR = 5,
    KW_RESTYPE_ELEMENT = 6
};

// How a result's values are indexed.
enum KWFEMResultMappingType : int {
    KWFEM_RESMAPPING_NODES = 1,
    KWFEM_RESMAPPING_ELEMENT = 2,
    KWFEM_RESMAPPING_ELEMENT_NODES = 3,
    KWFEM_RESMAPPING_ELEMENT_FACES = 4,
    KWFEM_RESMAPPING_UNKNOWN = 99
};

// Item kinds of a data set (codes 0 to 13); elements are the only kind the
// selection operations and the set block take.
enum KWItemType : int { KW_ITEMTYPE_ELEMENT = 4 };

// What the reference value of a state is.
enum KWFEMReferenceType : int {
    KW_FEM_REFERENCE_TIME = 0,
    KW_FEM_REFERENCE_FREQUENCY = 1,
    KW_FEM_REFERENCE_LOADCASE = 2,
    KW_FEM_REFERENCE_OTHER = 3
};
