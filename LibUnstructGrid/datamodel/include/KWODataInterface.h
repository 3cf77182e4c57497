#pragma once

// The reader contract of the FEM database: an application derives a reader
// from KWDataInterface, and the database calls its read operations with a
// specification record and an empty target object the reader fills. The
// directory keeps the factories that make readers.

#include "KWIntArray.h"
#include "KWOArray.h"
#include "KWString.h"
#include "KWValueTypes.h"

#include <vector>

class KWDatabaseMetaData;
class KWDataElementResult;
class KWDataFEMGeometry;
class KWDataDisplacements;
class KWDataScalarResult;
class KWDataSet;
class KWDataTensorResult;
class KWDataTransformations;
class KWDataVectorResult;
class KWDataVisibilityResult;
class KWError;
class KWProgress;
class KWStringArray;
class KWDataInterface;

class KWDataInterfaceInfo {
public:
    KWDataInterfaceInfo() : name(L"UNKNOWN") {}

    KWString name;
    KWString text1;
    KWString text2;
};

class KWDataInterfaceFactory {
public:
    KWDataInterfaceFactory() = default;
    explicit KWDataInterfaceFactory(int factoryId) : id(factoryId) {}
    virtual ~KWDataInterfaceFactory() {}

    // Copies the node-averaging flag only.
    KWDataInterfaceFactory& operator=(const KWDataInterfaceFactory& other)
    {
        computeNodeAverages = other.computeNodeAverages;
        return *this;
    }

    virtual KWDataInterfaceInfo GetInfo() const = 0;
    // The source is a file name.
    virtual bool CanRead(const KWString& source) = 0;
    // A new reader the caller owns; context is passed on unchanged.
    virtual KWDataInterface* CreateDataInterface(int id, void* context) = 0;

    int GetId() const { return id; }
    bool GetComputeNodeAverages() const { return computeNodeAverages; }
    void SetComputeNodeAverages(bool on) { computeNodeAverages = on; }
    bool GetSecondaryOption() const { return secondaryOption; }

    int id = 0;
    bool computeNodeAverages = true;
    bool secondaryOption = false;

protected:
    KWDataInterfaceFactory(const KWDataInterfaceFactory&) = default;
};

class KWFEMGeometrySpec {
public:
    KWFEMGeometrySpec() = default;
    KWFEMGeometrySpec(const KWFEMGeometrySpec&) = default;
    KWFEMGeometrySpec& operator=(const KWFEMGeometrySpec&) = default;
    virtual ~KWFEMGeometrySpec() {}

    int geometryId = -1;
    int stateId = -1;
    int modelId = -1;
};

class KWFEMResultSpec {
public:
    KWFEMResultSpec() = default;
    KWFEMResultSpec(const KWFEMResultSpec& other);
    KWFEMResultSpec& operator=(const KWFEMResultSpec& other);
    virtual ~KWFEMResultSpec();

    KWDataFEMGeometry* GetGeometry() const { return geometry; }
    void SetGeometry(KWDataFEMGeometry* g);

    int stateId = -1;
    int modelId = -1;
    int resultId = -1;
    int sectionId = -1;
    int option = 1;
    KWDataFEMGeometry* geometry = nullptr;
};

// Geometry pointers not owned by the list itself.
typedef KWOArray<KWDataFEMGeometry*> KWDataFEMGeometryPtrArray;

class KWFEMSetSpec {
public:
    KWFEMSetSpec() = default;
    KWFEMSetSpec(const KWFEMSetSpec& other);
    KWFEMSetSpec& operator=(const KWFEMSetSpec& other);
    virtual ~KWFEMSetSpec();

    // Releases the held geometries, then holds every given one (nulls too,
    // unreferenced) in list order.
    void SetGeometries(const KWDataFEMGeometryPtrArray& list);
    const KWDataFEMGeometryPtrArray& GetGeometries() const { return geometries; }
    // The first held geometry with that id, or null.
    KWDataFEMGeometry* GetGeometryById(int geometryId) const;

    int setId = -1;

private:
    void ReleaseGeometries();

    KWDataFEMGeometryPtrArray geometries;
};

class KWFEMQueryItem {
public:
    KWFEMQueryItem() : part(-1, -1), item(-1, -1), flag(255) {}

    KWIdPair part; // (part index, part id)
    KWIdPair item; // (item index, item id): a node or an element by mapping
    unsigned char flag;
};

typedef std::vector<KWFEMQueryItem> KWFEMQueryItemArray;

class KWFEMQuerySpec {
public:
    KWFEMQuerySpec() = default;
    KWFEMQuerySpec(const KWFEMQuerySpec& other);
    KWFEMQuerySpec& operator=(const KWFEMQuerySpec& other);
    virtual ~KWFEMQuerySpec();

    void SetItems(const KWFEMQueryItemArray& source);
    void SetSingleItem(const KWFEMQueryItem& source);
    void GetItems(KWFEMQueryItemArray* target) const;
    // No range check.
    KWFEMQueryItem* GetItem(int i) { return &items[static_cast<size_t>(i)]; }
    const KWFEMQueryItem* GetItem(int i) const { return &items[static_cast<size_t>(i)]; }
    int GetNumItems() const { return static_cast<int>(items.size()); }

