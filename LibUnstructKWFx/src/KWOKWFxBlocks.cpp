// The block base and the block factory.

#include "KWOKWFxBlocks.h"

#include "KWFxAccessLog.h"
#include "KWOKWFxAccess.h"
#include "KWOKWFxElementBlock.h"
#include "KWOKWFxGeometryBlock.h"
#include "KWOKWFxGeometryInfoBlock.h"
#include "KWOKWFxIndexedFaceSetBlock.h"
#include "KWOKWFxNodeBlock.h"
#include "KWOKWFxStateInfoBlock.h"
#include "wvk/Assert.h"
#include "wvk/LogManager.h"

namespace {

// The type codes that have a block class in the type table; the others
// (Texture, User, Directions, PerElementProperties) never will.
bool HasClass(KWint type) {
    return type >= 0 && type < KWFX_NUM_BLOCK_TYPES && type != KWFX_BLOCK_TEXTURE && type != KWFX_BLOCK_USER &&
           type != KWFX_BLOCK_DIRECTIONS && type != KWFX_BLOCK_PER_ELEMENT_PROPERTIES;
}

template <class T>
KWFxBlock* Make(KWFxDatabase* database, KWint id) {
    return new T(database, id);
}

// One creator per type code, null where the class is not there yet. A block
// class joins by putting &Make<ItsClass> in its slot.
KWFxBlockCreator g_creators[KWFX_NUM_BLOCK_TYPES] = {
    &Make<KWFxNodeBlock>, // 0 Nodes
    &Make<KWFxIndexedFaceSetBlock>, // 1 IndexedFaceSet
    &Make<KWFxElementBlock>, // 2 Elements
    &Make<KWFxGeometryBlock>, // 3 Geometry
    &Make<KWFxResultValuesBlock>, // 4 ResultValues
    &Make<KWFxResultBlock>, // 5 Results
    nullptr, // 6 Texture: no class
    nullptr, // 7 User: no class
    &Make<KWFxCrossSectionsBlock>, // 8 CrossSections
    nullptr, // 9 Directions: no class
    &Make<KWFxStateInfoBlock>, // 10 StateInfo
    &Make<KWFxSetBlock>, // 11 Set
    &Make<KWFx2DPlotDataBlock>, // 12 Plot2D
    nullptr, // 13 PerElementProperties: no class
    &Make<KWFxTransformationResultValuesBlock>, // 14 TransformationResultValues
    &Make<KWFxTransformationResultsBlock>, // 15 TransformationResults
    &Make<KWFxPrecomputedItemBlock>, // 16 PrecomputedItem
    &Make<KWFxPositionResultValuesBlock>, // 17 PositionResultValues
    &Make<KWFxGeometryInfoBlock>, // 18 GeometryInfo
    &Make<KWFxPrecomputedCuttingPlaneBlock>, // 19 PrecomputedCuttingPlane
    &Make<KWFxPrecomputedIsosurfaceBlock>, // 20 PrecomputedIsosurface
    &Make<KWFxPrecomputedParticleTraceGroupBlock>, // 21 PrecomputedParticleTraceGroup
    &Make<KWFxPrecomputedIsovolumeBlock>, // 22 PrecomputedIsovolume
};

} // namespace

KWFxBlock::KWFxBlock(KWFxDatabase* database, KWint id)
    : m_id(id), m_blockType(KWFX_BLOCK_TYPE_NONE), m_database(database), m_name(L""), m_dataRead(false),
      m_metaDataRead(false), m_logger(wvk::LogManager::instance()->logger("qen.wvk.unstruct.kwfx")) {}

KWFxBlock::~KWFxBlock() {}

KWbool KWFxBlock::ReadMetaData() {
    m_metaDataRead = true;
    return true;
}

KWbool KWFxBlock::WriteToDatabase(KWFxDatabase* database) {
    if (!database) return false;
    KWFxDatabase* previous = m_database;
    m_database = database;
    // One step: a write that fails, by a false or an exception, is taken
    // back whole.
    KWbool written = false;
    try {
        database->BeginBlockWrite();
        written = WriteBlock();
    } catch (...) {
        database->EndBlockWrite(false);
        m_database = previous;
        throw;
    }
    database->EndBlockWrite(written);
    m_database = previous;
    return written;
}

KWbool KWFxBlock::ReadMetaDataFrom(wvk::XmlDocument* parsed) {
    m_parsed = parsed;
    KWbool read = false;
    try {
        read = ReadMetaData();
    } catch (...) {
        m_parsed = nullptr;
        throw;
    }
    m_parsed = nullptr;
    return read;
}

