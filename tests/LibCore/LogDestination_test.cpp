/*
 * Checks how a log event becomes text and where that text ends up: in the event value itself, in a
 * formatted line, on standard error and in a file. The format tests call the static formatLine of
 * each destination, while the writing tests go through log() and compare the captured stream or
 * the file content. File tests work in a temporary directory of their own and read the file back
 * while the destination object still exists, so they also depend on each line having left the
 * stream buffer when log() returns.
 */
#include "wvk/LogDestination.h"
#include "wvk/LogManager.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace log_destination_test {
namespace {

// Path, signature and short name differ on purpose: formatted lines must show the signature "void
// ns::f(int)" but only the last path component, "a.cpp", with the line number.
const wvk::CodeLocation kWhere("/home/me/src/a.cpp", "void ns::f(int)", "f", 12);

// The default location carries no names and line -1, which keeps the location part out of the
// formatted line even at level 1.
wvk::LogEvent event(int level, const wvk::String& message, const wvk::CodeLocation& at = wvk::CodeLocation()) {
    return wvk::LogEvent("qen.comp.Core", message, level, at);
}

TEST(LogEvent, DefaultsCopiesAndSwaps) {
    const wvk::LogEvent empty;
    EXPECT_TRUE(empty.source().isEmpty());
    EXPECT_TRUE(empty.message().isEmpty());
    // A default event is not neutral: level 1 is the one formatted as ERROR, and -1 is the line
    // number that means no line.
    EXPECT_EQ(empty.level(), 1);
    EXPECT_EQ(empty.location().lineNumber(), -1);

    wvk::LogEvent a = event(3, "m", kWhere);
    wvk::LogEvent b;
    b = a;
    EXPECT_EQ(b.message(), wvk::String("m"));
    EXPECT_EQ(b.location().lineNumber(), 12);
    // The assignment runs first, puts the default level 1 into a and yields a itself. The swap
    // then trades that with b, which still holds level 3, so a ends at 3 and b at 1.
    b.swap(a = wvk::LogEvent());
    EXPECT_EQ(a.level(), 3);
    EXPECT_EQ(b.level(), 1);
}

// One event and the text each formatter must give for it. Neither text ends in a newline, because
// log() adds that when it writes.
struct LineCase {
    int level;
    wvk::CodeLocation at;
    const char* console;
    const char* file;
};

TEST(LogDestinationFormat, LinesByLevelAndLocation) {
    const LineCase cases[] = {
        {1, kWhere, "ERROR: m\n        -func: void ns::f(int)\n        -file: a.cpp(12)",
         "qen.comp.Core**ERROR**: m\n        -func: void ns::f(int)\n        -file: a.cpp(12)"},
        {1, wvk::CodeLocation(), "ERROR: m", "qen.comp.Core**ERROR**: m"},
        // The file part shows for a file without a line and for a line without a file.
        {1, wvk::CodeLocation("b.cpp", "", "", -1), "ERROR: m\n        -file: b.cpp(-1)",
         "qen.comp.Core**ERROR**: m\n        -file: b.cpp(-1)"},
        {1, wvk::CodeLocation(nullptr, nullptr, nullptr, 0), "ERROR: m\n        -file: (0)",
         "qen.comp.Core**ERROR**: m\n        -file: (0)"},
        {1, wvk::CodeLocation("", "g", "g", -1), "ERROR: m\n        -func: g",
         "qen.comp.Core**ERROR**: m\n        -func: g"},
        {2, kWhere, "warn:  m", "qen.comp.Core(warn):  m"},
        {3, kWhere, "info:  m", "qen.comp.Core(i): m"},
        {4, kWhere, "debug: m", "qen.comp.Core(d): m"},
        {0, kWhere, "", ""},
        {5, kWhere, "", ""},
        {-1, kWhere, "", ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.level);
        const wvk::LogEvent e = event(c.level, "m", c.at);
        EXPECT_EQ(wvk::LogDestinationConsole::formatLine(e).toStdString(), c.console);
        EXPECT_EQ(wvk::LogDestinationFile::formatLine(e).toStdString(), c.file);
    }
}

TEST(LogDestinationConsole, WritesLatin1LinesToStandardError) {
    wvk::ref<wvk::LogDestinationConsole> console = new wvk::LogDestinationConsole;
    EXPECT_EQ(console->targetName(), wvk::String("Console"));
    // The characters straddle the limit of what is written as one byte: 0xE9 and 0xFE pass
    // through, while 0xFF, 0x100 and 0x20AC each become '?', hence three question marks.
    std::wstring text = L"x";
    text += wchar_t(0xE9);
    text += wchar_t(0xFE);
    text += wchar_t(0xFF);
    text += wchar_t(0x100);
    text += wchar_t(0x20AC);

    ::testing::internal::CaptureStderr();
    console->log(event(1, "boom", kWhere));
    console->log(event(2, text));
    // An unknown level formats to an empty text, yet log() still ends the line, which accounts for
    // the lone newline at the end of the output.
    console->log(event(7, "gone"));
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "ERROR: boom\n        -func: void ns::f(int)\n        -file: a.cpp(12)\n"
                   "warn:  x\xE9\xFE???\n"
                   "\n");
}

