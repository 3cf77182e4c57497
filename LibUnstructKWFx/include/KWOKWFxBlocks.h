#pragma once

// The block base: every piece of model data in a database is a block, one XML
// document (root named after the type, "xmlns" and "ID") plus, for most
// kinds, data files sharing its base name "Type\TypeNNNN".

#include "KWOKWFxDatabase.h"
#include "KWRefCountClass.h"
#include "KWString.h"
#include "KWTypes.h"
#include "wvk/AtomicCounter.h"
#include "wvk/Logger.h"
#include "wvk/XmlDocument.h"

class KWFxBlock : public KWRefCountClass {
public:
    ~KWFxBlock() override;
    KWFxBlock(const KWFxBlock&) = delete;
    KWFxBlock& operator=(const KWFxBlock&) = delete;

    // Reads the block document and data files (at once true when read).
    virtual KWbool ReadBlock() = 0;
    // Writes the block document and data files into the owning database.
    virtual KWbool WriteBlock() = 0;
    // Drops the bulk data.
    virtual void FreeData() = 0;
    // Marks the metadata as read; blocks with metadata of their own read it.
    virtual KWbool ReadMetaData();
    // The same from a tree of the block's document parsed already (the scan
    // of a database folder parses each document to learn its block), which
    // is not parsed again.
    KWbool ReadMetaDataFrom(wvk::XmlDocument* parsed);

    // Users of the bulk data besides the block's own reference holders: each
    // public object over the block is one, and only the last one to go frees
    // the data, which the others still read. Each returns the new count.
    KWint AddDataUser() { return ++m_dataUsers; }
    KWint ReleaseDataUser() { return --m_dataUsers; }

    // The document path relative to the database folder.
    void SetName(const KWString& name) { m_name = name; }
    const KWString& GetName() const { return m_name; }
    KWint GetID() const { return m_id; }
    KWint GetBlockType() const { return m_blockType; }
    KWFxDatabase* GetDatabase() const { return m_database; }
    KWbool IsDataRead() const { return m_dataRead; }
    KWbool IsMetaDataRead() const { return m_metaDataRead; }

    // Writes the block into the given database, its owner for the call only.
    KWbool WriteToDatabase(KWFxDatabase* database);
    // Reads the block document into doc: its root when its name and ID are
    // the block's, else null with the reason logged.
    wvk::XmlElement* GetRootElement(wvk::XmlDocument* doc);
    wvk::XmlElement* CreateRootElement(wvk::XmlDocument* doc) const;
    // "Type\TypeNNNN" (the ID padded to four digits).
    KWString GetBaseName() const;
    // The document as GetBaseName() + ".xml", replacing an earlier one, with
    // its table-of-contents entry.
    KWbool WriteBlockXml(const wvk::XmlDocument& doc);

protected:
    // For the concrete classes, which store their type code.
    KWFxBlock(KWFxDatabase* database, KWint id);

    KWint m_id;
    KWint m_blockType;
    KWFxDatabase* m_database;
    KWString m_name;
    KWbool m_dataRead;
    KWbool m_metaDataRead;
    wvk::ref<wvk::Logger> m_logger;

private:
    wvk::AtomicCounter m_dataUsers;
    // While ReadMetaDataFrom runs: the tree GetRootElement answers from.
    wvk::XmlDocument* m_parsed = nullptr;
};

// A new, empty block of the type's class (reference count 0; the caller
// takes the first reference). Types without a class report the failed check
// "Block type not implemented" and give null.
KWFxBlock* KWFxCreateBlock(KWint type, KWFxDatabase* database, KWint id);
// True when the factory has a class for the type code.
bool KWFxIsBlockTypeImplemented(KWint type);

// The factory's creator of one type code. The block classes are entered in
// the factory's table as they come; tests may put a class of their own in a
// slot that has a class in the type table (not Texture, User, Directions or
// PerElementProperties). Returns the previous creator; not for concurrent use.
typedef KWFxBlock* (*KWFxBlockCreator)(KWFxDatabase* database, KWint id);
KWFxBlockCreator KWFxSetBlockCreator(KWint type, KWFxBlockCreator creator);

// The block classes, so that this header offers every block.
#include "KWOKWFx2DPlotDataBlock.h"
#include "KWOKWFxCrossSectionsBlock.h"
#include "KWOKWFxElementBlock.h"
#include "KWOKWFxGeometryBlock.h"
#include "KWOKWFxGeometryInfoBlock.h"
#include "KWOKWFxIndexedFaceSetBlock.h"
#include "KWOKWFxNodeBlock.h"
#include "KWOKWFxPositionResultValuesBlock.h"
#include "KWOKWFxPrecomputedItemBlock.h"
#include "KWOKWFxPrecomputedParticleTraceGroupBlock.h"
#include "KWOKWFxPrecomputedSurfaceBlocks.h"
#include "KWOKWFxResultBlock.h"
#include "KWOKWFxResultValuesBlock.h"
#include "KWOKWFxSetBlock.h"
#include "KWOKWFxStateInfoBlock.h"
#include "KWOKWFxTransformationBlocks.h"