wvk::XmlElement* KWFxBlock::GetRootElement(wvk::XmlDocument* doc) {
    if (m_parsed)
        doc = m_parsed;
    else if (!m_database || !doc || !m_database->ReadBlockXml(m_name, doc, KWFxBlockXmlKind(m_blockType)))
        return nullptr;
    const char* typeName = KWFxBlockTypeName(m_blockType);
    wvk::XmlElement* root = doc->getRootElement(typeName);
    if (!root) {
        KWFX_LOG_ERROR(wvk::String("Illegal root element in %1 block Xml '%2'")
                           .arg(wvk::String(typeName), 0, L' ')
                           .arg(m_name.ToWvkString(), 0, L' '));
        return nullptr;
    }
    const int id = root->getAttributeInt("ID", -1);
    if (id == m_id) return root;
    KWFX_LOG_ERROR(wvk::String("%1 block ID %2 in '%3' does not match ID %4 in Database-TOC")
                       .arg(wvk::String(typeName), 0, L' ')
                       .arg(id, 0, L' ')
                       .arg(m_name.ToWvkString(), 0, L' ')
                       .arg(m_id, 0, L' '));
    return nullptr;
}

wvk::XmlElement* KWFxBlock::CreateRootElement(wvk::XmlDocument* doc) const {
    if (!doc) return nullptr;
    return doc->createRootElement(KWFxBlockTypeName(m_blockType), m_id, wvk::XmlDocument::namespaceUri());
}

KWString KWFxBlock::GetBaseName() const {
    const char* typeName = KWFxBlockTypeName(m_blockType);
    return KWString("%s\\%s%.4d", typeName, typeName, m_id);
}

KWbool KWFxBlock::WriteBlockXml(const wvk::XmlDocument& doc) {
    if (!m_database) return false;
    return m_database->WriteBlock(KWString(KWFxBlockTypeName(m_blockType)), m_id, GetBaseName() + KWString(L".xml"),
                                  doc, true);
}

KWFxXmlKind KWFxBlockXmlKind(KWint type) {
    switch (type) {
    case KWFX_BLOCK_GEOMETRY_INFO:
        return KWFxXmlKind::GeometryInfoBlock;
    case KWFX_BLOCK_GEOMETRY:
        return KWFxXmlKind::GeometryBlock;
    case KWFX_BLOCK_STATE_INFO:
        return KWFxXmlKind::StateInfoBlock;
    case KWFX_BLOCK_RESULTS:
    case KWFX_BLOCK_TRANSFORMATION_RESULTS:
        return KWFxXmlKind::ResultsBlock;
    case KWFX_BLOCK_CROSS_SECTIONS:
        return KWFxXmlKind::CrossSectionsBlock;
    case KWFX_BLOCK_PRECOMPUTED_ITEM:
    case KWFX_BLOCK_PRECOMPUTED_CUTTING_PLANE:
    case KWFX_BLOCK_PRECOMPUTED_ISOSURFACE:
    case KWFX_BLOCK_PRECOMPUTED_ISOVOLUME:
    case KWFX_BLOCK_PRECOMPUTED_PARTICLE_TRACE_GROUP:
        return KWFxXmlKind::PrecomputedBlock;
    // Set blocks' item groups and plots' variables each name a data file
    // of their own: no denser than other blocks.
    default:
        return KWFxXmlKind::Block;
    }
}

KWFxXmlKind KWFxScannedBlockKind(const unsigned char* data, size_t size) {
    std::string root;
    if (!wvk::XmlDocument::rootElementName(data, size, &root)) return KWFxXmlKind::Block;
    // The name as the parsed root gives it (wvk::XmlElement::name).
    return KWFxBlockXmlKind(KWFxBlockTypeFromName(KWString(wvk::String(root))));
}

bool KWFxIsBlockTypeImplemented(KWint type) {
    return HasClass(type) && g_creators[type] != nullptr;
}

KWFxBlock* KWFxCreateBlock(KWint type, KWFxDatabase* database, KWint id) {
    if (!KWFxIsBlockTypeImplemented(type)) {
        WVK_FAIL_MSG("Block type not implemented");
        return nullptr;
    }
    return g_creators[type](database, id);
}

KWFxBlockCreator KWFxSetBlockCreator(KWint type, KWFxBlockCreator creator) {
    if (!HasClass(type)) return nullptr;
    KWFxBlockCreator previous = g_creators[type];
    g_creators[type] = creator;
    return previous;
}
