#pragma once

// One state of a result or a transformation result: the IDs of the blocks
// that hold its values in that state.

#include "KWFxPointerArray.h"
#include "KWIntArray.h"

namespace wvk {
class XmlElement;
}

struct KWFxResultBlockState {
    KWFxResultBlockState() : m_stateID(-1) {}

    int m_stateID;
    KWIntArray m_blockIDs;
};

// The state records of a result or transformation results document: appends
// one per "State" child; writes one "State" (with "ResultValues" when it has
// block IDs) per record.
void KWFxReadResultBlockStates(wvk::XmlElement* root, KWFxPointerArray<KWFxResultBlockState>* states);
void KWFxWriteResultBlockStates(wvk::XmlElement* root, const KWFxPointerArray<KWFxResultBlockState>& states);
