#pragma once

// The records a database's metadata is made of (FEM models, states,
// geometries with their parts, results, sets, transformations, result
// sections, element properties) and the owning lists that hold them. Every
// record starts with its ID (-1 after construction), which the lists' lookups
// compare. Fields whose meaning the data interfaces define are kept as typed
// fields with their defaults.

#include "KWFEMResultTypes.h"
#include "KWIntArray.h"
#include "KWOArray.h"
#include "KWString.h"
#include "KWStringArray.h"

#include <map>

class KWDatabaseMetaData;

// Ordered by KWString ordering: null and empty names first (as one key).
typedef std::map<KWString, KWString> KWDataAttributeMap;

class KWDataFEMModelInfo {
public:
    KWDataFEMModelInfo() : m_iID(-1), m_bFlag(false) {}

    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    const KWString& GetName() const { return m_name; }
    void SetName(const KWString& name) { m_name = name; }

    int m_iID;
    KWString m_name;
    bool m_bFlag;
};

typedef KWTemplateINPArray_NRP<KWDataFEMModelInfo*> KWDataFEMModelInfoINPArray;

class KWDataStateInfo {
public:
    // Reference value types.
    enum { REFERENCE_TIME = 0, REFERENCE_FREQUENCY = 1, REFERENCE_LOAD_CASE = 2, REFERENCE_OTHER = 3 };

    KWDataStateInfo();
    KWDataStateInfo(const KWDataStateInfo& other);
    KWDataStateInfo& operator=(const KWDataStateInfo& other);
    ~KWDataStateInfo();

    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    const KWString& GetName() const { return m_name; }
    void SetName(const KWString& name) { m_name = name; }

    // "Time", "Frequency", "Load case"; a null string for other types.
    KWString GetReferenceValueTypeName() const;

    // The result ID lists: null when absent. Set with null deletes the list,
    // else copies ids into it (creating it); Add adds an ID not yet listed
    // (creating the list when it is absent).
    KWIntArray* GetScalarResultIDs() const { return m_pScalarResultIDs; }
    void SetScalarResultIDs(const KWIntArray* ids) { SetList(m_pScalarResultIDs, ids); }
    void ClearScalarResultIDs() { SetList(m_pScalarResultIDs, nullptr); }
    void AddScalarResultID(int id) { AddToList(m_pScalarResultIDs, id); }

    KWIntArray* GetVectorResultIDs() const { return m_pVectorResultIDs; }
    void SetVectorResultIDs(const KWIntArray* ids) { SetList(m_pVectorResultIDs, ids); }
    void ClearVectorResultIDs() { SetList(m_pVectorResultIDs, nullptr); }
    void AddVectorResultID(int id) { AddToList(m_pVectorResultIDs, id); }

    KWIntArray* GetDisplacementResultIDs() const { return m_pDisplacementResultIDs; }
    void SetDisplacementResultIDs(const KWIntArray* ids) { SetList(m_pDisplacementResultIDs, ids); }
    void ClearDisplacementResultIDs() { SetList(m_pDisplacementResultIDs, nullptr); }
    void AddDisplacementResultID(int id) { AddToList(m_pDisplacementResultIDs, id); }

    KWIntArray* GetTensorResultIDs() const { return m_pTensorResultIDs; }
    void SetTensorResultIDs(const KWIntArray* ids) { SetList(m_pTensorResultIDs, ids); }
    void ClearTensorResultIDs() { SetList(m_pTensorResultIDs, nullptr); }
    void AddTensorResultID(int id) { AddToList(m_pTensorResultIDs, id); }

    KWIntArray* GetElementResultIDs() const { return m_pElementResultIDs; }
    void SetElementResultIDs(const KWIntArray* ids) { SetList(m_pElementResultIDs, ids); }
    void ClearElementResultIDs() { SetList(m_pElementResultIDs, nullptr); }

