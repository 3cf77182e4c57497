#include "AssertRecorder.h"
#include "FormatApiTestSupport.h"
#include "qen/kwfx/File.h"
#include "wvk/Assert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kw_fx_component_test {
namespace {

using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::KWFxComponent;

using Texts = std::vector<std::string>;

const char* const kNotInitialized = "KWFx Component has not been properly initialized.";

// Runs in a process of its own (the component is initialised once per
// process): what a file and initialize do before the first initialisation,
// the report mode taken from the options, and the later calls. Gives the
// number of failed checks.
int firstInitialization(int action, int expectedMode) {
    int failures = 0;
    auto check = [&failures](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    AssertRecorder asserts(0);
    formatapitest::LogCapture log({"qen.comp.kwfx"});

    check(!KWFxComponent::isInitialized(), "not initialised after loading");
    qen::PtrRef<File> file(new File);
    check(!file->create("never.kwfx", FileSettings()), "create refused");
    check(asserts.take() == Texts{std::string("ASSERT:  '") + kNotInitialized + "'"}, "create reports");
    check(log.take() == Texts{kNotInitialized}, "create logs");
    check(!file->open("never.kwfx"), "open refused");
    check(asserts.take().size() == 1 && log.take() == Texts{kNotInitialized}, "open reports and logs");
    check(!file->openForAppend("never.kwfx"), "openForAppend refused");
    check(asserts.take().size() == 1 && log.take() == Texts{kNotInitialized}, "openForAppend reports and logs");
    check(file->internal_access() == nullptr, "no archive object");

    check(!KWFxComponent::initialize(nullptr), "null instance refused");
    check(asserts.take() == Texts{"instance"}, "null instance reported");
    check(!KWFxComponent::isInitialized(), "still not initialised");

    qen::InitializationOptions options;
    options.setFailedAssertAction(static_cast<qen::InitializationOptions::FailedAssertAction>(action));
    qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options);
    // The core set the same mode; only the format component's call may restore it.
    wvk::Assert::setReportMode(expectedMode == 0 ? 3 : 0);
    check(KWFxComponent::initialize(instance.get()), "initialised");
    check(KWFxComponent::isInitialized(), "flag set");
    check(wvk::Assert::reportMode() == expectedMode, "report mode from the options");

    // Later calls read nothing: the mode set in between stays.
    wvk::Assert::setReportMode(0);
    check(KWFxComponent::initialize(instance.get()), "second call");
    check(wvk::Assert::reportMode() == 0, "options not read again");
    check(!KWFxComponent::initialize(nullptr), "null instance after initialisation");
    check(KWFxComponent::isInitialized(), "stays initialised");
    check(asserts.take() == Texts{"instance"}, "null instance reported again");
    check(log.take().empty(), "nothing logged by initialize");
    return failures;
}

TEST(KWFxComponent, Version) {
    EXPECT_EQ(KWFxComponent::version(), 0x030B00u);
    EXPECT_EQ(KWFxComponent::versionString(), qen::Str("3.11.0"));
    EXPECT_EQ(static_cast<unsigned int>(qen::CoreComponent::version()), KWFxComponent::version());
}

TEST(KWFxComponent, FirstInitializationMapsTheFailedAssertAction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Public action -> framework report mode.
    const int modes[][2] = {{0, 0}, {1, 3}, {2, 1}, {3, 2}};
    for (const auto& m : modes) {
        SCOPED_TRACE("action " + std::to_string(m[0]));
        EXPECT_EXIT(std::exit(firstInitialization(m[0], m[1] == 2 ? 1 : m[1])), ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace kw_fx_component_test
