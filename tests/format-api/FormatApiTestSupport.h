#pragma once

#include "KWOKWFxAccess.h"
#include "RecordingDestination.h"
#include "RunCommand.h"
#include "qen/CoreComponent.h"
#include "qen/Image.h"
#include "qen/PropertySet.h"
#include "qen/Variant.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/KWFxComponent.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "wvk/LogManager.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace formatapitest {

// The core and format components, initialised once for the test program
// with the default failed-assert action.
inline qen::Instance* instance() {
    static qen::PtrRef<qen::Instance> s_instance = [] {
        qen::PtrRef<qen::Instance> created = qen::CoreComponent::initialize(qen::InitializationOptions());
        qen::kwfx::KWFxComponent::initialize(created.get());
        return created;
    }();
    return s_instance.get();
}

// Records the errors of the named loggers, in the order logged; restores
// their levels and destinations when it goes.
class LogCapture {
public:
    explicit LogCapture(std::initializer_list<const char*> names = {"qen.comp.kwfx", "qen.wvk.unstruct.kwfx"},
                        int level = 1)
        : m_recorder(new RecordingDestination) {
        for (const char* name : names) {
            wvk::Logger* logger = wvk::LogManager::instance()->logger(name);
            m_saved.push_back({logger, logger->level(), logger->destination()});
            logger->setLevel(level);
            logger->setDestination(m_recorder.p());
        }
    }
    ~LogCapture() {
        for (Saved& saved : m_saved) {
            saved.logger->setLevel(saved.level);
            saved.logger->setDestination(saved.destination.p());
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages so far; clears the record.
    std::vector<std::string> take() {
        std::vector<std::string> messages;
        for (const wvk::LogEvent& e : m_recorder->events()) messages.push_back(e.message().toStdString());
        m_recorder = new RecordingDestination;
        for (Saved& saved : m_saved) saved.logger->setDestination(m_recorder.p());
        return messages;
    }

private:
    struct Saved {
        wvk::Logger* logger;
        int level;
        wvk::ref<wvk::LogDestination> destination;
    };
    std::vector<Saved> m_saved;
    wvk::ref<RecordingDestination> m_recorder;
};

// Runs a shell command and returns what it printed (standard error too);
// the exit status as qentest::run gives it.
inline std::string run(const std::string& command, int* status = nullptr) {
    qentest::CommandResult result = qentest::run(command);
    if (status) *status = result.status;
    return result.output;
}

#ifdef QEN_PYTHON3
// Runs the Python program over the archive (its path in sys.argv[1]), from
// a script written beside it; what it printed.
inline std::string python(const std::string& archive, const std::string& program) {
    const std::string scriptPath = archive + ".py";
    FILE* f = std::fopen(scriptPath.c_str(), "w");
    if (!f) return std::string();
    std::fputs(program.c_str(), f);
    std::fclose(f);
    return run(std::string("'") + QEN_PYTHON3 + "' '" + scriptPath + "' '" + archive + "'");
}
#endif

// Bytes as lower-case hexadecimal digits, as Python's bytes.fromhex takes
// them on a command line.
inline std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Flips one byte of the named entry's stored data, offset bytes after its
// start, in the bytes of an archive: the entry then fails its check when it
// is read. False when the archive holds no such entry.
inline bool damageEntry(std::string* archive, const std::string& name, size_t offset = 0) {
    const size_t at = archive->find(name);
    // The first match is the local header's name, 30 bytes into it.
    if (at == std::string::npos || at < 30 || archive->compare(at - 30, 4, "PK\x03\x04") != 0) return false;
    const size_t extra = static_cast<unsigned char>((*archive)[at - 2]) |
                         static_cast<size_t>(static_cast<unsigned char>((*archive)[at - 1])) << 8;
    const size_t data = at + name.size() + extra + offset;
    if (data >= archive->size()) return false;
    (*archive)[data] = static_cast<char>((*archive)[data] ^ 0x5a);
    return true;
}

// The main document as the archive holds it (empty when it cannot be read).
inline std::string mainDocument(const std::string& path) {
    KWFxAccess access;
    KWFxZipRawData raw;
    if (!access.Open(KWString(path.c_str()), KW_ZIP_OPEN_READONLY) || !access.ReadDataRaw(KWString(L"KWF.xml"), &raw))
        return std::string();
    return std::string(static_cast<const char*>(raw.data()), raw.size());
}

// A structural database "d" of one state, 1,000 nodes and a geometry, as
// the read tests' archives carry one; false when a call fails.
inline bool addSampleDatabase(qen::kwfx::File* file) {
    using namespace qen::kwfx;
    qen::PtrRef<Database> db(new Database(file, "d", 0, Database::SIMULATION_TYPE_STRUCTURAL));
    bool ok = true;
    qen::PtrRef<StateInfoBlock> states(new StateInfoBlock);
    ok &= states->addStateInfo(1, "s", 1.0f, StateInfoBlock::TIME);
    ok &= db->writeBlock(states.get());
    std::vector<float> coordinates;
    for (int i = 0; i < 3000; ++i) coordinates.push_back(static_cast<float>(i % 97) * 0.5f);
    qen::PtrRef<NodeBlock> nodes(new NodeBlock(1, false));
    ok &= nodes->setNodes(coordinates);
    ok &= db->writeBlock(nodes.get());
    qen::PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
    ok &= geometry->addElementBlockForState(0, 2, 1, 1);
    ok &= db->writeBlock(geometry.get());
    return ok;
}

// A case "View" of database 0 with a description, a camera set and a 16 x 8
// snapshot (given back in *snapshot), as the archive fixtures carry one;
// null when a call fails.
inline qen::PtrRef<qen::kwfx::Case> addSampleCase(qen::kwfx::File* file, qen::PtrRef<qen::Image>* snapshot = nullptr) {
    qen::PtrRef<qen::kwfx::Case> view(new qen::kwfx::Case(file, "View", 0, 0));
    view->setDescription("<h1>Stress</h1>");
    qen::PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
    qen::PtrRef<qen::PropertySet> camera(new qen::PropertySet("camera"));
    camera->setValue("projection_type", qen::Variant("ortho"));
    properties->addPropertySet(camera.get());
    if (!view->setProperties(properties.get())) return nullptr;
    std::vector<unsigned char> rgb(16 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7);
    qen::PtrRef<qen::Image> image(new qen::Image);
    image->setFromRgb(rgb.data(), 16, 8);
    view->setSnapshot(image.get());
    if (snapshot) *snapshot = image;
    return view;
}

} // namespace formatapitest