    KWIntArray* GetVisibilityResultIDs() const { return m_pVisibilityResultIDs; }
    void SetVisibilityResultIDs(const KWIntArray* ids) { SetList(m_pVisibilityResultIDs, ids); }
    void ClearVisibilityResultIDs() { SetList(m_pVisibilityResultIDs, nullptr); }

    // Sorts ids into the six lists by the kind of result record that has the
    // ID (scalar, vector, displacement, tensor, element, visibility: the first
    // kind wins). Null ids deletes all six lists.
    void SetResultIDs(const KWDatabaseMetaData& metaData, const KWIntArray* ids);

    int m_iID;
    int m_iParentID;
    bool m_bGroup;
    KWString m_name;
    double m_dReferenceValue;
    int m_iReferenceValueType;
    KWIntArray* m_pScalarResultIDs;
    KWIntArray* m_pVectorResultIDs;
    KWIntArray* m_pDisplacementResultIDs;
    KWIntArray* m_pTensorResultIDs;
    KWIntArray* m_pElementResultIDs;
    KWIntArray* m_pVisibilityResultIDs;
    // The IDs of the state's FEM models and, parallel to them, the geometry
    // each model uses.
    KWIntArray m_modelIDs;
    KWIntArray m_geometryIDs;

private:
    static void SetList(KWIntArray*& list, const KWIntArray* ids);
    static void AddToList(KWIntArray*& list, int id);
};

typedef KWTemplateINPArray_NRP<KWDataStateInfo*> KWDataStateInfoINPArray;

class KWDataFEMPartInfo {
public:
    KWDataFEMPartInfo();

    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    const KWString& GetName() const { return m_name; }
    void SetName(const KWString& name) { m_name = name; }

    // The value stored for name, or a shared empty (non-null) string.
    const KWString& GetAttribute(const KWString& name) const;
    // Adds the pair only when name is not present yet.
    void SetAttribute(const KWString& name, const KWString& value);
    void ClearAttributes() { m_attributes.clear(); }
    KWStringArray GetAttributeNames() const;

    int m_iID;
    KWString m_name;
    KWString m_secondText;
    float m_afValues[4];
    bool m_bBoundaryCondition;
    int m_iParentPartID;
    KWDataAttributeMap m_attributes;
};

// Part list with an index from part ID to position, kept by Add, SetAt,
// SetAtGrow, RemoveAt and RemoveAll; records stored through the plain
// storage operations are found by the scan of FindByID.
class KWDataFEMPartInfoINPArray : public KWTemplateINPArray_NRP<KWDataFEMPartInfo*> {
public:
    ~KWDataFEMPartInfoINPArray() override;

    // Appends and indexes info; returns its position.
    int Add(KWDataFEMPartInfo* info);
    // Stores info at index (which must lie within the list), deleting the
    // replaced record when deleteOld is set; false for an index outside.
    bool SetAt(int index, KWDataFEMPartInfo* info, bool deleteOld);
    // As SetAt, growing the list (new entries null) for an index beyond it.
    bool SetAtGrow(int index, KWDataFEMPartInfo* info, bool deleteOld);
    bool RemoveAt(int index);
    void RemoveAll();

    // The position the index holds for id, or -1; no scan.
    int FindIndexByID(int id) const;
    // Through the index, else by a scan of the list (or of the given
    // positions, in their order); null when none has that ID.
    KWDataFEMPartInfo* FindByID(int id, const KWIntArray* positions = nullptr);
    const KWDataFEMPartInfo* FindByID(int id, const KWIntArray* positions = nullptr) const;

private:
    void Index(KWDataFEMPartInfo* info, int index);
    void Unindex(int index);

    std::map<int, int> m_idIndex;
};

class KWDataFEMGeometryInfo {
public:
    KWDataFEMGeometryInfo() {}
    KWDataFEMGeometryInfo(const KWDataFEMGeometryInfo& other);
    KWDataFEMGeometryInfo& operator=(const KWDataFEMGeometryInfo& other);

