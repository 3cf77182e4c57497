/*
 * Checks a small value type that carries a file name, two forms of a function name and a line
 * number. Null texts read back as empty strings, so the accessors can be used without a null test.
 */
#include "wvk/CodeLocation.h"

#include <gtest/gtest.h>

#include <string>

namespace code_location_test {
namespace {

TEST(CodeLocation, DefaultAndStoredValues) {
    const wvk::CodeLocation none;
    EXPECT_STREQ(none.fileName(), "");
    EXPECT_STREQ(none.functionName(), "");
    EXPECT_STREQ(none.shortFunctionName(), "");
    EXPECT_STREQ(none.shortFileName(), "");
    // No line is -1, which keeps it apart from real line numbers.
    EXPECT_EQ(none.lineNumber(), -1);

    const char* file = "src/a/Block.cpp";
    const wvk::CodeLocation loc(file, "qen::kwfx::Block::Block(int)", "Block", 12);
    // This compares addresses, not characters: the caller's text has to outlive the location.
    EXPECT_EQ(loc.fileName(), file); // borrowed, not copied
    EXPECT_STREQ(loc.functionName(), "qen::kwfx::Block::Block(int)");
    EXPECT_STREQ(loc.shortFunctionName(), "Block");
    EXPECT_EQ(loc.lineNumber(), 12);

    const wvk::CodeLocation nulls(nullptr, nullptr, nullptr, 3);
    EXPECT_STREQ(nulls.fileName(), "");
    EXPECT_STREQ(nulls.functionName(), "");
    EXPECT_STREQ(nulls.shortFunctionName(), "");
}

TEST(CodeLocation, ShortFileName) {
    struct Case {
        const char* file;
        const char* shortName;
    };
    // The short name starts after the last slash, so a path that ends in one has an empty short
    // name.
    const Case cases[] = {
        {"/home/x/src/Block.cpp", "Block.cpp"},
        {"Block.cpp", "Block.cpp"},
        {"dir/", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(wvk::CodeLocation(c.file, "", "", 1).shortFileName(), c.shortName);
    }
}

TEST(CodeLocation, CopyAssignAndSwap) {
    wvk::CodeLocation a("a.cpp", "fa()", "fa", 1);
    wvk::CodeLocation b("b.cpp", "fb()", "fb", 2);
    a.swap(b);
    EXPECT_STREQ(a.fileName(), "b.cpp");
    EXPECT_STREQ(a.shortFunctionName(), "fb");
    EXPECT_EQ(a.lineNumber(), 2);
    EXPECT_STREQ(b.functionName(), "fa()");
    EXPECT_EQ(b.lineNumber(), 1);

    wvk::CodeLocation c;
    c = a;
    EXPECT_STREQ(c.fileName(), "b.cpp");
    EXPECT_EQ(c.lineNumber(), 2);
    // Assigning a location to itself must leave it unchanged.
    c = c;
    EXPECT_STREQ(c.functionName(), "fb()");

    const wvk::CodeLocation here = WVK_CODE_LOCATION;
    EXPECT_STREQ(here.shortFileName(), "CodeLocation_test.cpp");
    // The macro was expanded two lines above this one; keep the distance when adding lines.
    EXPECT_EQ(here.lineNumber(), __LINE__ - 2);
    // GoogleTest puts the body of a test into a method called TestBody.
    EXPECT_NE(std::string(here.functionName()).find("TestBody"), std::string::npos);
}

} // namespace
} // namespace code_location_test
