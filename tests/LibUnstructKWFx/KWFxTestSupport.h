#pragma once

#include "KWFxZipArchive.h"
#include "PeakResident.h"
#include "RecordingDestination.h"
#include "RunCommand.h"
#include "wvk/LogManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace kwfxtest {

// Records the messages of one logger (error level unless asked otherwise)
// and restores its level and destination afterwards.
class LogCapture {
public:
    explicit LogCapture(const char* name = "qen.wvk.unstruct.kwfx", int level = 1)
        : m_logger(wvk::LogManager::instance()->logger(name)), m_previousLevel(m_logger->level()),
          m_previousDestination(m_logger->destination()), m_recorder(new RecordingDestination) {
        m_logger->setLevel(level);
        m_logger->setDestination(m_recorder.p());
    }
    ~LogCapture() {
        m_logger->setLevel(m_previousLevel);
        m_logger->setDestination(m_previousDestination.p());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages logged so far, in order; clears the record.
    std::vector<std::string> take() {
        std::vector<std::string> messages;
        for (const wvk::LogEvent& e : m_recorder->events()) messages.push_back(e.message().toStdString());
        m_recorder = new RecordingDestination;
        m_logger->setDestination(m_recorder.p());
        return messages;
    }

private:
    wvk::Logger* m_logger;
    int m_previousLevel;
    wvk::ref<wvk::LogDestination> m_previousDestination;
    wvk::ref<RecordingDestination> m_recorder;
};

using qentest::CommandResult;
using qentest::run;

// Bytes that compress like FEM data: slowly varying floats with noise.
inline std::vector<unsigned char> femLikeBytes(size_t floats, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<unsigned char> bytes(floats * 4);
    for (size_t i = 0; i < floats; ++i) {
        float v = static_cast<float>(i % 1000) * 0.5f + (i % 7 == 0 ? noise(rng) : 0.0f);
        std::memcpy(&bytes[i * 4], &v, 4);
    }
    return bytes;
}

inline std::vector<unsigned char> randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<unsigned char> bytes(n);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
    return bytes;
}

// For ZIP images built byte by byte: little-endian fields.
inline void put16(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v & 0xff));
    out->push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void put32(std::string* out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// The central directory of count entries after the image's entries, then
// the end record pointing at it.
inline void appendDirectory(std::string* image, const std::string& directory, size_t count) {
    const uint32_t directoryOffset = static_cast<uint32_t>(image->size());
    *image += directory;
    put32(image, 0x06054b50);
    put16(image, 0);
    put16(image, 0);
    put16(image, static_cast<uint32_t>(count));
    put16(image, static_cast<uint32_t>(count));
    put32(image, static_cast<uint32_t>(directory.size()));
    put32(image, directoryOffset);
    put16(image, 0);
}

// Runs the read in a child process, with the peak resident memory reset at
// its start; the result, the logged errors and the growth of the peak come
// back through a pipe.
inline bool readInChild(const std::function<bool()>& read, LogCapture& log, std::vector<std::string>* errors,
                        size_t* growth) {
    std::string report;
    EXPECT_TRUE(qentest::runInMeasuredChild(
        [&] {
            const size_t before = qentest::peakResident();
            const bool result = read();
            const size_t after = qentest::peakResident();
            std::string out = std::to_string(result) + "\n" + std::to_string(after - std::min(after, before)) + "\n";
            for (const std::string& line : log.take()) out += line + "\n";
            return out;
        },
        &report));
    std::istringstream lines(report);
    std::string result, grown, line;
    std::getline(lines, result);
    std::getline(lines, grown);
    *growth = grown.empty() ? SIZE_MAX : static_cast<size_t>(std::stoull(grown));
    while (std::getline(lines, line)) errors->push_back(line);
    return result == "1";
}

// The read here, or with maxGrowth in a child process whose peak resident
// memory may grow by at most that; the errors logged until it returns.
inline bool readLogged(const std::function<bool()>& read, LogCapture& log, size_t maxGrowth,
                       std::vector<std::string>* errors) {
    bool result = false;
    std::vector<std::string> childErrors;
    if (maxGrowth == 0) {
        result = read();
    } else {
        size_t growth = 0;
        result = readInChild(read, log, &childErrors, &growth);
        EXPECT_LE(growth, maxGrowth);
    }
    *errors = log.take();
    errors->insert(errors->end(), childErrors.begin(), childErrors.end());
    return result;
}

// An entry's bytes, uncompressed and decrypted (throws as Extract does).
inline std::vector<unsigned char> extractEntry(KWFxZipArchive& zip, size_t index) {
    void* data = nullptr;
    size_t size = 0;
    zip.Extract(index, &data, &size);
    std::vector<unsigned char> bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    std::free(data);
    return bytes;
}

// Opens zip from the file at path, or from memFile where given: the open's
// refusal, else empty.
inline std::string openRefusal(KWFxZipArchive& zip, const std::string& path, KWFxZipMemFile* memFile,
                               int mode = KWFxZipArchive::OPEN_READONLY) {
    try {
        if (memFile)
            zip.Open(memFile, mode);
        else
            zip.Open(path.c_str(), mode);
    } catch (const KWFxZipException& e) {
        return e.GetErrorDescription();
    }
    return "";
}

} // namespace kwfxtest
