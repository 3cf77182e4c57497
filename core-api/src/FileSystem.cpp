/*
 * Offers the framework's file utilities through an interface that uses Str. Each method converts
 * the paths it takes, calls the FileUtils function of the same name and converts text answers
 * back, all inside a guardMemory body. When memory runs out there, the failure is logged and the
 * caller gets the fallback: an empty Str, an empty list, false or 0. Such a value can look like an
 * ordinary answer, so it does not by itself tell a caller what went wrong.
 */
#include "qen/FileSystem.h"

#include "qen/Convert.h"

#include "CoreMemory_p.h"
#include "wvk/FileUtils.h"
#include "wvk/String.h"

namespace qen {

namespace {

using wvk::FileUtils;

// Called inside the guarded bodies, so that memory running out while a path is converted is
// covered too.
wvk::String in(const Str& str) {
    return Convert::toWvkString(str);
}

// Adds behind what the list already holds; getDirectoryContents relies on this when it cuts a list
// back to its old size.
void appendConverted(const std::vector<wvk::String>& from, std::vector<Str>* to) {
    // One reservation serves the whole batch: with 2 names present and 3 to come, there is room
    // for 5, and the loop never has to move the entries.
    to->reserve(to->size() + from.size());
    for (const wvk::String& name : from) to->push_back(Convert::toStr(name));
}

std::vector<Str> converted(const std::vector<wvk::String>& from) {
    std::vector<Str> result;
    appendConverted(from, &result);
    return result;
}

} // namespace

Str FileSystem::fromNativeSeparators(const Str& path) {
    return guardMemory(Str(), [&] { return Convert::toStr(FileUtils::fromNativeSeparators(in(path))); });
}

Str FileSystem::toNativeSeparators(const Str& path) {
    return guardMemory(Str(), [&] { return Convert::toStr(FileUtils::toNativeSeparators(in(path))); });
}

Str FileSystem::addTrailingSeparator(const Str& path) {
    return guardMemory(Str(), [&] { return Convert::toStr(FileUtils::addTrailingSeparator(in(path))); });
}

Str FileSystem::removeTrailingSeparator(const Str& path) {
    return guardMemory(Str(), [&] { return Convert::toStr(FileUtils::removeTrailingSeparator(in(path))); });
}

Str FileSystem::fileName(const Str& path) {
    return guardMemory(Str(), [&] { return Convert::toStr(FileUtils::fileName(in(path))); });
}

Str FileSystem::extension(const Str& path) {
    return guardMemory(Str(), [&] { return Convert::toStr(FileUtils::extension(in(path))); });
}

Str FileSystem::parentPath(const Str& path) {
    return guardMemory(Str(), [&] { return Convert::toStr(FileUtils::parentPath(in(path))); });
}

Str FileSystem::makeAbsolute(const Str& path) {
    return guardMemory(Str(), [&] { return Convert::toStr(FileUtils::makeAbsolute(in(path))); });
}

Str FileSystem::currentPath() {
    return guardMemory(Str(), [&] { return Convert::toStr(FileUtils::currentPath()); });
}

bool FileSystem::pathExists(const Str& path) {
    // False can mean that the path was not found or that memory ran out before there was an
    // answer.
    return guardMemory(false, [&] { return FileUtils::pathExists(in(path)); });
}

bool FileSystem::fileExists(const Str& path) {
    return guardMemory(false, [&] { return FileUtils::fileExists(in(path)); });
}

bool FileSystem::directoryExists(const Str& path) {
    return guardMemory(false, [&] { return FileUtils::directoryExists(in(path)); });
}

bool FileSystem::createDirectory(const Str& path) {
    return guardMemory(false, [&] { return FileUtils::createDirectory(in(path)); });
}

bool FileSystem::createDirectoryTree(const Str& path) {
    return guardMemory(false, [&] { return FileUtils::createDirectoryTree(in(path)); });
}

bool FileSystem::copyFile(const Str& source, const Str& destination) {
    return guardMemory(false, [&] { return FileUtils::copyFile(in(source), in(destination)); });
}

bool FileSystem::deleteFile(const Str& path) {
    return guardMemory(false, [&] { return FileUtils::deleteFile(in(path)); });
}

bool FileSystem::deleteDirectory(const Str& path) {
    return guardMemory(false, [&] { return FileUtils::deleteDirectory(in(path)); });
}

bool FileSystem::deleteAllFilesInDirectory(const Str& directory) {
    return guardMemory(false, [&] { return FileUtils::deleteAllFilesInDirectory(in(directory)); });
}

bool FileSystem::deleteDirectoryRecursive(const Str& directory) {
    // The guard undoes nothing: when memory runs out midway, false comes back although part of the
    // tree may already be gone.
    return guardMemory(false, [&] { return FileUtils::deleteDirectoryRecursive(in(directory)); });
}

int64_t FileSystem::fileSize(const Str& path) {
    // The fallback fixes guardMemory's result type. A plain 0 would make it int, too narrow for
    // sizes of 2 GiB and more.
    return guardMemory(int64_t(0), [&] { return FileUtils::fileSize(in(path)); });
}

uint32_t FileSystem::fileContentsCrc(const Str& path, size_t maxBytes) {
    return guardMemory(uint32_t(0), [&] { return FileUtils::fileContentsCrc(in(path), maxBytes); });
}

std::vector<Str> FileSystem::getAllFilesInDirectory(const Str& directory) {
    return guardMemory(std::vector<Str>(), [&] { return converted(FileUtils::getAllFilesInDirectory(in(directory))); });
}

std::vector<Str> FileSystem::findFilesInDirectory(const Str& directory, const Str& pattern) {
    return guardMemory(std::vector<Str>(), [&] { return converted(FileUtils::findFilesInDirectory(in(directory), in(pattern))); });
}

bool FileSystem::getDirectoryContents(const Str& directory, std::vector<Str>* files, std::vector<Str>* directories) {
    // Either list may be null, meaning it is not wanted. The sizes are taken before the guarded
    // body, so they are known wherever it fails.
    const size_t filesBefore = files ? files->size() : 0;
    const size_t directoriesBefore = directories ? directories->size() : 0;
    const bool ok = guardMemory(false, [&] {
        std::vector<wvk::String> fileNames;
        std::vector<wvk::String> directoryNames;
        // The names arrive in local lists first, so the caller's lists stay untouched until the
        // listing has succeeded.
        if (!FileUtils::getDirectoryContents(in(directory), files ? &fileNames : nullptr,
                                             directories ? &directoryNames : nullptr)) {
            return false;
        }
        if (files) appendConverted(fileNames, files);
        if (directories) appendConverted(directoryNames, directories);
        return true;
    });
    // A failed listing adds nothing (shrinking allocates nothing).
    if (!ok) {
        // Suppose files held 2 names, 3 were appended, and memory then ran out over the directory
        // names: files goes from 5 back to 2, and the caller's own entries stay.
        if (files) files->resize(filesBefore);
        if (directories) directories->resize(directoriesBefore);
    }
    return ok;
}

} // namespace qen
