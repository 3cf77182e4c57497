/*
 * Checks how an error record takes a code and a message, and how it treats its two reserved codes.
 * The setters get the record by pointer and accept null. A recorder must exist before the calls it
 * watches: built with 0 it collects failed assertions and lets execution go on, built with 3 it
 * makes them throw.
 */
#include "KWError.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kw_error_test {
namespace {

TEST(KWError, StartsUnset)
{
    const KWError error;
    EXPECT_EQ(error.GetCode(), KW_ERR_NOT_SET);
    EXPECT_TRUE(error.GetMessage().IsEmpty());
}

TEST(KWError, SetErrorStoresTheCodeAndKeepsTheMessage)
{
    AssertRecorder recorder(0);
    KWError::SetError(nullptr, 9);
    KWError error;
    KWError::SetUserDefinedMessage(&error, KWString("disk full"));
    EXPECT_EQ(error.GetCode(), KW_ERR_USER_DEFINED_MESSAGE);
    EXPECT_TRUE(error.GetMessage() == KWString("disk full"));
    // Only the code is replaced, so the text of the earlier message outlives it.
    KWError::SetError(&error, 9);
    EXPECT_EQ(error.GetCode(), 9);
    EXPECT_TRUE(error.GetMessage() == KWString("disk full"));
    KWError::SetUserDefinedMessage(nullptr, KWString("ignored"));
    EXPECT_TRUE(recorder.take().empty());
}

TEST(KWError, ReservedCodesAreReportedAndStoredWhenExecutionContinues)
{
    AssertRecorder recorder(0);
    KWError error;
    KWError::SetError(&error, 7);
    KWError::SetError(&error, KW_ERR_NOT_SET);
    EXPECT_EQ(error.GetCode(), KW_ERR_NOT_SET);
    KWError::SetError(&error, KW_ERR_USER_DEFINED_MESSAGE);
    EXPECT_EQ(error.GetCode(), KW_ERR_USER_DEFINED_MESSAGE);
    // There is no record to write to, yet the code is still checked, which gives the third
    // expected entry.
    KWError::SetError(nullptr, KW_ERR_NOT_SET);
    const std::vector<std::string> expected = {
        "errorCode != KW_ERR_NOT_SET", "errorCode != KW_ERR_USER_DEFINED_MESSAGE", "errorCode != KW_ERR_NOT_SET"};
    EXPECT_EQ(recorder.take(), expected);
}

TEST(KWError, ThrowingModeLeavesTheRecordUntouched)
{
    AssertRecorder recorder(3);
    KWError error;
    KWError::SetError(&error, 5);
    try {
        KWError::SetError(&error, KW_ERR_USER_DEFINED_MESSAGE);
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("File: LibUnstructGrid/KWOError\n"), std::string::npos) << what;
    }
    // The assertion throws before the store, so the 5 from the earlier call survives.
    EXPECT_EQ(error.GetCode(), 5);
}

} // namespace
} // namespace kw_error_test
