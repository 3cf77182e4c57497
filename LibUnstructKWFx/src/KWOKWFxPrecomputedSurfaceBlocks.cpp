// The precomputed cutting plane, isosurface and isovolume blocks.

#include "KWOKWFxPrecomputedSurfaceBlocks.h"

#include "KWFxAccessLog.h"
#include "KWWvkConvert.h"

#include <memory>

namespace {

const wvk::Color3f kWhite(1.0f, 1.0f, 1.0f);

// The fallback goes through the float colour type and back, because the XML element hands out
// float colours while the blocks keep KWColor3ub. For a part, missing is the colour of the block
// around it.
KWColor3ub ReadColor(const wvk::XmlElement* element, const KWColor3ub& missing) {
    return KWFromWvkColor3f(element->getAttributeColor("SurfaceColor", KWToWvkColor3f(missing)));
}

KWString ReadText(const wvk::XmlElement* element, const char* name, const char* missing) {
    return KWString(element->getAttributeString(name, wvk::String(missing)));
}

// The parts of the isosurface and isovolume states.
void ReadSurfaceStates(const wvk::XmlElement* root,
                       KWFxPrecomputedSurfaceBlockBase<KWFxPrecomputedSurfaceState>* block) {
    // Appends to what the block already holds, in document order. The callers' check of m_dataRead
    // is what keeps the states from being added twice.
    for (const wvk::XmlElement* e = root->firstChildElement("State"); e; e = e->nextSiblingElement("State")) {
        // Held until the lists take them, so that memory running out drops
        // them.
        std::unique_ptr<KWFxPrecomputedSurfaceState> state(new KWFxPrecomputedSurfaceState);
        state->m_id = e->getAttributeInt("ID", -1);
        for (const wvk::XmlElement* p = e->firstChildElement("Part"); p; p = p->nextSiblingElement("Part")) {
            std::unique_ptr<KWFxPrecomputedPart> part(new KWFxPrecomputedPart);
            KWFxReadPrecomputedPart(p, part.get());
            state->AddPart(part.get());
            part.release();
        }
        // The state goes in with its parts complete. The release comes after the add: done before
        // it, an exception in AddState would leave the state without an owner.
        block->AddState(state.get());
        state.release();
    }
}

// Counterpart of ReadSurfaceStates, with the same element names and order. A state without parts
// still gets its State element and so comes back on reading. The isosurface and isovolume blocks
// share it because their states have the same type.
void WriteSurfaceStates(wvk::XmlElement* root,
                        const KWFxPrecomputedSurfaceBlockBase<KWFxPrecomputedSurfaceState>& block) {
    for (int i = 0; i < block.GetNumStates(); ++i) {
        const KWFxPrecomputedSurfaceState& state = *block.GetState(i);
        wvk::XmlElement* e = root->addChildElement("State");
        e->setAttributeInt("ID", state.m_id);
        for (int p = 0; p < state.m_parts.GetNum(); ++p)
            KWFxWritePrecomputedPart(e->addChildElement("Part"), *state.m_parts[p]);
    }
}

} // namespace

// The state owns its parts, so deleting a state frees them too. The grid is held by value and
// needs no delete.
KWFxPrecomputedCuttingPlaneState::~KWFxPrecomputedCuttingPlaneState() {
    for (int i = 0; i < m_parts.GetNum(); ++i) delete m_parts[i];
}

// Appends at index GetNum(): with two parts held, the new one goes to index 2. A null pointer
// gives false before the list is touched. After success the destructor frees the part, so the
// caller has to let go of it.
bool KWFxPrecomputedCuttingPlaneState::AddPart(KWFxPrecomputedCuttingPlanePart* part) {
    return part && m_parts.SetAtGrow(m_parts.GetNum(), part);
}

KWFxPrecomputedSurfaceState::~KWFxPrecomputedSurfaceState() {
    for (int i = 0; i < m_parts.GetNum(); ++i) delete m_parts[i];
}

// The && stops at a null pointer, so no empty entry gets into the list through here, and code that
// walks m_parts can dereference the entries without a check.
bool KWFxPrecomputedSurfaceState::AddPart(KWFxPrecomputedPart* part) {
    return part && m_parts.SetAtGrow(m_parts.GetNum(), part);
}