TEST(LogDestinationConsole, NullTextIsAFailedCheck) {
    AssertRecorder rec(0);
    ::testing::internal::CaptureStderr();
    // The null call must write nothing at all, not even the newline its second argument asks for.
    // The output is therefore "ab" and one newline, which comes from the "b" call.
    wvk::LogDestinationConsole::writeString(nullptr, true);
    wvk::LogDestinationConsole::writeString("a", false);
    wvk::LogDestinationConsole::writeString("b", true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ab\n");
    EXPECT_EQ(rec.take(), std::vector<std::string>{"theString"});
}

// Gives each test an empty directory and removes it afterwards. Files have to be named through
// path(), since an unregistered one would keep the directory from being removed.
class LogDestinationFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qen-logfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // A registered path may be a file, a directory or missing, so both removals are tried and
        // failures ignored. The parent goes last because rmdir takes only empty directories.
        for (const std::string& f : created) {
            std::remove(f.c_str());
            rmdir(f.c_str());
        }
        rmdir(dir.c_str());
    }
    // Registers the name without creating anything. It returns a copy, as a reference into the
    // vector could dangle after the next push_back.
    std::string path(const std::string& name) {
        created.push_back(dir + "/" + name);
        return created.back();
    }
    static bool exists(const std::string& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0;
    }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The temporary stream is flushed and closed at the end of the statement, so the content is on
    // disk before a destination opens the file.
    static void write(const std::string& p, const std::string& content) {
        std::ofstream(p, std::ios::binary) << content;
    }

    std::string dir;
    std::vector<std::string> created;
};

TEST_F(LogDestinationFileTest, TruncatesAtFirstWriteThenAppends) {
    const std::string a = path("a.log");
    const std::string b = path("b.log");
    write(a, "old a\n");
    write(b, "old b\n");

    wvk::ref<wvk::LogDestinationFile> fa = new wvk::LogDestinationFile(wvk::String(a));
    wvk::ref<wvk::LogDestinationFile> fb = new wvk::LogDestinationFile(wvk::String(b));
    EXPECT_EQ(fa->targetName(), wvk::String(a));
    // Construction leaves the file alone; a destination that never writes never touches it.
    EXPECT_EQ(read(a), "old a\n");

    fa->log(event(1, "first", kWhere));
    fa->log(event(2, "second"));
    fa->log(event(3, "third"));
    fa->log(event(4, "fourth"));
    fa->log(event(0, "none"));
    // The first write through fb must still truncate "old b", although fa has written already:
    // whether a file was started is remembered per destination object.
    fb->log(event(3, "only"));
    fb->log(event(3, "more"));

    EXPECT_EQ(read(a), "qen.comp.Core**ERROR**: first\n        -func: void ns::f(int)\n        -file: a.cpp(12)\n"
                       "qen.comp.Core(warn):  second\n"
                       "qen.comp.Core(i): third\n"
                       "qen.comp.Core(d): fourth\n"
                       "\n");
    EXPECT_EQ(read(b), "qen.comp.Core(i): only\nqen.comp.Core(i): more\n");
    // Letting go of one destination must not disturb the file of the other.
    fa = nullptr;
    EXPECT_EQ(read(b), "qen.comp.Core(i): only\nqen.comp.Core(i): more\n");
}

