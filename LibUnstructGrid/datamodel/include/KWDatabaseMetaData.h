#pragma once

// Table of contents of an in-memory FEM database: its description and the
// records of what it offers, each kind in its own owning list. The database
// empties it and lets its data interface fill it on every (re)load.

#include "KWFEMTypeNames.h"
#include "KWIntCoord2DArray.h"
#include "KWODataMetaData.h"
#include "KWRefCountClass.h"
#include "KWValueTypes.h"

class KWDatabaseDescription {
public:
    KWDatabaseDescription()
        : m_iSimulationType(KW_FEM_SIMULATION_OTHER), m_iSolutionType(KW_FEM_SOLUTION_OTHER), m_fileName(L""),
          m_secondText(L""), m_thirdText(L""), m_fourthText(L"")
    {
    }

    int m_iSimulationType;
    int m_iSolutionType;
    KWString m_fileName;
    KWString m_secondText;
    KWString m_thirdText;
    KWString m_fourthText;
};

class KWDatabaseMetaData : public KWRefCountClass {
public:
    enum { NUM_FLAGS = 5 };

    KWDatabaseMetaData();
    ~KWDatabaseMetaData() override;

    KWDatabaseMetaData(const KWDatabaseMetaData&) = delete;
    KWDatabaseMetaData& operator=(const KWDatabaseMetaData&) = delete;

    // Deletes every record of every list; the description and flags stay.
    void RemoveAll();

    // ID collectors: ids is emptied (buffer dropped) and filled in list order.
    // All but GetSetIDs skip repeats.
    void GetStateIDs(KWIntArray* ids) const; // states, not groups
    void GetFEMModelIDs(KWIntArray* ids) const;
    void GetGeometryIDs(KWIntArray* ids) const;
    void GetPartIDs(KWIntArray* ids) const;
    void GetScalarResultIDs(KWIntArray* ids) const;
    void GetVectorResultIDs(KWIntArray* ids) const;
    void GetTensorResultIDs(KWIntArray* ids) const;
    void GetDisplacementResultIDs(KWIntArray* ids) const;
    void GetVisibilityResultIDs(KWIntArray* ids) const;
    void GetElementResultIDs(KWIntArray* ids) const;
    void GetTransformationIDs(KWIntArray* ids) const;
    void GetSetIDs(KWIntArray* ids) const;

    // (result ID, section ID) per section of each record, (result ID, -1)
    // for a record without sections; repeats skipped.
    void GetScalarResultSections(KWIntCoord2DArray* keys) const;
    void GetVectorResultSections(KWIntCoord2DArray* keys) const;
    void GetDisplacementResultSections(KWIntCoord2DArray* keys) const;
    void GetTensorResultSections(KWIntCoord2DArray* keys) const;
    void GetElementResultSections(KWIntCoord2DArray* keys) const;

    // The list of a KWFEMResultType; null for other values.
    KWDataResultInfoINPArray* GetResultInfoList(int resultType);
    const KWDataResultInfoINPArray* GetResultInfoList(int resultType) const;

    // Geometry ID -1 searches every geometry record.
    KWDataFEMPartInfo* FindPartInfo(const KWFEMPartID& id);
    const KWDataFEMPartInfo* FindPartInfo(const KWFEMPartID& id) const;

    // The first scalar result whose fifth text is text and whose key is key:
    // found and resultId are set and true returned; false leaves them alone.
    bool FindScalarResultID(const KWString& text, const KWString& key, bool* found, int* resultId) const;

    static KWString SimulationTypeToString(int type);
    static KWString SolutionTypeToString(int type);

    KWDatabaseDescription m_description;
    bool m_abFlags[NUM_FLAGS];
    KWDataFEMModelInfoINPArray m_femModelInfos;
    KWDataStateInfoINPArray m_stateInfos;
    KWDataFEMGeometryInfoINPArray m_geometryInfos;
    KWDataResultInfoINPArray m_scalarResultInfos;
    KWDataResultInfoINPArray m_vectorResultInfos;
    KWDataResultInfoINPArray m_tensorResultInfos;
    KWDataResultInfoINPArray m_displacementResultInfos;
    KWDataResultInfoINPArray m_visibilityResultInfos;
    KWDataResultInfoINPArray m_elementResultInfos;
    KWDataTransformationInfoINPArray m_transformationInfos;
    KWDataSetInfoINPArray m_setInfos;
    KWDataResultSectionInfoINPArray m_resultSectionInfos;
    KWDataResultSectionGroupInfoINPArray m_resultSectionGroupInfos;
    KWDataElementPropertiesINPArray m_elementPropertyInfos;
};
