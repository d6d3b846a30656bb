/*
 * Runs URLFileName over a table of addresses, one test per row, and expects what follows the last
 * slash, or the whole input when it has none.
 */
#include <gtest/gtest.h>

#include "model/URLFileName.h"

namespace {

struct UrlCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    const char* url;
    const char* fileName;
};

class URLFileNameTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(URLFileNameTest, GivesTheTextAfterTheLastSlash)
{
    // Compares contents only while one side is a string class; two char pointers would compare as
    // addresses.
    EXPECT_EQ(URLFileName(GetParam().url), GetParam().fileName);
}

// The lambda at the end replaces the default numbering, so a failing row shows as ".../FolderOnly"
// rather than ".../1".
INSTANTIATE_TEST_SUITE_P(
    Table, URLFileNameTest,
    ::testing::Values(
        UrlCase{"FileAfterTheFolders", "http://example.com/pics/sunset.jpg", "sunset.jpg"},
        UrlCase{"FolderOnly", "http://example.com/pics/", ""},
        UrlCase{"NameWithoutSlash", "sunset.jpg", "sunset.jpg"}, UrlCase{"Empty", "", ""},
        UrlCase{"SlashOnly", "/", ""},
        UrlCase{"FileAfterALeadingSlash", "/sunset.jpg", "sunset.jpg"},
        // The query is not treated specially: its slash counts too.
        UrlCase{"SlashInTheQuery", "http://example.com/get.php?file=pics/sunset.jpg", "sunset.jpg"},
        UrlCase{"QueryWithoutSlash", "http://example.com/get.php?file=sunset.jpg",
                "get.php?file=sunset.jpg"},
        // Only "/" separates; a backslash is part of the name.
        UrlCase{"BackslashesBelongToTheName", "C:\\pics\\sunset.jpg", "C:\\pics\\sunset.jpg"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