    KWDataFEMGeometry* GetGeometry() const { return geometry; }
    void SetGeometry(KWDataFEMGeometry* g);

    // 1 scalar, 3 vector and displacement, 6 tensor, -1 otherwise.
    int GetNumComponents() const;
    // Part ids to part indices and node or element ids to indices within
    // their part. False without a geometry.
    bool MapIdsToIndices();

    KWIntArray intList1;
    int intValue1 = -1;
    KWIntArray intList2;
    int mapping = 99;
    int resultType = 1;
    int intValue2 = -1;
    KWDataFEMGeometry* geometry = nullptr;
    KWFEMQueryItemArray items;
};

class KWDataInterface : public KWDataInterfaceFactory {
public:
    explicit KWDataInterface(int id) : KWDataInterfaceFactory(id) {}
    ~KWDataInterface() override {}

    // Copies the node-averaging flag only.
    KWDataInterface& operator=(const KWDataInterface& other)
    {
        KWDataInterfaceFactory::operator=(other);
        return *this;
    }

    virtual bool Open(const KWStringArray& fileNames, KWProgress* progress, KWError* error) = 0;
    virtual bool ExtraQuery6() { return false; }
    virtual bool Close()
    {
        isOpen = false;
        return true;
    }
    virtual bool ReadMetaData(KWDatabaseMetaData* metaData, KWProgress* progress, KWError* error) = 0;
    virtual bool ExtraRead9();
    virtual bool ReadGeometry(const KWFEMGeometrySpec& spec, KWDataFEMGeometry* geometry, KWProgress* progress,
                              KWError* error);
    virtual bool ReadSet(const KWFEMSetSpec& spec, KWDataSet* set, KWProgress* progress, KWError* error);
    virtual bool ReadScalarResult(const KWFEMResultSpec& spec, KWDataScalarResult* result, KWProgress* progress,
                                  KWError* error);
    virtual bool ReadVectorResult(const KWFEMResultSpec& spec, KWDataVectorResult* result, KWProgress* progress,
                                  KWError* error);
    virtual bool ReadDisplacements(const KWFEMResultSpec& spec, KWDataDisplacements* result, KWProgress* progress,
                                   KWError* error);
    virtual bool ReadVisibilityResult(const KWFEMResultSpec& spec, KWDataVisibilityResult* result, KWProgress* progress,
                                      KWError* error);
    virtual bool ReadTensorResult(const KWFEMResultSpec& spec, KWDataTensorResult* result, KWProgress* progress,
                                  KWError* error);
    virtual bool ReadElementResult(const KWFEMResultSpec& spec, KWDataElementResult* result, KWProgress* progress,
                                   KWError* error);
    virtual bool ExtraRead18();
    virtual bool ReadTransformations(const KWFEMResultSpec& spec, KWDataTransformations* result, KWProgress* progress,
                                     KWError* error);
    virtual bool ExtraQuery20() { return false; }
    virtual bool ExtraQuery21() { return false; }
    virtual bool ExtraQuery22() { return false; }
    virtual bool ExtraQuery23() { return false; }
    virtual bool ExtraQuery24() { return false; }
    virtual void ExtraHook25() {}
    virtual void ExtraHook26() {}

    bool ReadUnsupported();

    bool IsOpen() const { return isOpen; }
    bool SetOpen(bool open)
    {
        isOpen = open;
        return true;
    }

    bool isOpen = false;

protected:
    KWDataInterface(const KWDataInterface&) = default;
};

// Owns its factories; searches run first to last, skipping nulls.
class KWDataInterfaceDirectory {
public:
    explicit KWDataInterfaceDirectory(void* owner = nullptr) : m_owner(owner) {}
    virtual ~KWDataInterfaceDirectory();
    KWDataInterfaceDirectory(const KWDataInterfaceDirectory&) = delete;
    KWDataInterfaceDirectory& operator=(const KWDataInterfaceDirectory&) = delete;

    int GetNumFactories() const { return m_factories.GetSize(); }
    // No range check.
    KWDataInterfaceFactory* GetFactory(int i) { return m_factories[i]; }
    const KWDataInterfaceFactory* GetFactory(int i) const { return m_factories[i]; }
    KWDataInterfaceFactory* GetFactoryById(int id);
    const KWDataInterfaceFactory* GetFactoryById(int id) const;

    // The id of the first factory that can read the source; 0 for none.
    int FindFactoryId(const KWString& source);
    KWDataInterface* CreateDataInterface(int id, void* context);

    // False, nothing taken, when the id is listed already.
    bool AddFactory(KWDataInterfaceFactory* factory);
    bool AddFactoryFirst(KWDataInterfaceFactory* factory);
    bool RemoveFactory(int id);
    void RemoveAllFactories();

    void CollectText1(KWStringArray* target) const;
    void CollectText2(KWStringArray* target) const;

    void* GetOwner() const { return m_owner; }

private:
    int FindIndex(int id) const;

    void* m_owner;
    KWOArray<KWDataInterfaceFactory*> m_factories;
};
