#pragma once

// One database of a KWFx archive: the folder "Database%.3d" with its document
// "Database.xml", the table of contents "Database-TOC.xml", the block
// documents and data files. A database is created (written) or parsed (read);
// a parsed database keeps its blocks in a registry sorted by type and ID.

#include "KWFEMTypeNames.h"
#include "KWFxXmlKind.h"
#include "KWString.h"
#include "KWTypes.h"
#include "wvk/Logger.h"
#include "wvk/XmlDocument.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KWFxAccess;
class KWFxBlock;
class KWFxBlockRegistry;
class KWFloatArray;
class KWIntArray;
class KWIntCoord2D;
class KWProgress;
class KWUbyteArray;
class KWVectorFloatArray;

// Block type codes: the name of each is the root element of its documents,
// its table-of-contents entry and the folder and file prefix of its files.
enum KWFxBlockType {
    KWFX_BLOCK_NODES = 0,
    KWFX_BLOCK_INDEXED_FACE_SET = 1,
    KWFX_BLOCK_ELEMENTS = 2,
    KWFX_BLOCK_GEOMETRY = 3,
    KWFX_BLOCK_RESULT_VALUES = 4,
    KWFX_BLOCK_RESULTS = 5,
    KWFX_BLOCK_TEXTURE = 6,
    KWFX_BLOCK_USER = 7,
    KWFX_BLOCK_CROSS_SECTIONS = 8,
    KWFX_BLOCK_DIRECTIONS = 9,
    KWFX_BLOCK_STATE_INFO = 10,
    KWFX_BLOCK_SET = 11,
    KWFX_BLOCK_PLOT_2D = 12,
    KWFX_BLOCK_PER_ELEMENT_PROPERTIES = 13,
    KWFX_BLOCK_TRANSFORMATION_RESULT_VALUES = 14,
    KWFX_BLOCK_TRANSFORMATION_RESULTS = 15,
    KWFX_BLOCK_PRECOMPUTED_ITEM = 16,
    KWFX_BLOCK_POSITION_RESULT_VALUES = 17,
    KWFX_BLOCK_GEOMETRY_INFO = 18,
    KWFX_BLOCK_PRECOMPUTED_CUTTING_PLANE = 19,
    KWFX_BLOCK_PRECOMPUTED_ISOSURFACE = 20,
    KWFX_BLOCK_PRECOMPUTED_PARTICLE_TRACE_GROUP = 21,
    KWFX_BLOCK_PRECOMPUTED_ISOVOLUME = 22,
    KWFX_NUM_BLOCK_TYPES = 23,
    // A type not set or not found.
    KWFX_BLOCK_TYPE_NONE = 999999
};

// "Nodes" .. "PrecomputedIsovolume"; "INVALID_BLOCK" for a code outside 0 to 22.
const char* KWFxBlockTypeName(KWint type);
// The code whose name equals the text exactly; KWFX_BLOCK_TYPE_NONE for none.
KWint KWFxBlockTypeFromName(const KWString& name);
// The kind a document of the block type is read as: the types whose
// documents hold a caller's list have their own.
KWFxXmlKind KWFxBlockXmlKind(KWint type);
// The kind a scanned document's bytes are read as: that of the block type
// the root element a parse of them makes names; Block for any other root,
// or none.
KWFxXmlKind KWFxScannedBlockKind(const unsigned char* data, size_t size);

// Names of the descriptor elements that name a block's data files beside its
// "File" element (the last equals the fifth).
enum { KWFX_NUM_DATA_ELEMENT_NAMES = 13 };
extern const char* const KWFxDataElementNames[KWFX_NUM_DATA_ELEMENT_NAMES];

class KWFxDatabase {
public:
    // The access object is borrowed: it must outlive the database.
    explicit KWFxDatabase(KWFxAccess* access);
    // Releases the registered blocks.
    virtual ~KWFxDatabase();
    KWFxDatabase(const KWFxDatabase&) = delete;
    KWFxDatabase& operator=(const KWFxDatabase&) = delete;

    // ASCII ".txt" (true) or binary ".dat" (false) data files for writing.
    void SetAsciiDataFiles(KWbool ascii) { m_asciiDataFiles = ascii; }
    KWbool GetAsciiDataFiles() const { return m_asciiDataFiles; }

    KWint GetID() const { return m_id; }
    const KWString& GetName() const { return m_name; }
    const KWString& GetFolder() const { return m_folder; }
    const KWString& GetSourceName() const { return m_sourceName; }
    KWFEMSimulationType GetSimulationType() const { return m_simulationType; }
    KWFEMSolutionType GetSolutionType() const { return m_solutionType; }
    KWString GetDescription() const { return m_description; }
    KWFxAccess* GetAccess() const { return m_access; }
    // The owner is about to delete the archive object: every later call that
    // would reach it fails instead.
    void DetachAccess() { m_access = nullptr; }

