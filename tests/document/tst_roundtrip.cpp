// Files loaded through the store and saved again, compared byte for byte with the
// expected output kept beside each input (tests/fixtures/document/roundtrip).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentTestSupport.h"
#include "document/dGlobal.h"

using doctest_support::Fixture;
using doctest_support::ReadBytes;

namespace {

constexpr std::string_view kExpected = ".expected.xml";

// Every file of the folder takes part: an input is name.xml, its output name.expected.xml.
std::vector<std::string> FixtureFiles()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Fixture("roundtrip")))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> FixtureInputs()
{
    std::vector<std::string> inputs;
    for (const std::string& name : FixtureFiles())
        if (name.ends_with(".xml") && !name.ends_with(kExpected))
            inputs.push_back(name.substr(0, name.size() - 4));
    return inputs;
}

// A file that is neither an input nor the output of one would never be compared.
TEST(RoundTripFolder, HoldsOnlyInputsWithTheirExpectedOutputs)
{
    const std::vector<std::string> files = FixtureFiles();
    const std::set<std::string> present(files.begin(), files.end());
    const std::vector<std::string> inputs = FixtureInputs();
    ASSERT_FALSE(inputs.empty());
    std::size_t paired = 0;
    for (const std::string& input : inputs) {
        EXPECT_TRUE(present.count(input + std::string(kExpected))) << input << " has no output";
        paired += present.count(input + std::string(kExpected));
    }
    EXPECT_EQ(files.size(), inputs.size() + paired) << "a file without its input";
}

class RoundTrip : public doctest_support::ScratchFolder,
                  public ::testing::WithParamInterface<std::string> {};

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

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip, ::testing::ValuesIn(FixtureInputs()),
                         [](const auto& info) { return info.param; });

} // namespace
