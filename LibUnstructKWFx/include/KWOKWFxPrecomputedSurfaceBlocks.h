/*
 * Gives three block classes one template base that carries the look of the surface, the mapped
 * result IDs and the list of states, so each block adds just its own defining values and its
 * reading and writing. The base is instantiated with the state type: cutting planes use a state
 * with a grid and coloured parts, isosurfaces and isovolumes share a plainer one. Ownership runs
 * down a chain: a block deletes its states, and a state owns the parts added to it. States are
 * built on the heap, filled through AddPart and handed over with AddState.
 */
#pragma once

// Precomputed surface items of a case with their display settings: cutting
// planes, isosurfaces and isovolumes. Each holds the item's defining values,
// the results mapped on it, the look of its surface and per state the parts
// computed beforehand (a cutting plane state also a structured grid). Only
// block IDs, never resolved; everything is in the block document.

#include "KWColor.h"
#include "KWFxPointerArray.h"
#include "KWFxPrecomputedRecords.h"
#include "KWOKWFxBlocks.h"
#include "KWVector.h"

// A cutting plane part has a colour of its own.
struct KWFxPrecomputedCuttingPlanePart : KWFxPrecomputedPart {
    // Kept per part, apart from the surface colour the block itself holds; setting one does not
    // touch the other.
    KWColor3ub m_surfaceColor = KW_COLOR_WHITE;
};

// The states own their parts.
struct KWFxPrecomputedCuttingPlaneState {
    KWFxPrecomputedCuttingPlaneState() = default;
    ~KWFxPrecomputedCuttingPlaneState();
    // Copying is barred because a copy would hold the same part pointers, and both owners would
    // then delete them.
    KWFxPrecomputedCuttingPlaneState(const KWFxPrecomputedCuttingPlaneState&) = delete;
    KWFxPrecomputedCuttingPlaneState& operator=(const KWFxPrecomputedCuttingPlaneState&) = delete;
    bool AddPart(KWFxPrecomputedCuttingPlanePart* part);

    // Stays -1 until assigned, so a lookup for -1 finds a state whose ID was never set.
    int m_id = -1;
    KWFxPrecomputedGrid m_grid;
    // Typed to the derived part, so the colour of a part can be reached without a cast.
    KWFxPointerArray<KWFxPrecomputedCuttingPlanePart> m_parts;
};

// Separate from the cutting plane state because it has no grid and holds plain parts; the template
// base needs nothing more of a state than its m_id and its destructor.
struct KWFxPrecomputedSurfaceState {
    KWFxPrecomputedSurfaceState() = default;
    ~KWFxPrecomputedSurfaceState();
    KWFxPrecomputedSurfaceState(const KWFxPrecomputedSurfaceState&) = delete;
    KWFxPrecomputedSurfaceState& operator=(const KWFxPrecomputedSurfaceState&) = delete;
    bool AddPart(KWFxPrecomputedPart* part);

    int m_id = -1;
    KWFxPointerArray<KWFxPrecomputedPart> m_parts;
};

// The fields and the state list the three blocks share.
template <class State>
class KWFxPrecomputedSurfaceBlockBase : public KWFxBlock {
public:
    // Runs after the members of the derived block are gone, so deleting a state must not rely on
    // them.
    ~KWFxPrecomputedSurfaceBlockBase() override { DeleteStates(); }
    // Deletes the states; the block stays read.
    void FreeData() override { DeleteStates(); }

    int GetCaseID() const { return m_caseID; }
    void SetCaseID(int id) { m_caseID = id; }
    int GetMapScalarResultId() const { return m_mapScalarResultId; }
    void SetMapScalarResultId(int id) { m_mapScalarResultId = id; }
    int GetMapVectorResultId() const { return m_mapVectorResultId; }
    void SetMapVectorResultId(int id) { m_mapVectorResultId = id; }
    bool GetSurfaceVisible() const { return m_surfaceVisible; }
    void SetSurfaceVisible(bool visible) { m_surfaceVisible = visible; }
    KWColor3ub GetSurfaceColor() const { return m_surfaceColor; }
    void SetSurfaceColor(const KWColor3ub& colour) { m_surfaceColor = colour; }
    float GetOpacity() const { return m_opacity; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    float GetSpecularIntensity() const { return m_specularIntensity; }
    void SetSpecularIntensity(float intensity) { m_specularIntensity = intensity; }
    KWString GetDrawStyle() const { return m_drawStyle; }
    void SetDrawStyle(const KWString& style) { m_drawStyle = style; }

    int GetNumStates() const { return m_states.GetNum(); }
    // index in 0 .. GetNumStates() - 1.
    const State* GetState(int index) const { return m_states[index]; }
    State* GetState(int index) { return m_states[index]; }
    // The first state with the ID, or null.
    State* GetStateByID(int id) const {
        // Linear search in list order. IDs are not kept unique by AddState: with states 4, 7, 7 a
        // lookup of 7 gives index 1 and the last one is reached by index alone. Here -1 is an
        // ordinary ID and does not stand for every state: a single state -1 is not found when 3 is
        // asked for.
        for (int i = 0; i < m_states.GetNum(); ++i)
            if (m_states[i]->m_id == id) return m_states[i];
        return nullptr;
    }
    // Takes the state over; false for null.
    bool AddState(State* state) { return state && m_states.SetAtGrow(m_states.GetNum(), state); }

protected:
    // Protected, so a block is created through a derived class, which passes its own block type.
    // The type is assigned in the body since m_blockType belongs to KWFxBlock and cannot be
    // initialised in this list. The result and case IDs start at -1, the surface visible, white
    // and opaque.
    KWFxPrecomputedSurfaceBlockBase(KWFxDatabase* database, KWint id, KWint type)
        : KWFxBlock(database, id), m_caseID(-1), m_mapScalarResultId(-1), m_mapVectorResultId(-1),
          m_surfaceVisible(true), m_surfaceColor(KW_COLOR_WHITE), m_opacity(1.0f), m_specularIntensity(0.5f),
          m_drawStyle(L"surface") {
        m_blockType = type;
    }

    // The pointers are deleted before the list is freed, because afterwards they could no longer
    // be reached. State pointers obtained earlier from GetState or GetStateByID dangle after this.
    // The display settings and IDs are left as they are.
    void DeleteStates() {
        for (int i = 0; i < m_states.GetNum(); ++i) delete m_states[i];
        m_states.Free();
    }

    int m_caseID;
    int m_mapScalarResultId;
    int m_mapVectorResultId;
    bool m_surfaceVisible;
    KWColor3ub m_surfaceColor;
    // Stored as given: the setter neither clamps nor checks the value, and the same holds for the
    // specular intensity.
    float m_opacity;
    float m_specularIntensity;
    KWString m_drawStyle;
    // Owning list of raw pointers. A state must be added once and to one block, or it would be
    // deleted twice. When AddState gives false for a state that is not null, the list has not
    // taken it and the caller still has to delete it.
    KWFxPointerArray<State> m_states;
};

class KWFxPrecomputedCuttingPlaneBlock : public KWFxPrecomputedSurfaceBlockBase<KWFxPrecomputedCuttingPlaneState> {
public:
    KWFxPrecomputedCuttingPlaneBlock(KWFxDatabase* database, KWint id);

