#pragma once

// Small archive sessions for the allocation-failure tests, and what a run
// must leave behind: each call's result decides what the path may hold.

#include "AllocFailureInjector.h"
#include "TempDir.h"

#include "qen/Image.h"
#include "qen/PropertySet.h"
#include "qen/PtrRef.h"
#include "qen/Variant.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <zip.h>

#include <algorithm>
#include <string>
#include <vector>

namespace oomsweep {

using namespace qen;
using namespace qen::kwfx;

// How a session ended.
enum Ended {
    ALL_TRUE,     // every call said true, close included
    WRITE_FAILED, // a call that writes into the session said false; the file was released without close
    OTHER_FAILED, // another call said false; the file was released without close
    UNWOUND       // std::bad_alloc from a constructor or the session's own code: the file was
                  // released while it unwound
};

// Follows a session's calls: the first false ends it.
class Calls {
public:
    // A call that writes into the session (writeBlock, addUserTextFile, the
    // making of a database or case and their writes).
    bool write(bool ok) { return note(ok, WRITE_FAILED); }
    bool other(bool ok) { return note(ok, OTHER_FAILED); }
    Ended ended() const { return m_ended; }

private:
    bool note(bool ok, Ended failure) {
        if (!ok && m_ended == ALL_TRUE) m_ended = failure;
        return ok;
    }
    Ended m_ended = ALL_TRUE;
};

// Where a session's calls fell in the count of allocations, noted as it
// runs: a run without failure tells the sweeps where to aim.
struct Marks {
    long opened = 0;  // allocations made when create, open or openForAppend returned
    long closing = 0; // and when the close began (a write's archive is written from there)
};
inline Marks& marks() {
    static Marks m;
    return m;
}

// The result of the call that opened the archive, noted.
inline bool opened(bool ok) {
    marks().opened = allocfail::count();
    return ok;
}

inline bool closeFile(File* file) {
    marks().closing = allocfail::count();
    return file->close();
}

// A part of a run sampled more densely: every step-th of its allocations
// from first to last (clipped to the run).
struct Dense {
    long first, last, step;
};

// The allocations of a run of count to fail, in order: every step-th
// outside the dense parts, and each dense part at its own step (parts that
// meet and share a step are taken as one).
inline std::vector<long> sampleOf(long count, long step, std::vector<Dense> dense) {
    std::sort(dense.begin(), dense.end(), [](const Dense& a, const Dense& b) { return a.first < b.first; });
    std::vector<Dense> parts;
    for (Dense d : dense) {
        d.first = std::max(1L, d.first);
        d.last = std::min(count, d.last);
        if (d.first > d.last || d.step < 1) continue;
        if (!parts.empty() && parts.back().step == d.step && d.first <= parts.back().last + 1)
            parts.back().last = std::max(parts.back().last, d.last);
        else
            parts.push_back(d);
    }
    const auto inPart = [&](long n) {
        for (const Dense& d : parts)
            if (n >= d.first && n <= d.last) return true;
        return false;
    };
    std::vector<long> runs;
    for (long n = 1; n <= count; n += std::max(1L, step))
        if (!inPart(n)) runs.push_back(n);
    for (const Dense& d : parts)
        for (long n = d.first; n <= d.last; n += d.step) runs.push_back(n);
    std::sort(runs.begin(), runs.end());
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    return runs;
}

// The main document's text without its export date and time, which follow
// the clock.
inline std::string mainDocumentWithoutClock(zip_t* zip, zip_uint64_t index, zip_uint64_t size) {
    std::string text(static_cast<size_t>(size), '\0');
    zip_file_t* entry = zip_fopen_index(zip, index, 0);
    if (!entry) return "?";
    const zip_int64_t read = zip_fread(entry, &text[0], size);
    zip_fclose(entry);
    if (read != static_cast<zip_int64_t>(size)) return "?";
    for (const char* tag : {"ExportDate>", "ExportTime>"}) {
        const size_t open = text.find(std::string("<") + tag);
        const size_t close = text.find(std::string("</") + tag);
        if (open != std::string::npos && close != std::string::npos && close > open)
            text.erase(open, close - open);
    }
    return text;
}

// Each entry's name, size and CRC-32 in directory order (the main document
// whole, but for its export time): the archive's contents, where no entry
// is encrypted. Empty when libzip cannot open it.
inline std::vector<std::string> directory(const std::string& path) {
    std::vector<std::string> rows;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) return rows;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            rows.push_back("?");
            continue;
        }
        if (std::string(st.name) == "KWF.xml")
            rows.push_back("KWF.xml " + mainDocumentWithoutClock(zip, static_cast<zip_uint64_t>(i), st.size));
        else
            rows.push_back(std::string(st.name) + " " + std::to_string(st.size) + " " + std::to_string(st.crc));
    }
    zip_close(zip);
    return rows;
}

