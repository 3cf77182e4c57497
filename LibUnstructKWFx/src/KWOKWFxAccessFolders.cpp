// The folder index of the open archive: which entries lie directly in each
// folder, so that listing a folder of thousands of entries (user text files,
// case textures) by count and position costs no walk over the archive.

#include "KWOKWFxAccess.h"

#include "KWFxAccessLog.h"
#include "KWFxZipArchive.h"
#include "KWPath.h"

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct KWFxAccess::FolderIndex {
    // The entries lying directly in one folder: their slots in the layer
    // (numbers that removals leave alone), in archive order. A removed
    // entry's slot stays until the folder is next listed by position.
    struct Folder {
        std::vector<size_t> slots;
        size_t removed = 0;
    };
    // Stored folder part ("/" between folders, "" at the root) -> folder.
    std::unordered_map<std::string, Folder, KWFxZipArchive::NameHash> folders;
    // Per slot taken in, its folder (null for none or once removed): a
    // removal is noted without a lookup or an allocation.
    std::vector<Folder*> folderOfSlot;
    // Slots of the layer taken in so far: the layer only appends slots (a
    // replaced entry keeps its slot and name), so new ones are indexed when
    // they are first asked for.
    size_t indexed = 0;
    // The layer's slot numbering the index was made over.
    uint64_t generation = 0;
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
    const size_t count = m_zipArchive->GetSlotCount();
    const uint64_t generation = m_zipArchive->GetSlotGeneration();
    if (!m_folderIndex || count < m_folderIndex->indexed || m_folderIndex->generation != generation) {
        m_folderIndex = std::make_shared<FolderIndex>();
        m_folderIndex->generation = generation;
    }
    FolderIndex& index = *m_folderIndex;
    // Each slot is taken in whole or not at all, so memory running out
    // leaves the index true for the slots it holds.
    index.folderOfSlot.reserve(count);
    for (; index.indexed < count; ++index.indexed) {
        const std::string* name = m_zipArchive->GetSlotName(index.indexed);
        FolderIndex::Folder* folder = nullptr;
        // Another writer's folder entries ("UserData/") are no files of the
        // folder.
        if (name && (name->empty() || name->back() != '/')) {
            folder = &index.folders[FolderKey(*name)];
            folder->slots.push_back(index.indexed);
        }
        index.folderOfSlot.push_back(folder);
    }
    return m_folderIndex.get();
}

void KWFxAccess::NoteRemovedSlot(size_t slot) noexcept {
    FolderIndex* index = m_folderIndex.get();
    if (!index || index->generation != m_zipArchive->GetSlotGeneration() || slot >= index->indexed ||
        !index->folderOfSlot[slot])
        return;
    ++index->folderOfSlot[slot]->removed;
    index->folderOfSlot[slot] = nullptr;
}

KWint KWFxAccess::GetFolderFileCount(const KWString& folder) {
    const FolderIndex* index = SyncFolderIndex();
    if (!index) return 0;
    const auto found = index->folders.find(WantedKey(folder));
    if (found == index->folders.end()) return 0;
    return static_cast<KWint>(std::min<size_t>(found->second.slots.size() - found->second.removed, INT_MAX));
}

KWbool KWFxAccess::GetFolderFileName(const KWString& folder, int position, KWString* name) {
    FolderIndex* index = SyncFolderIndex();
    if (!index || position < 0) return false;
    const auto found = index->folders.find(WantedKey(folder));
    if (found == index->folders.end()) return false;
    FolderIndex::Folder& listed = found->second;
    if (listed.removed > 0) {
        // The removed slots go before a lookup by position (a listing walks
        // the folder anyway); allocates nothing.
        listed.slots.erase(std::remove_if(listed.slots.begin(), listed.slots.end(),
                                          [&](size_t slot) { return !m_zipArchive->GetSlotName(slot); }),
                           listed.slots.end());
        listed.removed = 0;
    }
    if (static_cast<size_t>(position) >= listed.slots.size()) return false;
    const std::string* stored = m_zipArchive->GetSlotName(listed.slots[static_cast<size_t>(position)]);
    if (!stored) return false;
    *name = KWStringFromUtf8(stored->c_str(), static_cast<int>(stored->size()));
    return true;
}

void KWFxAccess::FindNamedFiles(const KWString& folder, const KWString& base, std::vector<KWString>* names) {
    if (IsClosed()) return;
    std::string prefix = WantedKey(folder);
    if (!prefix.empty()) prefix += '/';
    prefix += KWFxToUtf8Name(base);
    if (prefix.empty()) return;
    // Two stretches of the sorted names: the base followed by what sorts
    // before the digits, and by what sorts after them up to the end of the
    // names that start with the base.
    std::string afterBase = prefix;
    ++afterBase.back();
    if (afterBase.back() == 0) return; // a base ending in byte 255 is no block's
    std::vector<size_t> slots;
    m_zipArchive->FindNameRange(prefix, prefix + "0", &slots);
    m_zipArchive->FindNameRange(prefix + ":", afterBase, &slots);
    // In archive order, as a listing of the folder gives them.
    std::sort(slots.begin(), slots.end());
    for (size_t slot : slots) {
        const std::string* stored = m_zipArchive->GetSlotName(slot);
        // Directly in the folder: nothing below it, and no folder entry.
        if (!stored || stored->find_first_of("/\\", prefix.size()) != std::string::npos) continue;
        names->push_back(KWStringFromUtf8(stored->c_str(), static_cast<int>(stored->size())));
    }
}

bool KWFxAccess::CheckIndexes(std::string* difference) {
    if (IsClosed()) return true;
    if (!m_zipArchive->CheckIndexes(difference)) return false;
    // A folder index made afresh from the entries in archive order.
    std::map<std::string, std::vector<std::string>> fresh;
    for (size_t i = 0; i < m_zipArchive->GetCount(); ++i) {
        const std::string* name = m_zipArchive->GetEntryName(i);
        if (name && (name->empty() || name->back() != '/')) fresh[FolderKey(*name)].push_back(*name);
    }
    const FolderIndex* index = SyncFolderIndex();
    size_t listed = 0;
    for (const auto& folder : index->folders)
        if (folder.second.slots.size() > folder.second.removed) ++listed;
    if (listed != fresh.size())
        *difference = "the folder index lists " + std::to_string(listed) + " folders, not " + std::to_string(fresh.size());
    for (const auto& folder : fresh) {
        const KWString wanted = KWStringFromUtf8(folder.first.c_str(), static_cast<int>(folder.first.size()));
        if (GetFolderFileCount(wanted) != static_cast<KWint>(folder.second.size())) {
            *difference = "folder '" + folder.first + "' counts " + std::to_string(GetFolderFileCount(wanted));
            return false;
        }
        for (size_t i = 0; i < folder.second.size(); ++i) {
            KWString name;
            const std::string& expected = folder.second[i];
            if (!GetFolderFileName(wanted, static_cast<int>(i), &name) ||
                name != KWStringFromUtf8(expected.c_str(), static_cast<int>(expected.size()))) {
                *difference = "folder '" + folder.first + "' position " + std::to_string(i) + " is not " + expected;
                return false;
            }
        }
    }
    return listed == fresh.size();
}

KWbool KWFxAccess::GetEntrySize(const KWString& name, uint64_t* size) {
    const KWint index = InternalFindFile(name, LOG_NONE);
    if (index < 0) return false;
    *size = m_zipArchive->GetEntrySize(static_cast<size_t>(index));
    return true;
}
