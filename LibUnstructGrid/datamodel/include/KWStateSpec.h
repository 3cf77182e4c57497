#pragma once

// What to load for one state: the caller's lists, none owned. For the result
// and set lists null and empty both ask for nothing; a negative id is
// skipped. For modelIds null means every model, empty means none.

class KWIntArray;
class KWIntCoord2DArray;

class KWStateSpec {
public:
    KWStateSpec() = default;

    const KWIntArray* modelIds = nullptr;
    const KWIntCoord2DArray* scalarResults = nullptr;
    const KWIntCoord2DArray* vectorResults = nullptr;
    const KWIntCoord2DArray* tensorResults = nullptr;
    const KWIntCoord2DArray* elementResults = nullptr;
    const KWIntArray* displacementResults = nullptr;
    const KWIntArray* transformations = nullptr;
    const KWIntArray* visibilityResults = nullptr;
    const KWIntArray* setIds = nullptr;
};
