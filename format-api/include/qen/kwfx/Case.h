#pragma once

#include "qen/Image.h"
#include "qen/PimplPointerHolder.h"
#include "qen/PropertySet.h"
#include "qen/RefCountedObject.h"
#include "qen/Str.h"
#include "qen/kwfx/KWFxExport.h"

#include <cstddef>

namespace qen {
namespace kwfx {

class CasePrivate;
class File;

// A stored view setup of one database: name, HTML description, properties
// (checked against the case property schema), a snapshot and texture images,
// in the archive folder "Case<id>". A case constructed for a file registers
// with it; the file keeps it until the file is released or gets a new
// archive. Texture images are written at once; everything else is written
// when the file is closed.
class QEN_KWFX_EXPORT Case : public RefCountedObject {
public:
    // A new case in a file created or opened for append. A case refused
    // here (null file, negative id or database id, an id or folder of a
    // registered case, a file not being written; logged) is not registered
    // and nothing of it is written: its setters store and setProperties
    // reports the schema check, addImage is refused with a logged error
    // (its image would go into the registered case's folder), and the
    // file's explicit close commits the rest. An empty name or one the
    // archive cannot hold is logged, and the case made as "Case <id>".
    Case(File* file, const Str& name, int caseId, int databaseId);
    // The case of the index-th case entry of the file's archive, read at
    // once; the file's reading step makes these.
    Case(File* file, int index);
    ~Case() override;
    Case(const Case&) = delete;
    Case& operator=(const Case&) = delete;

    int id() const;
    int databaseId() const;
    Str name() const;
    // An empty name is held, and written, as "Case <id>".
    void setName(const Str& name);
    Str description() const;
    void setDescription(const Str& descriptionHtml);

    // The stored collection (no reference added); null when none.
    PropertySetCollection* properties() const;
    // Stores the collection (shared, not copied: its content at close is
    // written), then checks it against the schema: false with each problem
    // logged when it breaks it, the collection stored all the same. Null
    // clears the properties.
    bool setProperties(PropertySetCollection* propertySetCollection);

    bool derivedResultsDisabled() const;
    void setDerivedResultsDisabled(bool disable);

    // The snapshot stored in the archive as a new image that the caller
    // owns (take it into a PtrRef); null when there is none. A new case has
    // one in the archive only after the file was closed.
    const Image* snapshot() const;
    // Shared, written at close; null, or an image without pixels, clears.
    // One JPEG cannot hold (a side beyond 65500 pixels) is refused, logged,
    // and the earlier snapshot kept.
    void setSnapshot(Image* image);

    // The texture images stored in the archive, listed anew at every call.
    size_t imageCount() const;
    Str imageName(size_t imageIndex) const;
    // A new image that the caller owns; null when there is none.
    const Image* image(size_t imageIndex) const;
    // Writes the image's RGB pixels (alpha dropped) at once under the name,
    // replacing an image of that name. An empty name is refused, logged. An
    // image without pixels (a side of 0) is stored as the 8-byte header of
    // zero sizes: imageCount and imageName list it, image() gives null.
    bool addImage(const Str& imageName, Image* image);

    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL CasePrivate* internal_private();

private:
    qen::internal::PimplPointerHolder<CasePrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
