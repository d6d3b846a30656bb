#include <gtest/gtest.h>

#include "model/URLFileName.h"

namespace {

struct UrlCase {
    const char* url;
    const char* fileName;
};

class URLFileNameTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(URLFileNameTest, GivesTheTextAfterTheLastSlash)
{
    EXPECT_EQ(URLFileName(GetParam().url), GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(
    Table, URLFileNameTest,
    ::testing::Values(UrlCase{"http://example.com/pics/sunset.jpg", "sunset.jpg"},
                      UrlCase{"http://example.com/pics/", ""}, UrlCase{"sunset.jpg", "sunset.jpg"},
                      UrlCase{"", ""}, UrlCase{"/", ""}, UrlCase{"/sunset.jpg", "sunset.jpg"},
                      // The query is not treated specially: its slash counts too.
                      UrlCase{"http://example.com/get.php?file=pics/sunset.jpg", "sunset.jpg"},
                      UrlCase{"http://example.com/get.php?file=sunset.jpg",
                              "get.php?file=sunset.jpg"},
                      // Only "/" separates; a backslash is part of the name.
                      UrlCase{"C:\\pics\\sunset.jpg", "C:\\pics\\sunset.jpg"}));

} // namespace
