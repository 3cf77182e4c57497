// The folder index of the open archive: which entries lie directly in each
// folder, so that listing a folder of thousands of entries (user text files,
// case textures) by count and position costs no walk over the archive.

#include "KWOKWFxAccess.h"

#include "KWFxAccessLog.h"
#include "KWFxZipArchive.h"
#include "KWPath.h"

#include <algorithm>
#include <climits>
#include <string>
#include <unordered_map>
#include <vector>

struct KWFxAccess::FolderIndex {
    // Stored folder part ("/" between folders, "" at the root) -> entry
    // indices in archive order.
    std::unordered_map<std::string, std::vector<size_t>> entries;
    // Entries of the layer taken in so far: the layer only appends entries
    // (a replaced entry keeps its name and place), so new ones are indexed
    // when they are first asked for.
    size_t indexed = 0;
};

namespace {

// The folder part of a stored name as FindFiles compares it: up to the
// last "/" or "\", every "\" read as "/".
std::string FolderKey(const std::string& stored) {
    std::string folder = KWFxZipArchive::GetFolder(stored);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

std::string WantedKey(const KWString& folder) {
    std::string key = KWFxToUtf8Name(folder);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

} // namespace

KWFxAccess::FolderIndex* KWFxAccess::SyncFolderIndex() {
    if (IsClosed()) {
        m_folderIndex.reset();
        return nullptr;
    }
    const size_t count = m_zipArchive->GetCount();
    if (!m_folderIndex || count < m_folderIndex->indexed) m_folderIndex = std::make_shared<FolderIndex>();
    FolderIndex& index = *m_folderIndex;
    for (; index.indexed < count; ++index.indexed) {
        const std::string* name = m_zipArchive->GetEntryName(index.indexed);
        // Another writer's folder entries ("UserData/") are no files of the
        // folder.
        if (name && (name->empty() || name->back() != '/')) index.entries[FolderKey(*name)].push_back(index.indexed);
    }
    return m_folderIndex.get();
}

KWint KWFxAccess::GetFolderFileCount(const KWString& folder) {
    const FolderIndex* index = SyncFolderIndex();
    if (!index) return 0;
    const auto found = index->entries.find(WantedKey(folder));
    if (found == index->entries.end()) return 0;
    return static_cast<KWint>(std::min<size_t>(found->second.size(), INT_MAX));
}

KWbool KWFxAccess::GetFolderFileName(const KWString& folder, int position, KWString* name) {
    const FolderIndex* index = SyncFolderIndex();
    if (!index || position < 0) return false;
    const auto found = index->entries.find(WantedKey(folder));
    if (found == index->entries.end() || static_cast<size_t>(position) >= found->second.size()) return false;
    const std::string* stored = m_zipArchive->GetEntryName(found->second[static_cast<size_t>(position)]);
    if (!stored) return false;
    *name = KWStringFromUtf8(stored->c_str(), static_cast<int>(stored->size()));
    return true;
}

KWbool KWFxAccess::GetEntrySize(const KWString& name, uint64_t* size) {
    const KWint index = InternalFindFile(name, LOG_NONE);
    if (index < 0) return false;
    *size = m_zipArchive->GetEntrySize(static_cast<size_t>(index));
    return true;
}