    // Appends the states of the document to those held.
    KWbool ReadBlock() override;
    KWbool WriteBlock() override;

    int GetCuttingPlaneID() const { return m_cuttingPlaneID; }
    void SetCuttingPlaneID(int id) { m_cuttingPlaneID = id; }
    KWVector GetPoint() const { return m_point; }
    void SetPoint(const KWVector& point) { m_point = point; }
    KWVector GetNormal() const { return m_normal; }
    // Keeps the vector at the length it was given; nothing is normalised here.
    void SetNormal(const KWVector& normal) { m_normal = normal; }
    double GetGridSpacing() const { return m_gridSpacing; }
    void SetGridSpacing(double spacing) { m_gridSpacing = spacing; }
    bool GetUseClipping() const { return m_useClipping; }
    void SetUseClipping(bool clipping) { m_useClipping = clipping; }
    bool GetGridLinesVisible() const { return m_gridLinesVisible; }
    void SetGridLinesVisible(bool visible) { m_gridLinesVisible = visible; }

private:
    int m_cuttingPlaneID;
    KWVector m_point;
    KWVector m_normal;
    double m_gridSpacing;
    bool m_useClipping;
    bool m_gridLinesVisible;
};

class KWFxPrecomputedIsosurfaceBlock : public KWFxPrecomputedSurfaceBlockBase<KWFxPrecomputedSurfaceState> {
public:
    KWFxPrecomputedIsosurfaceBlock(KWFxDatabase* database, KWint id);

    KWbool ReadBlock() override;
    KWbool WriteBlock() override;

    int GetIsosurfaceID() const { return m_isosurfaceID; }
    void SetIsosurfaceID(int id) { m_isosurfaceID = id; }
    double GetIsoValue() const { return m_isoValue; }
    void SetIsoValue(double value) { m_isoValue = value; }
    // The result the iso value refers to, held apart from the mapped scalar result of the base, so
    // a surface can be defined by one result and show another.
    int GetIsoScalarResultId() const { return m_isoScalarResultId; }
    void SetIsoScalarResultId(int id) { m_isoScalarResultId = id; }

private:
    int m_isosurfaceID;
    double m_isoValue;
    int m_isoScalarResultId;
};

// Uses the same state type as the isosurface block, so states of both are built alike.
class KWFxPrecomputedIsovolumeBlock : public KWFxPrecomputedSurfaceBlockBase<KWFxPrecomputedSurfaceState> {
public:
    KWFxPrecomputedIsovolumeBlock(KWFxDatabase* database, KWint id);

    KWbool ReadBlock() override;
    KWbool WriteBlock() override;

    int GetIsovolumeID() const { return m_isovolumeID; }
    void SetIsovolumeID(int id) { m_isovolumeID = id; }
    double GetMinIsoValue() const { return m_minIsoValue; }
    // The two limits are set independently and their order is not checked, so a caller may pass
    // through a moment where the minimum exceeds the maximum.
    void SetMinIsoValue(double value) { m_minIsoValue = value; }
    double GetMaxIsoValue() const { return m_maxIsoValue; }
    void SetMaxIsoValue(double value) { m_maxIsoValue = value; }
    int GetIsoScalarResultId() const { return m_isoScalarResultId; }
    void SetIsoScalarResultId(int id) { m_isoScalarResultId = id; }
    KWString GetTextureName() const { return m_textureName; }
    void SetTextureName(const KWString& name) { m_textureName = name; }
    bool GetEnvironmentMapping() const { return m_environmentMapping; }
    void SetEnvironmentMapping(bool mapping) { m_environmentMapping = mapping; }

private:
    int m_isovolumeID;
    double m_minIsoValue;
    double m_maxIsoValue;
    int m_isoScalarResultId;
    KWString m_textureName;
    bool m_environmentMapping;
};