// ------------------------------------------------------------ cutting plane

KWFxPrecomputedCuttingPlaneBlock::KWFxPrecomputedCuttingPlaneBlock(KWFxDatabase* database, KWint id)
    : KWFxPrecomputedSurfaceBlockBase(database, id, KWFX_BLOCK_PRECOMPUTED_CUTTING_PLANE), m_cuttingPlaneID(-1),
      m_point(0.0, 0.0, 0.0), m_normal(0.0, 0.0, 1.0), m_gridSpacing(0.0), m_useClipping(false),
      m_gridLinesVisible(false) {}

// Reads the root attributes first, then the states with their parts and optional grid. m_dataRead
// is set at the end, so a call that found no root returns false and a later call tries again.
KWbool KWFxPrecomputedCuttingPlaneBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) return false;
    const wvk::Vec3d origin(0.0, 0.0, 0.0);
    m_caseID = root->getAttributeInt("CaseID", -1);
    m_cuttingPlaneID = root->getAttributeInt("CuttingPlaneID", -1);
    m_point = KWFromWvkVec3d(root->getAttributeVector("Point", origin));
    // A document without Normal has none, unlike a new block.
    m_normal = KWFromWvkVec3d(root->getAttributeVector("Normal", origin));
    m_mapScalarResultId = root->getAttributeInt("MapScalarResultId", -1);
    m_mapVectorResultId = root->getAttributeInt("MapVectorResultId", -1);
    m_gridSpacing = root->getAttributeDouble("GridSpacing", 0.0);
    m_surfaceVisible = root->getAttributeBool("SurfaceVisible", true);
    // Has to be read before the State loop, because parts without a SurfaceColor copy this value.
    m_surfaceColor = KWFromWvkColor3f(root->getAttributeColor("SurfaceColor", kWhite));
    m_opacity = root->getAttributeFloat("Opacity", 1.0f);
    m_specularIntensity = root->getAttributeFloat("SpecularIntensity", 0.5f);
    m_useClipping = root->getAttributeBool("UseClipping", false);
    m_gridLinesVisible = root->getAttributeBool("GridLinesVisible", false);
    m_drawStyle = ReadText(root, "DrawStyle", "surface");
    for (const wvk::XmlElement* e = root->firstChildElement("State"); e; e = e->nextSiblingElement("State")) {
        // Held until the lists take them, so that memory running out drops
        // them.
        std::unique_ptr<KWFxPrecomputedCuttingPlaneState> state(new KWFxPrecomputedCuttingPlaneState);
        state->m_id = e->getAttributeInt("ID", -1);
        for (const wvk::XmlElement* p = e->firstChildElement("Part"); p; p = p->nextSiblingElement("Part")) {
            std::unique_ptr<KWFxPrecomputedCuttingPlanePart> part(new KWFxPrecomputedCuttingPlanePart);
            // Fills the fields that cutting plane parts share with the parts of the other
            // surfaces; the colour is set separately below.
            KWFxReadPrecomputedPart(p, part.get());
            // A part without a colour of its own takes the block's.
            part->m_surfaceColor = ReadColor(p, m_surfaceColor);
            state->AddPart(part.get());
            part.release();
        }
        // A state without a Grid element keeps the m_grid it was constructed with. Just the first
        // Grid child is looked at.
        if (const wvk::XmlElement* grid = e->firstChildElement("Grid")) KWFxReadPrecomputedGrid(grid, &state->m_grid);
        AddState(state.get());
        state.release();
    }
    m_dataRead = true;
    return true;
}

