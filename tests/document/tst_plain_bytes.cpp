// The word and vector checks that let the UTF-8 writer copy plain text in whole runs, and
// the copy of short texts: each against a byte-by-byte statement of what they must do.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "document/PlainBytes.h"
#include "document/ShortCopy.h"

namespace {

// Printable ASCII; in text outside markup, not one of the characters written as a
// reference. A tab stands as it is in the file, but the checks leave it to the byte loop.
bool IsPlain(unsigned char byte, bool escape)
{
    if (byte < 0x20 || byte >= 0x80)
        return false;
    const std::string references = "\"&'<>";
    return !escape || references.find(static_cast<char>(byte)) == std::string::npos;
}

struct PrefixCase {
    const char* name;
    bool escape;
    std::size_t (*prefix)(const char*, std::size_t);
};

void PrintTo(const PrefixCase& row, std::ostream* out)
{
    *out << row.name;
}

class PlainPrefix : public ::testing::TestWithParam<PrefixCase> {};

// Every byte value at every position of texts that end inside and at the end of a word or
// vector, with bytes after the text that are not plain: the count stops exactly at the
// first byte that is not plain, and at the end of the text otherwise.
TEST_P(PlainPrefix, StopsAtTheFirstByteThatIsNotPlain)
{
    const auto& row = GetParam();
    for (std::size_t size = 1; size <= 40; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string buffer(size, 'a');
                buffer[at] = static_cast<char>(byte);
                buffer.append(xml::plain::kReadsPast, '<');
                const std::size_t expected =
                    IsPlain(static_cast<unsigned char>(byte), row.escape) ? size : at;
                ASSERT_EQ(row.prefix(buffer.data(), size), expected)
                    << "size " << size << ", byte " << byte << " at " << at;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, PlainPrefix,
    ::testing::Values(PrefixCase{"WordsInMarkup", false, &xml::plain::PrefixByWords<false>},
                      PrefixCase{"WordsInText", true, &xml::plain::PrefixByWords<true>}
#if defined(__SSE2__)
                      ,
                      PrefixCase{"VectorsInMarkup", false, &xml::plain::PrefixByVectors<false>},
                      PrefixCase{"VectorsInText", true, &xml::plain::PrefixByVectors<true>}
#endif
                      ),
    [](const auto& info) { return std::string(info.param.name); });

// Every size the writer copies this way, from a source exactly that long (so that a read
// before or past it is a fault the sanitizers report), into a buffer whose bytes after the
// copy must stay as they were.
TEST(ShortCopy, CopiesEverySizeUpToSixtyFourAndNothingMore)
{
    for (std::size_t size = 0; size <= 64; ++size) {
        std::string source;
        for (std::size_t i = 0; i < size; ++i)
            source += static_cast<char>('0' + i % 64);
        std::string target(64 + 16, '#');
        xml::CopyShort(target.data(), source.data(), size);
        EXPECT_EQ(target.substr(0, size), source) << "size " << size;
        EXPECT_EQ(target.substr(size), std::string(target.size() - size, '#')) << "size " << size;
    }
}

} // namespace
