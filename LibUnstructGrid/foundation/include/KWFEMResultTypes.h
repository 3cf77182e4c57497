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

// Strain measure of a result ("None", "Engineering", "Standard").
enum KWFEMStrainType : int { KW_STRAINTYPE_NONE = 0, KW_STRAINTYPE_ENGINEERING = 1, KW_STRAINTYPE_STANDARD = 2 };

// What the reference value of a state is ("Time", "Frequency", "LoadCase",
// "Other").
enum KWFEMReferenceType : int {
    KW_REFTYPE_TIME = 0,
    KW_REFTYPE_FREQUENCY = 1,
    KW_REFTYPE_LOADCASE = 2,
    KW_REFTYPE_OTHER = 3
};