// Builds the whole document in memory and hands it to WriteBlockXml at the end. The attribute
// names must match those in ReadBlock, or a value would come back as its default.
KWbool KWFxPrecomputedCuttingPlaneBlock::WriteBlock() {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeInt("CaseID", m_caseID);
    root->setAttributeInt("CuttingPlaneID", m_cuttingPlaneID);
    root->setAttributeVectorExact("Point", KWToWvkVec3d(m_point));
    root->setAttributeVectorExact("Normal", KWToWvkVec3d(m_normal));
    root->setAttributeInt("MapScalarResultId", m_mapScalarResultId);
    root->setAttributeInt("MapVectorResultId", m_mapVectorResultId);
    root->setAttributeDoubleExact("GridSpacing", m_gridSpacing);
    root->setAttributeBool("SurfaceVisible", m_surfaceVisible);
    root->setAttributeColor("SurfaceColor", KWToWvkColor3f(m_surfaceColor));
    root->setAttributeFloatExact("Opacity", m_opacity);
    root->setAttributeFloatExact("SpecularIntensity", m_specularIntensity);
    root->setAttributeBool("UseClipping", m_useClipping);
    root->setAttributeBool("GridLinesVisible", m_gridLinesVisible);
    root->setAttributeString("DrawStyle", m_drawStyle.ToWvkString());
    for (int i = 0; i < m_states.GetNum(); ++i) {
        const KWFxPrecomputedCuttingPlaneState& state = *m_states[i];
        wvk::XmlElement* e = root->addChildElement("State");
        e->setAttributeInt("ID", state.m_id);
        for (int p = 0; p < state.m_parts.GetNum(); ++p) {
            wvk::XmlElement* part = e->addChildElement("Part");
            KWFxWritePrecomputedPart(part, *state.m_parts[p]);
            // Written even when the part took its colour from the block. After such a round trip
            // the part has a SurfaceColor of its own, and changing the block's colour in the
            // document no longer affects it.
            part->setAttributeColor("SurfaceColor", KWToWvkColor3f(state.m_parts[p]->m_surfaceColor));
        }
        // An m_nodeBlockID of 0 or more marks a grid as present. With -1 no Grid element is
        // written, so reading takes the path without a grid as well.
        if (state.m_grid.m_nodeBlockID >= 0) KWFxWritePrecomputedGrid(e->addChildElement("Grid"), state.m_grid);
    }
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}

// --------------------------------------------------------------- isosurface

KWFxPrecomputedIsosurfaceBlock::KWFxPrecomputedIsosurfaceBlock(KWFxDatabase* database, KWint id)
    : KWFxPrecomputedSurfaceBlockBase(database, id, KWFX_BLOCK_PRECOMPUTED_ISOSURFACE), m_isosurfaceID(-1),
      m_isoValue(0.0), m_isoScalarResultId(-1) {}

// Same course as the cutting plane: guard, root, attributes, states, then the flag.
// ReadSurfaceStates does not use the block's colour, so here the attributes could also be read
// after the states.
KWbool KWFxPrecomputedIsosurfaceBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) return false;
    m_caseID = root->getAttributeInt("CaseID", -1);
    m_isosurfaceID = root->getAttributeInt("IsosurfaceID", -1);
    // An absent IsoValue reads as 0.0, which cannot be told from a document that stores 0.0; the
    // result IDs use -1 for absent instead.
    m_isoValue = root->getAttributeDouble("IsoValue", 0.0);
    m_isoScalarResultId = root->getAttributeInt("IsoScalarResultId", -1);
    m_mapScalarResultId = root->getAttributeInt("MapScalarResultId", -1);
    m_mapVectorResultId = root->getAttributeInt("MapVectorResultId", -1);
    m_surfaceVisible = root->getAttributeBool("SurfaceVisible", true);
    m_surfaceColor = KWFromWvkColor3f(root->getAttributeColor("SurfaceColor", kWhite));
    m_opacity = root->getAttributeFloat("Opacity", 1.0f);
    m_specularIntensity = root->getAttributeFloat("SpecularIntensity", 0.5f);
    m_drawStyle = ReadText(root, "DrawStyle", "surface");
    // The pointer converts to the shared base over KWFxPrecomputedSurfaceState, which the
    // isovolume block has too; that lets one function fill both.
    ReadSurfaceStates(root, this);
    m_dataRead = true;
    return true;
}