TEST_F(LogDestinationFileTest, FailedOpenDropsTheMessageAndKeepsTruncating) {
    const std::string p = path("target");
    ASSERT_EQ(mkdir(p.c_str(), 0700), 0); // a directory cannot be opened for writing
    wvk::ref<wvk::LogDestinationFile> f = new wvk::LogDestinationFile(wvk::String(p));
    // This open fails and the message is lost, but the attempt must not count as the first write.
    // Otherwise "kept" would be appended after "stale" instead of replacing it.
    f->log(event(2, "lost"));
    ASSERT_EQ(rmdir(p.c_str()), 0);
    write(p, "stale\n");
    f->log(event(2, "kept"));
    f->log(event(2, "appended"));
    EXPECT_EQ(read(p), "qen.comp.Core(warn):  kept\nqen.comp.Core(warn):  appended\n");
}

TEST_F(LogDestinationFileTest, Utf8PathAndLatin1Content) {
    // The same character 0xE9 is encoded in two ways here: as the UTF-8 bytes C3 A9 in the file
    // name, and as the single byte E9 in the content.
    std::wstring name = wvk::String(dir).toStdWString() + L"/log-";
    name += wchar_t(0xE9);
    name += L".txt";
    const std::string utf8Path = path("log-\xC3\xA9.txt");
    wvk::ref<wvk::LogDestinationFile> f = new wvk::LogDestinationFile(wvk::String(name));
    std::wstring text = L"caf";
    text += wchar_t(0xE9);
    // This character has no Latin-1 byte and is written as '?'.
    text += wchar_t(0x3A9);
    f->log(wvk::LogEvent(wvk::String(L"n"), wvk::String(text), 3, wvk::CodeLocation()));
    ASSERT_TRUE(exists(utf8Path));
    EXPECT_EQ(read(utf8Path), "n(i): caf\xE9?\n");
}

TEST_F(LogDestinationFileTest, ConcurrentLinesDoNotInterleave) {
    const std::string p = path("threads.log");
    wvk::ref<wvk::LogManager> manager = new wvk::LogManager;
    // Set before any thread starts: the loggers "qen.t0" to "qen.t5" have no "qen" parent and so
    // take the root's destination when they are first looked up.
    manager->setDestination("", new wvk::LogDestinationFile(wvk::String(p)));
    const int threads = 6;
    const int perThread = 150;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop goes on changing it; the manager
        // can be captured by reference since all threads are joined before it goes away.
        pool.emplace_back([&manager, t] {
            const wvk::String name = wvk::String("qen.t%1").arg(t);
            for (int i = 0; i < perThread; ++i) {
                // The logger is looked up again for each message, so the threads also compete in
                // the manager's lookup and not just in the file write.
                manager->logger(name)->warning(wvk::String("message %1 of thread %2").arg(i).arg(t));
            }
        });
    }
    for (std::thread& th : pool) th.join();

    std::istringstream lines(read(p));
    std::string line;
    std::vector<int> next(threads, 0);
    int count = 0;
    while (std::getline(lines, line)) {
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "qen.t%d(warn):  message %d of thread", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < threads);
        // The scan ignores whatever follows its last match, so the line is rebuilt and compared in
        // full to catch a fragment of another line at its end.
        EXPECT_EQ(line, "qen.t" + std::to_string(t) + "(warn):  message " + std::to_string(i) + " of thread " +
                            std::to_string(t));
        // Lines of different threads may alternate freely, but each thread's own numbers must run
        // 0, 1, 2 and so on without a gap.
        EXPECT_EQ(i, next[t]++);
        ++count;
    }
    EXPECT_EQ(count, threads * perThread);
}

} // namespace
} // namespace log_destination_test
