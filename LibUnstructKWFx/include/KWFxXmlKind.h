#pragma once

// The kinds of XML document the library parses from an archive; each kind
// is weighed against the densities of its own real content (see
// KWFxDocumentCall).
enum class KWFxXmlKind {
    Block, // a block's document holding no list of the caller's
    Properties, // a case's "KWFxProperties.xml"
    Main, // "KWF.xml"
    Database, // a database's "Database.xml"
    Toc, // a database's "Database-TOC.xml"
    Case, // a case's "Case.xml"
    // Block documents holding a caller's list, one element per item, that
    // bzip2 packs tighter than other blocks' content when its items are
    // equal:
    GeometryInfoBlock, // the parts
    GeometryBlock, // the element blocks of each state
    StateInfoBlock, // each state's visible set ids and part flags
    ResultsBlock, // a result's or transformation result's values blocks of each state
    CrossSectionsBlock, // the sections
    PrecomputedBlock, // precomputed items' and surfaces' parts of each state, particle traces
    // A document of the database folder scanned without a table of
    // contents: read as the kind its reader tells from its bytes (the block
    // type its root names), as Block where none is told.
    ScannedBlock,
};

#include <cstddef>

// Tells the kind of a document from its bytes, before they are weighed.
typedef KWFxXmlKind (*KWFxKindOfBytes)(const unsigned char* data, size_t size);
