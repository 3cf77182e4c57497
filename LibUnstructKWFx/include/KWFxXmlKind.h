#pragma once

// The kinds of XML document the library parses from an archive; each kind
// is weighed against the densities of its own real content (see
// KWFxDocumentCall).
enum class KWFxXmlKind {
    Block, // a block's document
    Properties, // a case's "KWFxProperties.xml"
    Main, // "KWF.xml"
    Database, // a database's "Database.xml"
    Toc, // a database's "Database-TOC.xml"
    Case, // a case's "Case.xml"
};
