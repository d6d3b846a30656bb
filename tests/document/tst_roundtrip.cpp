// Files loaded through the store and saved again, compared byte for byte with the
// expected output kept beside each input (tests/fixtures/document/roundtrip).

#include <gtest/gtest.h>

#include <string>

#include "DocumentTestSupport.h"
#include "document/dGlobal.h"

using doctest_support::Fixture;
using doctest_support::ReadBytes;

namespace {

class RoundTrip : public doctest_support::ScratchFolder,
                  public ::testing::WithParamInterface<const char*> {};

TEST_P(RoundTrip, SavesTheExpectedBytes)
{
    const std::string name = GetParam();
    TdmGlobal store;
    store.ControlFile.SetActive(false);
    store.ControlFile.SetFileName(Fixture("roundtrip/" + name + ".xml").string());
    store.ControlFile.SetActive(true);
    const std::string saved = PathIn("saved.xml");
    store.ControlFile.SaveToFile(saved);
    EXPECT_EQ(ReadBytes(saved), ReadBytes(Fixture("roundtrip/" + name + ".expected.xml")));

    // What the editor writes, it reads back to the same tree.
    store.ControlFile.SetActive(false);
    store.ControlFile.SetFileName(saved);
    store.ControlFile.SetActive(true);
    const std::string again = PathIn("again.xml");
    store.ControlFile.SaveToFile(again);
    EXPECT_EQ(ReadBytes(again), ReadBytes(saved));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip,
                         ::testing::Values("comments", "cdata", "processing_instruction", "doctype",
                                           "attributes", "self_closing", "namespace_prefixes",
                                           "tab_indented_images", "utf8_bom", "windows1252",
                                           "koi8r", "utf16_description",
                                           "utf16_big_endian_no_declaration",
                                           "character_references"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
