// Every copy the library makes of a password is wiped before its storage is
// freed: this program replaces operator new and delete (hence a program of
// its own) and, while a test watches, looks into every block being deleted
// for the password, as UTF-8 bytes and as wide characters.

#include "FormatApiTestSupport.h"
#include "TempDir.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Long enough that no string keeps it in place of a heap block.
const char kPassword[] = "wipe me: a long secret phrase, 0123456789 abcdefghij";
// The same text as kPassword, character for character: a change to one must be made to the other,
// or the search misses copies held in the other form.
const wchar_t kWidePassword[] = L"wipe me: a long secret phrase, 0123456789 abcdefghij";

// Atomic because a block may be freed on any thread; constant initialization makes both usable by
// deletes that run before main.
std::atomic<bool> g_watching{false};
std::atomic<int> g_found{0};

// Serves every operator new below and returns null on failure. Both branches give memory that
// std::free accepts, so release needs no record of which one made a block.
void* allocate(size_t size, size_t alignment = 0) {
    // malloc(0) may return null, which allocateOrThrow would take for exhausted memory.
    if (size == 0) size = 1;
    void* p = nullptr;
    // The default alignment of 0 and anything malloc already guarantees take the other branch.
    // Larger powers of two meet posix_memalign's own conditions.
    if (alignment > alignof(std::max_align_t)) {
        // After a failure the value of p is not to be relied on, so it is set to null here.
        if (posix_memalign(&p, alignment, size) != 0) p = nullptr;
    } else {
        p = std::malloc(size);
    }
    return p;
}

// Looks into the block while its contents are still intact, then frees it. Nothing here may use
// new or delete, or it would call itself again.
void release(void* p) noexcept {
    if (p && g_watching.load(std::memory_order_relaxed)) {
        // Not every form of delete is told a size, so the allocator is asked; its answer may
        // exceed the size requested.
        const size_t size = malloc_usable_size(p);
        // The terminators are left out, so a copy without one is found too: 52 bytes for the
        // narrow form, 52 times sizeof(wchar_t) for the wide one. A block counts once, however
        // many copies it holds.
        if (memmem(p, size, kPassword, sizeof(kPassword) - 1) ||
            memmem(p, size, kWidePassword, sizeof(kWidePassword) - sizeof(wchar_t)))
            g_found.fetch_add(1);
    }
    std::free(p);
}

void* allocateOrThrow(size_t size, size_t alignment = 0) {
    void* p = allocate(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

} // namespace

// Replacements must stand at global scope. All forms are replaced together, so that each block
// comes from allocate and goes back through release.
void* operator new(size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](size_t size) {
    return allocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<size_t>(alignment));
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
// The size passed in is ignored, since release finds the usable size itself.
void operator delete(void* p, size_t) noexcept {
    release(p);
}
void operator delete[](void* p, size_t) noexcept {
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    release(p);
}
// Aligned blocks need no separate path, because free takes what posix_memalign returned.
void operator delete(void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release(p);
}

namespace {

using qen::PtrRef;
using qen::kwfx::Block;
using qen::kwfx::Database;
using qen::kwfx::File;
using qen::kwfx::FileSettings;

bool writeDatabase(File* file, int id) {
    PtrRef<Database> database(new Database(file, "db", id));
    // Above a piece (1 MiB) at level 1, the entry is sealed piece by piece.
    std::vector<float> xyz(3 * 100000);
    // 300000 floats make 1200000 bytes, above the 1048576 of a piece. The values run from 0 to 488
    // in steps of 0.5 and then repeat.
    for (size_t i = 0; i < xyz.size(); ++i) xyz[i] = float(i % 977) * 0.5f;
    PtrRef<qen::kwfx::NodeBlock> nodes(new qen::kwfx::NodeBlock(1, false));
    PtrRef<qen::kwfx::StateInfoBlock> states(new qen::kwfx::StateInfoBlock);
    PtrRef<qen::kwfx::GeometryBlock> geometry(new qen::kwfx::GeometryBlock(1));
    // The chain stops at the first step that fails and returns false; each block is filled before
    // it is written.
    return nodes->setNodes(xyz) && database->writeBlock(nodes.get()) &&
           states->addStateInfo(1, "", 0.0f, qen::kwfx::StateInfoBlock::TIME) && states->addGroupInfo(2, "", {1}) &&
           geometry->addElementBlock(0, 2, 7) && database->writeBlock(states.get()) &&
           database->writeBlock(geometry.get());
}

} // namespace

TEST(PasswordWipe, NoCopyOfThePasswordIsFreedUnwiped) {
    formatapitest::instance();
    formatapitest::LogCapture log;
    TempDir dir;
    const std::string path = dir / "secret.kwfx";
    // The caller's own copies live beyond the watch.
    const qen::Str password(kWidePassword);
    // Differs from the watched text, so copies of it are not counted; it serves the refused open
    // below.
    const qen::Str other(L"another password, also long enough to be on the heap");
    FileSettings settings;
    settings.password = password;
    FileSettings shorter;
    shorter.password = "short";

    // Set only now, so that temporaries from building the passwords above are not counted.
    g_watching = true;
    for (const int level : {1, 0, 6}) {
        settings.compressionLevel = level;
        PtrRef<File> file(new File);
        // A file reused: the settings of the first create are replaced.
        ASSERT_TRUE(file->create((dir / "first.kwfx").c_str(), settings));
        // No close comes before this, so the long password of the first session must be wiped as
        // the short one takes its place.
        ASSERT_TRUE(file->create((dir / "second.kwfx").c_str(), shorter));
        ASSERT_TRUE(file->close());
        ASSERT_TRUE(file->create(path.c_str(), settings));
        ASSERT_TRUE(writeDatabase(file.get(), 1));
        ASSERT_TRUE(file->addUserTextFile("notes", "text"));
        ASSERT_TRUE(file->close());

        ASSERT_TRUE(file->openForAppend(path.c_str(), password));
        ASSERT_TRUE(writeDatabase(file.get(), 2));
        ASSERT_TRUE(file->addUserTextFile("more", "text"));
        ASSERT_TRUE(file->close());

        // The refused open is watched as well, and the same File must still open with the right
        // password afterwards.
        EXPECT_FALSE(file->open(path.c_str(), other));
        ASSERT_TRUE(file->open(path.c_str(), password));
        // One database from the create and one from the append.
        ASSERT_EQ(file->databaseCount(), 2u);
        PtrRef<Block> nodes = file->database(1)->blockByIndex(Block::NODES, 0);
        ASSERT_TRUE(nodes);
        EXPECT_EQ(file->userTextFileContent(1).toStdString(), "text");
        ASSERT_TRUE(file->close());
    }
    // The File of each round is released inside the loop, still watched; the caller's strings and
    // settings go at the end of the test, after the watch.
    g_watching = false;
    EXPECT_EQ(g_found.load(), 0) << "blocks freed with the password in them";
}
