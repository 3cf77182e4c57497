// The steps the database and case registries run in the file's open,
// openForAppend and close.

#include "File_p.h"

namespace qen {
namespace kwfx {

bool FilePrivate::readDatabases(File*) {
    return true;
}

void FilePrivate::readCases(File*) {}

bool FilePrivate::finalWriteDatabases() {
    return true;
}

bool FilePrivate::finalWriteCases() {
    return true;
}

void FilePrivate::releaseDatabases() {}

void FilePrivate::releaseCases() {}

} // namespace kwfx
} // namespace qen
