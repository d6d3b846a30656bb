#pragma once

// Helpers shared by the document tests: fixture files, scratch folders and byte
// conversions that the tests use to state expected bytes independently of the code.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>

namespace doctest_support {

inline std::filesystem::path Fixture(const std::string& relative)
{
    return std::filesystem::path(NIMRA_FIXTURES_DIR) / "document" / relative;
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out) << "cannot write " << path;
}

// UTF-8 text as UTF-16 code units in the given byte order (BMP and supplementary).
inline std::string Utf16(const std::u32string& text, bool littleEndian)
{
    std::string out;
    const auto unit = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    };
    for (char32_t c : text) {
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

inline std::u32string Widen(const std::string& ascii)
{
    return std::u32string(ascii.begin(), ascii.end());
}

// A fresh folder per test, removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        folder = std::filesystem::temp_directory_path() /
                 ("nimra-document-tests-" + std::to_string(::getpid())) / name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        std::error_code ignored; // the per-process parent goes once its last folder has gone
        std::filesystem::remove(folder.parent_path(), ignored);
    }

    std::string PathIn(const std::string& name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

} // namespace doctest_support
