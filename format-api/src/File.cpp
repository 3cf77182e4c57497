#include "qen/kwfx/File.h"

#include "Convert_p.h"
#include "File_p.h"
#include "KWOKWFxAccess.h"

namespace qen {
namespace kwfx {

FileSettings::FileSettings() : binary(true), compressionLevel(5) {}

File::File() : m_pimpl(new FilePrivate) {}

File::~File() {
    m_pimpl->closeOrFinish();
    delete m_pimpl;
}

bool File::create(const Str& filename, const FileSettings& fileSettings) {
    m_pimpl->closeOrFinish();
    return m_pimpl->create(filename, fileSettings);
}

bool File::open(const Str& filename) {
    return open(filename, Str());
}

bool File::open(const Str& filename, const Str& password) {
    m_pimpl->closeOrFinish();
    return m_pimpl->open(this, filename, password);
}

bool File::openForAppend(const Str& filename) {
    return openForAppend(filename, Str());
}

bool File::openForAppend(const Str& filename, const Str& password) {
    m_pimpl->closeOrFinish();
    return m_pimpl->openForAppend(this, filename, password);
}

bool File::close() {
    return m_pimpl->close();
}

const FileSettings& File::settings() const {
    return m_pimpl->m_settings;
}

bool File::isKWFxFile(const Str& filename) {
    return KWFxAccess::IsKWFxFile(Convert::toKWString(filename));
}

KWFxAccess* File::internal_access() {
    return m_pimpl->m_kwfxAccess;
}

FilePrivate* File::internal_private() {
    return m_pimpl;
}

} // namespace kwfx
} // namespace qen