// The beam of the README's example: 5 x 4 x 3 nodes, 4 x 3 x 2 hexahedra,
// a temperature over two states, a case and a user text.
const int NX = 4, NY = 3, NZ = 2;
inline int beamNode(int i, int j, int k) {
    return (k * (NY + 1) + j) * (NX + 1) + i;
}

inline std::vector<float> beamCoordinates() {
    std::vector<float> xyz;
    for (int k = 0; k <= NZ; ++k)
        for (int j = 0; j <= NY; ++j)
            for (int i = 0; i <= NX; ++i) xyz.insert(xyz.end(), {0.25f * i, 0.1f * j, 0.1f * k});
    return xyz;
}

inline std::vector<float> temperatures(float load) {
    std::vector<float> values;
    const std::vector<float> xyz = beamCoordinates();
    for (size_t n = 0; n < xyz.size(); n += 3) values.push_back(20.0f + 60.0f * load * xyz[n]);
    return values;
}

// Writes the beam into a new archive at the path.
inline Ended createBeam(const std::string& path, const std::string& password = std::string()) {
    Calls calls;
    const std::vector<float> xyz = beamCoordinates();
    std::vector<int> connectivity;
    for (int k = 0; k < NZ; ++k)
        for (int j = 0; j < NY; ++j)
            for (int i = 0; i < NX; ++i)
                connectivity.insert(connectivity.end(),
                                    {beamNode(i, j, k), beamNode(i + 1, j, k), beamNode(i + 1, j + 1, k),
                                     beamNode(i, j + 1, k), beamNode(i, j, k + 1), beamNode(i + 1, j, k + 1),
                                     beamNode(i + 1, j + 1, k + 1), beamNode(i, j + 1, k + 1)});
    PtrRef<File> file(new File);
    FileSettings settings;
    settings.vendorName = "Qen";
    settings.applicationName = "sweep";
    settings.password = password.c_str();
    if (!calls.write(opened(file->create(path.c_str(), settings)))) return calls.ended();
    PtrRef<Database> db(new Database(file.get(), "Beam", 0, Database::SIMULATION_TYPE_STRUCTURAL));
    PtrRef<StateInfoBlock> states(new StateInfoBlock);
    PtrRef<NodeBlock> nodes(new NodeBlock(1, false));
    PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
    PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
    PtrRef<ResultBlock> temperature(new ResultBlock(10, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    if (!calls.other(states->addStateInfo(1, "Half load", 0.5f, StateInfoBlock::TIME) &&
                     states->addStateInfo(2, "Full load", 1.0f, StateInfoBlock::TIME)) ||
        !calls.write(db->writeBlock(states.get())) || !calls.other(nodes->setNodes(xyz)) ||
        !calls.write(db->writeBlock(nodes.get())))
        return calls.ended();
    elements->setNodeBlockId(1);
    if (!calls.other(elements->addElements(ElementBlock::HEXAHEDRONS, connectivity)) ||
        !calls.write(db->writeBlock(elements.get())))
        return calls.ended();
    for (int state = 1; state <= 2; ++state)
        if (!calls.other(geometry->addElementBlockForState(0, 2, state, 1))) return calls.ended();
    if (!calls.write(db->writeBlock(geometry.get()))) return calls.ended();
    // A setter that returns nothing keeps the earlier value when memory
    // runs out: its getter tells.
    temperature->setName("Temperature");
    if (!calls.other(temperature->name() == Str("Temperature"))) return calls.ended();
    temperature->setResultId(1);
    for (int state = 1; state <= 2; ++state) {
        PtrRef<ResultValuesBlock> values(new ResultValuesBlock(10 + state, ResultValuesBlock::SCALAR1D, false));
        if (!calls.other(values->setMapToBlockId(1, Block::NODES)) ||
            !calls.other(values->setResultValues(temperatures(0.5f * state))) ||
            !calls.write(db->writeBlock(values.get())) ||
            !calls.other(temperature->addResultValuesBlock(10 + state, state)))
            return calls.ended();
    }
    if (!calls.write(db->writeBlock(temperature.get()))) return calls.ended();
    PtrRef<Case> view(new Case(file.get(), "Front view", 0, db->id()));
    PtrRef<PropertySet> camera(new PropertySet("camera"));
    camera->setValue("projection_type", Variant("ortho"));
    PtrRef<PropertySetCollection> properties(new PropertySetCollection);
    properties->addPropertySet(camera.get());
    if (!calls.other(camera->value("projection_type").type() == Variant::STRING && properties->count() == 1) ||
        !calls.other(view->setProperties(properties.get())) ||
        !calls.write(file->addUserTextFile("solver.log", "Converged in 12 iterations.\n")))
        return calls.ended();
    calls.write(closeFile(file.get()));
    return calls.ended();
}

// Adds state 3 to the beam's temperature, as the README's "Adding a state"
// does.
inline Ended appendState(const std::string& path, const std::string& password = std::string()) {
    Calls calls;
    PtrRef<File> file(new File);
    if (!calls.write(opened(file->openForAppend(path.c_str(), password.c_str())))) return calls.ended();
    Database* db = file->database(0);
    if (!calls.other(db != nullptr)) return calls.ended();
    PtrRef<StateInfoBlock> states(new StateInfoBlock);
    const float loads[] = {0.5f, 1.0f, 1.5f};
    const char* const names[] = {"Half load", "Full load", "Overload"};
    for (int state = 1; state <= 3; ++state)
        if (!calls.other(states->addStateInfo(state, names[state - 1], loads[state - 1], StateInfoBlock::TIME)))
            return calls.ended();
    if (!calls.write(db->writeBlock(states.get()))) return calls.ended();
    PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
    for (int state = 1; state <= 3; ++state)
        if (!calls.other(geometry->addElementBlockForState(0, 2, state, 1))) return calls.ended();
    if (!calls.write(db->writeBlock(geometry.get()))) return calls.ended();
    PtrRef<ResultValuesBlock> values(new ResultValuesBlock(13, ResultValuesBlock::SCALAR1D, false));
    if (!calls.other(values->setMapToBlockId(1, Block::NODES)) ||
        !calls.other(values->setResultValues(temperatures(1.5f))) || !calls.write(db->writeBlock(values.get())))
        return calls.ended();
    PtrRef<ResultBlock> temperature(new ResultBlock(10, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    temperature->setName("Temperature");
    if (!calls.other(temperature->name() == Str("Temperature"))) return calls.ended();
    temperature->setResultId(1);
    for (int state = 1; state <= 3; ++state)
        if (!calls.other(temperature->addResultValuesBlock(10 + state, state))) return calls.ended();
    if (!calls.write(db->writeBlock(temperature.get()))) return calls.ended();
    calls.write(closeFile(file.get()));
    return calls.ended();
}

// What an archive holds, as read through the library: each database's
// block counts and every block's presence, each case's name.
struct Contents {
    bool opened = false;
    size_t databases = 0, cases = 0, blocks = 0;
    bool readAll = false; // every block and case read
    bool operator==(const Contents& o) const {
        return opened == o.opened && databases == o.databases && cases == o.cases && blocks == o.blocks &&
               readAll == o.readAll;
    }
};

inline Contents readContents(const std::string& path, const std::string& password = std::string()) {
    Contents contents;
    PtrRef<File> file(new File);
    contents.opened = opened(file->open(path.c_str(), password.c_str()));
    if (!contents.opened) return contents;
    contents.databases = file->databaseCount();
    contents.cases = file->fileCaseCount();
    bool all = true;
    for (size_t d = 0; d < contents.databases; ++d) {
        Database* db = file->database(d);
        if (!db) {
            all = false;
            continue;
        }
        for (int type = Block::NODES; type < Block::SET; ++type) {
            const size_t count = db->blockCount(static_cast<Block::BlockType>(type));
            contents.blocks += count;
            for (size_t b = 0; b < count; ++b)
                if (!db->blockByIndex(static_cast<Block::BlockType>(type), b)) all = false;
        }
    }
    for (size_t c = 0; c < contents.cases; ++c)
        if (!file->fileCase(c)) all = false;
    contents.readAll = all && closeFile(file.get());
    return contents;
}

} // namespace oomsweep
