#pragma once

// A fresh document store per test, installed as the application's store, and a scratch
// folder for saved files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "document/dGlobal.h"
#include "model/uControlFile.h"

// The text of the E that f throws; another exception type escapes and fails the test.
template <class E, class F>
std::string ThrownMessage(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FStore = std::make_unique<TdmGlobal>();
        dmGlobal = FStore.get();
        std::string pattern = (std::filesystem::temp_directory_path() / "model-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        FScratch = pattern;
    }

    void TearDown() override
    {
        dmGlobal = nullptr;
        FStore.reset();
        std::error_code ec;
        std::filesystem::remove_all(FScratch, ec);
    }

    static std::string Fixture(const std::string& name)
    {
        return std::string(NIMRA_FIXTURES_DIR) + "/model/" + name;
    }

    std::string ScratchFile(const std::string& name) const { return (FScratch / name).string(); }

    static std::string ReadBytes(const std::string& fileName)
    {
        std::ifstream in(fileName, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // What the store would write now, read back as bytes.
    std::string SavedDocument()
    {
        const std::string name = ScratchFile("peek.xml");
        dmGlobal->ControlFile.SaveToFile(name);
        return ReadBytes(name);
    }

    TdmGlobal& Store() { return *FStore; }

private:
    std::unique_ptr<TdmGlobal> FStore;
    std::filesystem::path FScratch;
};