    // True when the record lists no geometry (it describes them all) or
    // lists geometryId.
    bool IsForGeometry(int geometryId) const;
    // ids becomes the IDs of the non-null part infos, without repeats.
    void GetPartIDs(KWIntArray* ids) const;

    KWIntArray m_geometryIDs;
    KWString m_name;
    KWString m_secondText;
    KWDataFEMPartInfoINPArray m_partInfos;

private:
    void CopyParts(const KWDataFEMGeometryInfo& other);
};

typedef KWTemplateINPArray_NRP<KWDataFEMGeometryInfo*> KWDataFEMGeometryInfoINPArray;

class KWDataResultInfo;
typedef KWTemplateINPArray_NRP<KWDataResultInfo*> KWDataResultInfoINPArray;

class KWDataResultInfo {
public:
    // Components a derived result takes from its base result.
    enum {
        COMPONENT_NONE = 0,
        COMPONENT_X = 1,
        COMPONENT_Y = 2,
        COMPONENT_Z = 3,
        COMPONENT_ALL = 4,
        COMPONENT_XX = 5,
        COMPONENT_YY = 6,
        COMPONENT_ZZ = 7,
        COMPONENT_XY = 8,
        COMPONENT_YZ = 9,
        COMPONENT_ZX = 10,
        COMPONENT_VON_MISES = 11,
        COMPONENT_PRINCIPAL_1 = 12,
        COMPONENT_PRINCIPAL_2 = 13,
        COMPONENT_PRINCIPAL_3 = 14,
        COMPONENT_PRINCIPAL_DIRECTION_1 = 15,
        COMPONENT_PRINCIPAL_DIRECTION_2 = 16,
        COMPONENT_PRINCIPAL_DIRECTION_3 = 17,
        COMPONENT_DISPLACEMENT = 18
    };

    KWDataResultInfo();

    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    const KWString& GetName() const { return m_name; }
    void SetName(const KWString& name) { m_name = name; }

    void SetKey(const KWString& key) { m_key = key; }
    // The stored key, or MakeResultKey(name, mapping) when it is blank.
    KWString GetKey() const;
    // Upper case, blanks as "_", and a suffix by mapping: "_N", "_E", "_EL",
    // "_ES" or "_UN".
    static KWString MakeResultKey(const KWString& name, int mapping);

    bool GetLoadFlag() const { return m_iLoadFlag != 0; }
    void SetLoadFlag(bool load) { m_iLoadFlag = load ? 1 : 0; }

    // 1 scalar, 3 vector and displacement, 6 tensor, 0 otherwise.
    int GetNumComponents() const;
    KWString GetComponentName() const;
    static KWString ComponentName(int component);
    // name = component name + " " + baseName, leading blanks removed.
    void SetNameFromComponent(const KWString& baseName);
    // key = baseKey + "." + component name (when it has one), upper case,
    // blanks as "_".
    void SetKeyFromComponent(const KWString& baseKey);
    // Components 1 to 14 give a scalar, 15 to 18 a vector.
    void SetResultTypeFromComponent();

    const KWString& GetAttribute(const KWString& name) const;
    void SetAttribute(const KWString& name, const KWString& value);
    void ClearAttributes() { m_attributes.clear(); }
    KWStringArray GetAttributeNames() const;

    // Position of the first non-null record whose GetKey() equals key (only
    // the given positions, in their order, when positions is set); -1 when
    // none does.
    static int FindResultInfoIndex(const KWDataResultInfoINPArray& list, const KWString& key,
                                   const KWIntArray* positions = nullptr);
    static KWDataResultInfo* FindResultInfo(const KWDataResultInfoINPArray& list, const KWString& key,
                                            const KWIntArray* positions = nullptr);

