#pragma once

#include "qen/PimplPointerHolder.h"
#include "qen/Str.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

#include <cstddef>
#include <vector>

class KWFxStateInfoBlock;

namespace qen {
namespace kwfx {

class StateInfoBlockPrivate;

// The states of a database (time steps, frequencies, load cases ...) and the
// groups gathering them; states and groups share one id space. Block id 1.
class QEN_KWFX_EXPORT StateInfoBlock : public Block {
public:
    enum ReferenceValueType : int { TIME = 0, FREQUENCY = 1, LOADCASE = 2, OTHER = 3 };

    StateInfoBlock();
    // Wraps a kernel block read from an archive.
    QEN_KWFX_INTERNAL StateInfoBlock(KWFxStateInfoBlock* block, int blockId);
    ~StateInfoBlock() override;

    // An empty name gives "State <id>". A state takes as parent the last
    // group that listed its id.
    bool addStateInfo(int stateId, const Str& stateName, float stateReferenceValue,
                      ReferenceValueType referenceValueType);
    size_t stateCount() const;
    // By position among the states; an index out of range is logged and
    // answered with -1, an empty name, -1.0 or OTHER.
    int stateId(size_t stateIndex) const;
    Str stateName(size_t stateIndex) const;
    float stateReferenceValue(size_t stateIndex) const;
    ReferenceValueType stateReferenceValueType(size_t stateIndex) const;
    // The position of the state with that id; the largest size_t for none.
    size_t stateIndex(int stateId) const;

    // An empty name gives "Group <id>". The listed states, added already or
    // later, take the group as parent.
    bool addGroupInfo(int groupId, const Str& groupName, const std::vector<int>& stateIds);
    size_t groupCount() const;
    // -1, resp. an empty name, for an index out of range.
    int groupId(size_t groupIndex) const;
    Str groupName(size_t groupIndex) const;
    std::vector<int> groupStateIds(size_t groupIndex) const;

    // At least one state, and the base check.
    bool checkValidity() const override;
    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL KWFxBlock* internal_kwfxBlock() const override;

private:
    qen::internal::PimplPointerHolder<StateInfoBlockPrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
