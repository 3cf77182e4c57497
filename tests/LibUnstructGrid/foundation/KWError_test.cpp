#include "KWError.h"

#include "wvk/Assert.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Report {
    std::string text;
    std::string file;
};

std::vector<Report>& reports()
{
    static std::vector<Report> r;
    return r;
}

void recordReport(const char* text, const char* fileName, int)
{
    reports().push_back({text, fileName ? fileName : ""});
}

// Records what the assertion routine logs, in a chosen report mode; restores
// the default mode 1 and the previous sink afterwards.
class KWErrorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reports().clear();
        m_previous = wvk::internal::setAssertLogSink(&recordReport);
        wvk::Assert::setReportMode(0);
    }
    void TearDown() override
    {
        wvk::internal::setAssertLogSink(m_previous);
        wvk::Assert::setReportMode(1);
    }

private:
    wvk::internal::AssertLogSink m_previous = nullptr;
};

} // namespace

TEST_F(KWErrorTest, StartsUnset)
{
    const KWError error;
    EXPECT_EQ(error.GetCode(), KW_ERR_NOT_SET);
    EXPECT_TRUE(error.GetMessage().IsEmpty());
}

TEST_F(KWErrorTest, SetErrorStoresTheCodeAndKeepsTheMessage)
{
    KWError::SetError(nullptr, 9);
    KWError error;
    KWError::SetUserDefinedMessage(&error, KWString("disk full"));
    EXPECT_EQ(error.GetCode(), KW_ERR_USER_DEFINED_MESSAGE);
    EXPECT_TRUE(error.GetMessage() == KWString("disk full"));
    KWError::SetError(&error, 9);
    EXPECT_EQ(error.GetCode(), 9);
    EXPECT_TRUE(error.GetMessage() == KWString("disk full"));
    KWError::SetUserDefinedMessage(nullptr, KWString("ignored"));
    EXPECT_TRUE(reports().empty());
}

TEST_F(KWErrorTest, ReservedCodesAreReportedAndStoredWhenExecutionContinues)
{
    KWError error;
    KWError::SetError(&error, 7);
    KWError::SetError(&error, KW_ERR_NOT_SET);
    EXPECT_EQ(error.GetCode(), KW_ERR_NOT_SET);
    KWError::SetError(&error, KW_ERR_USER_DEFINED_MESSAGE);
    EXPECT_EQ(error.GetCode(), KW_ERR_USER_DEFINED_MESSAGE);
    KWError::SetError(nullptr, KW_ERR_NOT_SET);
    ASSERT_EQ(reports().size(), 3u);
    EXPECT_EQ(reports()[0].text, "ASSERT:  (errorCode != KW_ERR_NOT_SET)");
    EXPECT_EQ(reports()[1].text, "ASSERT:  (errorCode != KW_ERR_USER_DEFINED_MESSAGE)");
    EXPECT_EQ(reports()[2].text, "ASSERT:  (errorCode != KW_ERR_NOT_SET)");
    for (const Report& r : reports()) {
        EXPECT_EQ(r.file, "LibUnstructGrid/KWOError");
    }
}

TEST_F(KWErrorTest, ThrowingModeLeavesTheRecordUntouched)
{
    wvk::Assert::setReportMode(3);
    KWError error;
    KWError::SetError(&error, 5);
    EXPECT_THROW(KWError::SetError(&error, KW_ERR_USER_DEFINED_MESSAGE), std::logic_error);
    EXPECT_EQ(error.GetCode(), 5);
}