    int m_iID;
    KWString m_key;
    KWString m_name;
    KWString m_thirdText;
    int m_iResultType;
    int m_iValue1;
    int m_iMapping;
    KWIntArray m_sectionIDs;
    // The FEM models the result is available for; empty means all.
    KWIntArray m_modelIDs;
    float m_fDefaultScaleFactor;
    KWString m_fourthText;
    int m_iValue2;
    int m_iValue3;
    int m_iComponent;
    KWString m_fifthText;
    // Id of the calculator that produces the result; empty for native ones.
    KWString m_calculatorID;
    int m_iValue4;
    int m_iValue5;
    int m_iLoadFlag;
    KWDataAttributeMap m_attributes;
};

class KWDataSetInfo {
public:
    KWDataSetInfo() : m_iID(-1), m_iValue(0) {}

    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    const KWString& GetName() const { return m_name; }
    void SetName(const KWString& name) { m_name = name; }

    int m_iID;
    KWString m_name;
    KWString m_infoText;
    int m_iValue;
};

typedef KWTemplateINPArray_NRP<KWDataSetInfo*> KWDataSetInfoINPArray;

class KWDataTransformationInfo {
public:
    KWDataTransformationInfo() : m_iID(-1), m_bFlag(false) {}
    // A copy takes the ID and the name only.
    KWDataTransformationInfo(const KWDataTransformationInfo& other)
        : m_iID(other.m_iID), m_name(other.m_name), m_bFlag(false)
    {
    }
    KWDataTransformationInfo& operator=(const KWDataTransformationInfo& other)
    {
        m_iID = other.m_iID;
        m_name = other.m_name;
        return *this;
    }

    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    const KWString& GetName() const { return m_name; }
    void SetName(const KWString& name) { m_name = name; }

    int m_iID;
    KWString m_name;
    KWIntArray m_modelIDs;
    bool m_bFlag;
};

typedef KWTemplateINPArray_NRP<KWDataTransformationInfo*> KWDataTransformationInfoINPArray;

class KWDataResultSectionInfo {
public:
    KWDataResultSectionInfo() : m_iID(-1), m_iValue(-1) {}

    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    const KWString& GetName() const { return m_name; }
    void SetName(const KWString& name) { m_name = name; }

    int m_iID;
    int m_iValue;
    KWString m_name;
    KWString m_secondText;
};

typedef KWTemplateINPArray_NRP<KWDataResultSectionInfo*> KWDataResultSectionInfoINPArray;

class KWDataResultSectionGroupInfo {
public:
    KWDataResultSectionGroupInfo() : m_iID(-1) {}

    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    const KWString& GetName() const { return m_name; }
    void SetName(const KWString& name) { m_name = name; }

    int m_iID;
    KWString m_name;
    KWIntArray m_sectionIDs;
};

typedef KWTemplateINPArray_NRP<KWDataResultSectionGroupInfo*> KWDataResultSectionGroupInfoINPArray;

class KWDataElementPropertyName {
public:
    KWDataElementPropertyName() : m_iID(-1) {}

    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    const KWString& GetName() const { return m_name; }
    void SetName(const KWString& name) { m_name = name; }

    int m_iID;
    KWString m_name;
};

typedef KWTemplateINPArray_NRP<KWDataElementPropertyName*> KWDataElementPropertyNameINPArray;

class KWDataElementPropertyInfo {
public:
    KWDataElementPropertyInfo() : m_iID(-1) {}
    // A copy takes the ID and the name only, never the property names.
    KWDataElementPropertyInfo(const KWDataElementPropertyInfo& other) : m_iID(other.m_iID), m_name(other.m_name) {}
    KWDataElementPropertyInfo& operator=(const KWDataElementPropertyInfo& other)
    {
        m_iID = other.m_iID;
        m_name = other.m_name;
        return *this;
    }

    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    const KWString& GetName() const { return m_name; }
    void SetName(const KWString& name) { m_name = name; }

    int m_iID;
    KWString m_name;
    KWDataElementPropertyNameINPArray m_propertyNames;
};

typedef KWTemplateINPArray_NRP<KWDataElementPropertyInfo*> KWDataElementPropertiesINPArray;