    // The folder Create makes for the id: "Database" and the id in three or
    // more digits.
    static KWString FolderName(KWint id);
    // Writes "Database.xml" in the new folder, registers the database in the
    // main document and starts an empty table of contents.
    KWbool Create(const KWString& name, KWint id, const KWString& sourceName, KWFEMSimulationType simulationType,
                  KWFEMSolutionType solutionType, const KWString& description);
    // A new table of contents, made whole before it replaces the old one.
    KWbool InitTOC();
    // A block write as one step (KWFxBlock::WriteToDatabase): between the
    // two calls the entries the block adds to the archive are noted and its
    // table-of-contents entry is held aside. Ended as written, the entry
    // joins the table; ended as failed (false, or an exception on the way),
    // the added entries are taken out of the archive again and the table
    // stays as it was, so a failed write leaves no trace and can be retried.
    // EndBlockWrite allocates nothing.
    void BeginBlockWrite();
    void EndBlockWrite(bool written) noexcept;
    // Writes a block document into the folder and enters it in the table of
    // contents (built aside, joined once the document is written, or at the
    // end of the block write under way).
    KWbool WriteBlock(const KWString& typeName, KWint id, const KWString& fileName, const wvk::XmlDocument& doc,
                      KWbool overwrite);
    // Writes a block in place of the one of its type and ID that the parsed
    // database holds: the old block's entries go first (its document and
    // every data file named after it, "Type\TypeNNNN" followed by no digit,
    // whatever their data form); once the new block is written its
    // table-of-contents entry takes the place of the old ones, following the
    // others as the block written last, and the registry holds the new block
    // with its metadata. False, logged, when removing or writing fails: the
    // old block may then be partly gone from the archive, while the table of
    // contents still lists it once; the same call again completes the
    // replacement.
    KWbool ReplaceBlock(KWFxBlock* block);
    // Stores the table of contents (replacing an earlier one); false without
    // one.
    KWbool WriteTOC();
    // Documents of the database folder, by their path inside it.
    KWbool ReadBlockXml(const KWString& name, wvk::XmlDocument* doc, KWFxXmlKind kind = KWFxXmlKind::Block);
    // The block documents read into a tree since the process started, by
    // every database (the scan of a folder's reads included): what the tests
    // of an open's parses count.
    static unsigned long BlockDocumentParses();
    KWbool WriteXmlFile(const KWString& name, const wvk::XmlDocument& doc, KWbool overwrite);

    // Reads the database document at path, then registers the blocks of the
    // table of contents, or of the folder when there is none.
    KWbool Parse(const KWString& path, KWProgress* progress);
    KWbool ParseTOC(const KWString& tocPath);
    KWbool ParseArchive();

    // Lookups in the registry of a parsed database. A code outside 0 to 22
    // (999999 for no type) answers as an empty list. The blocks stay the
    // registry's: a caller that keeps one adds a reference.
    KWint GetNumBlocks(KWint type) const;
    KWFxBlock* GetBlock(KWint type, KWint index) const;
    KWFxBlock* GetBlockByID(KWint type, KWint id) const;
    KWint FindBlockIndex(KWint type, KWint id) const;
    // The largest registered ID of the type + 1, at least 1.
    KWint GetNextBlockID(KWint type) const;
    KWFxBlock* GetGeometryBlock() const;
    KWFxBlock* GetStateInfoBlock() const;
    KWFxBlock* GetGeometryInfoBlock() const;
    // The first Results block in ID order of the result type and the result
    // identifier (result ID, section ID), and the first TransformationResults
    // block of the result ID; null when there is none. They compare what the
    // blocks hold and read nothing.
    KWFxBlock* GetResultBlock(KWint resultType, const KWIntCoord2D& resultID) const;
    KWFxBlock* GetTransformationResultsBlock(KWint resultID) const;

    const KWFxBlockRegistry* GetRegistry() const { return m_registry; }
    // For tests: whether the index of the table's entries answers as one
    // made afresh from the table would; false with the difference.
    bool CheckTOCIndex(std::string* difference) const;

