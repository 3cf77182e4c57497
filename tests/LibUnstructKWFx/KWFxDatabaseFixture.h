#pragma once

// A fixture for block tests: an archive with its main document and one
// created database (folder Database001), written and then parsed back.

#include "KWFxTestSupport.h"
#include "KWOKWFxAccess.h"
#include "KWOKWFxBlocks.h"
#include "KWOKWFxDatabase.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kwfxtest {

inline KWString K(const std::string& s) {
    return KWString(s.c_str());
}

inline std::vector<std::string> attributes(const wvk::XmlElement* element) {
    std::vector<wvk::String> names, values;
    if (element) element->getAttributes(&names, &values);
    std::vector<std::string> out;
    for (size_t i = 0; i < names.size(); ++i) out.push_back(names[i].toStdString() + "=" + values[i].toStdString());
    return out;
}

// Holds one reference to a kernel block.
template <class T>
class BlockRef {
public:
    explicit BlockRef(T* block = nullptr) : m_block(block) { KWRefCountClass::SafeAddRef(m_block); }
    ~BlockRef() { KWRefCountClass::SafeRelease(m_block); }
    BlockRef(const BlockRef& other) : BlockRef(other.m_block) {}
    BlockRef& operator=(const BlockRef&) = delete;
    T* operator->() const { return m_block; }
    T& operator*() const { return *m_block; }
    T* get() const { return m_block; }

private:
    T* m_block;
};

class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
        wvk::ref<wvk::XmlDocument> main = access.CreateMainDocument(K("App"), K("V"), 1, nullptr);
        ASSERT_TRUE(access.WriteXmlFile(K("KWF.xml"), *main, false));
        db.reset(new KWFxDatabase(&access));
        ASSERT_TRUE(db->Create(K("Model"), 1, K("src"), KW_FEM_SIMULATION_OTHER, KW_FEM_SOLUTION_OTHER, K("")));
        log.take();
    }
    // Writes the table of contents, closes the archive, opens it read-only
    // and parses the database again.
    void reopen() {
        ASSERT_TRUE(db->WriteTOC());
        ASSERT_TRUE(access.Close());
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
        db.reset(new KWFxDatabase(&access));
        ASSERT_TRUE(db->Parse(K("Database001\\Database.xml"), nullptr));
    }
    // The bytes of an entry of the database folder.
    std::string entry(const std::string& name) {
        KWFxZipRawData raw;
        if (!access.ReadDataRaw(K("Database001\\" + name), &raw)) return "<missing>";
        return std::string(static_cast<const char*>(raw.data()), raw.size());
    }
    void put(const std::string& name, const std::string& text) {
        ASSERT_TRUE(
            access.WriteDataRaw(K("Database001\\" + name), text.data(), static_cast<KWuint>(text.size()), true));
    }
    // A document of the database folder, parsed.
    wvk::ref<wvk::XmlDocument> document(const std::string& name) {
        wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
        EXPECT_TRUE(db->ReadBlockXml(K(name), doc.p())) << name;
        return doc;
    }
    // A block of the type made by the factory and named as the parser would.
    template <class T>
    BlockRef<T> named(int type, int id, const std::string& documentName) {
        KWFxBlock* block = KWFxCreateBlock(type, db.get(), id);
        T* typed = dynamic_cast<T*>(block);
        EXPECT_NE(typed, nullptr);
        if (!typed) {
            delete block;
            return BlockRef<T>();
        }
        typed->SetName(K(documentName));
        return BlockRef<T>(typed);
    }
    // The registered block of a parsed database.
    template <class T>
    T* registered(int type, int index) {
        T* block = dynamic_cast<T*>(db->GetBlock(type, index));
        EXPECT_NE(block, nullptr);
        return block;
    }

    TempDir dir;
    std::string path = dir / "blocks.kwfx";
    LogCapture log;
    KWFxAccess access;
    std::unique_ptr<KWFxDatabase> db;
};

} // namespace kwfxtest