KWbool KWFxPrecomputedIsosurfaceBlock::WriteBlock() {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeInt("CaseID", m_caseID);
    root->setAttributeInt("IsosurfaceID", m_isosurfaceID);
    root->setAttributeDoubleExact("IsoValue", m_isoValue);
    root->setAttributeInt("IsoScalarResultId", m_isoScalarResultId);
    root->setAttributeInt("MapScalarResultId", m_mapScalarResultId);
    root->setAttributeInt("MapVectorResultId", m_mapVectorResultId);
    root->setAttributeBool("SurfaceVisible", m_surfaceVisible);
    root->setAttributeColor("SurfaceColor", KWToWvkColor3f(m_surfaceColor));
    root->setAttributeFloatExact("Opacity", m_opacity);
    root->setAttributeFloatExact("SpecularIntensity", m_specularIntensity);
    root->setAttributeString("DrawStyle", m_drawStyle.ToWvkString());
    WriteSurfaceStates(root, *this);
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- isovolume

KWFxPrecomputedIsovolumeBlock::KWFxPrecomputedIsovolumeBlock(KWFxDatabase* database, KWint id)
    : KWFxPrecomputedSurfaceBlockBase(database, id, KWFX_BLOCK_PRECOMPUTED_ISOVOLUME), m_isovolumeID(-1),
      m_minIsoValue(0.0), m_maxIsoValue(0.0), m_isoScalarResultId(-1), m_textureName(L""), m_environmentMapping(false) {
}

// Differs from the isosurface in having a range of two iso values, a texture name and a flag for
// environment mapping. An absent root gives false and leaves the members read below as they were.
KWbool KWFxPrecomputedIsovolumeBlock::ReadBlock() {
    if (m_dataRead) return true;
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    const wvk::XmlElement* root = GetRootElement(doc.p());
    if (!root) return false;
    m_caseID = root->getAttributeInt("CaseID", -1);
    m_isovolumeID = root->getAttributeInt("IsovolumeID", -1);
    // The two ends are taken as they stand, without ordering them: a document with a MinIsoValue
    // of 5.0 and a MaxIsoValue of 2.0 gives a minimum of 5.0 and a maximum of 2.0.
    m_minIsoValue = root->getAttributeDouble("MinIsoValue", 0.0);
    m_maxIsoValue = root->getAttributeDouble("MaxIsoValue", 0.0);
    m_isoScalarResultId = root->getAttributeInt("IsoScalarResultId", -1);
    m_mapScalarResultId = root->getAttributeInt("MapScalarResultId", -1);
    m_mapVectorResultId = root->getAttributeInt("MapVectorResultId", -1);
    m_surfaceVisible = root->getAttributeBool("SurfaceVisible", true);
    m_surfaceColor = KWFromWvkColor3f(root->getAttributeColor("SurfaceColor", kWhite));
    m_opacity = root->getAttributeFloat("Opacity", 1.0f);
    m_specularIntensity = root->getAttributeFloat("SpecularIntensity", 0.5f);
    m_drawStyle = ReadText(root, "DrawStyle", "surface");
    m_textureName = ReadText(root, "TextureName", "");
    m_environmentMapping = root->getAttributeBool("EnvironmentMapping", false);
    ReadSurfaceStates(root, this);
    m_dataRead = true;
    return true;
}

// Returns true once WriteBlockXml has succeeded; a failure is logged and returned as false. The
// method itself assigns no member either way.
KWbool KWFxPrecomputedIsovolumeBlock::WriteBlock() {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = CreateRootElement(doc.p());
    root->setAttributeInt("CaseID", m_caseID);
    root->setAttributeInt("IsovolumeID", m_isovolumeID);
    root->setAttributeDoubleExact("MinIsoValue", m_minIsoValue);
    root->setAttributeDoubleExact("MaxIsoValue", m_maxIsoValue);
    root->setAttributeInt("IsoScalarResultId", m_isoScalarResultId);
    root->setAttributeInt("MapScalarResultId", m_mapScalarResultId);
    root->setAttributeInt("MapVectorResultId", m_mapVectorResultId);
    root->setAttributeBool("SurfaceVisible", m_surfaceVisible);
    root->setAttributeColor("SurfaceColor", KWToWvkColor3f(m_surfaceColor));
    root->setAttributeFloatExact("Opacity", m_opacity);
    root->setAttributeFloatExact("SpecularIntensity", m_specularIntensity);
    root->setAttributeString("DrawStyle", m_drawStyle.ToWvkString());
    root->setAttributeString("TextureName", m_textureName.ToWvkString());
    root->setAttributeBool("EnvironmentMapping", m_environmentMapping);
    WriteSurfaceStates(root, *this);
    if (!WriteBlockXml(*doc)) {
        KWFX_LOG_ERROR("File write error");
        return false;
    }
    return true;
}