    // Data files: one array per entry of the database folder, ASCII ".txt"
    // (one item per line) or binary ".dat" (little-endian 32-bit values,
    // bytes as they are). Readers take the name with its extension, which
    // decides the form whatever the ASCII flag, and fail unless exactly
    // numItems items (numTensors tensors of 6 floats) were read; a count
    // from a file never sizes an allocation beyond what the entry can hold.
    KWbool ReadDataInt(const KWString& name, KWIntArray* values, KWint numItems);
    KWbool ReadDataFloat(const KWString& name, KWFloatArray* values, KWint numItems);
    KWbool ReadDataVector(const KWString& name, KWVectorFloatArray* values, KWint numItems);
    KWbool ReadDataTensor(const KWString& name, KWFloatArray* values, KWint numTensors);
    KWbool ReadData(const KWString& name, KWUbyteArray* values, KWint numItems);
    // Writers take the name without extension and add the one of the ASCII
    // flag. ASCII integers go itemsPerLine (at most 20) to a line when that
    // is above 1, else one per line.
    KWbool WriteDataInt(const KWString& name, const KWIntArray& values, KWuint itemsPerLine);
    // The values plus one (1-based node indices), without a copy in binary.
    KWbool WriteDataIntPlusOne(const KWString& name, const KWIntArray& values, KWuint itemsPerLine);
    KWbool WriteDataFloat(const KWString& name, const KWFloatArray& values);
    KWbool WriteDataVector(const KWString& name, const KWVectorFloatArray& values);
    // 6 floats per tensor: the count must be a multiple of 6.
    KWbool WriteDataTensor(const KWString& name, const KWFloatArray& values);
    KWbool WriteData(const KWString& name, const KWUbyteArray& values);

    // Descriptor elements: a child "File" (Filename, NumItems, IDs) or a
    // child of the caller's name (Filename, NumItems). Adding is false only
    // for a null parent; reading is true when a non-blank file name was
    // found, and a missing element leaves the outputs untouched. numItems
    // reads as -1 when absent; numItems and idsName may be null.
    KWbool AddFileElement(wvk::XmlElement* parent, const KWString& base, KWint numItems, const KWString& idsBase) const;
    KWbool ReadFileElement(const wvk::XmlElement* parent, KWString* fileName, int* numItems, KWString* idsName) const;
    KWbool AddNamedFileElement(wvk::XmlElement* parent, const KWString& elementName, const KWString& base,
                               KWint numItems) const;
    KWbool ReadNamedFileElement(const wvk::XmlElement* parent, const KWString& elementName, KWString* fileName,
                                int* numItems) const;
    // base + ".txt" or ".dat" by the ASCII flag.
    KWString GetDataFileName(const KWString& base) const;

private:
    // The path of an entry of the database folder.
    KWString EntryPath(const KWString& name) const;
    // Logs when the archive object is gone.
    KWbool HasAccess() const;
    // The table's elements by block (type code, ID), in table order: a
    // block written again finds its entries without a walk over the table.
    typedef std::multimap<std::pair<KWint, KWint>, wvk::XmlElement*> TOCIndex;
    // A table-of-contents entry, complete but in no document yet, with its
    // node of the index made beforehand.
    struct TOCEntry {
        std::unique_ptr<wvk::XmlElement> element;
        TOCIndex::node_type indexed;
    };
    static TOCEntry MakeTOCEntry(const wvk::String& typeName, KWint id, const KWString& fileName);
    // Appends a complete entry to the table and the index; allocates
    // nothing.
    void AttachTOCEntry(TOCEntry entry) noexcept;
    void AddTOCEntry(const wvk::String& typeName, KWint id, const KWString& fileName);
    // The table's entries of a block (an archive may list one twice).
    std::vector<wvk::XmlElement*> FindTOCEntries(KWint type, KWint id) const;
    // Notes an entry about to be written by the block write under way, unless
    // the archive holds it already.
    void NoteNewEntry(const KWString& path);
    // A new block of a type read from the archive; null, without the
    // factory's failed-check report, for a type that has no class.
    KWFxBlock* NewBlock(KWint type, KWint id);
    // The count check of the readers.
    KWbool CheckItemCount(KWint numItems, int64_t count, const KWString& path, bool tensors);
    // Before anything is read: the size the entry announces against the
    // items the document gives it (binary: exactly numItems items of
    // itemBytes; ASCII: no more text than numItems items can take).
    KWbool CheckBinarySize(const KWString& path, KWint numItems, int itemBytes, bool tensors);
    KWbool CheckTextSize(const KWString& path, KWint numItems, int valuesPerItem);

    KWint m_id;
    KWString m_name;
    KWString m_folder;
    KWString m_sourceName;
    KWFEMSimulationType m_simulationType;
    KWFEMSolutionType m_solutionType;
    KWString m_description;
    KWFxAccess* m_access;
    KWFxBlockRegistry* m_registry;
    wvk::ref<wvk::XmlDocument> m_toc;
    wvk::ref<wvk::Logger> m_logger;
    KWbool m_asciiDataFiles;
    // The block write under way: whether there is one, the entries it added
    // (stored names) and its table-of-contents entries, held aside.
    bool m_writingBlock = false;
    std::vector<std::string> m_addedEntries;
    std::vector<TOCEntry> m_pendingTOCEntries;
    TOCIndex m_tocIndex;
};
