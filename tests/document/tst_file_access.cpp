// Saving replaces the file only when the whole new content is on disk: a failed save
// keeps the old file and leaves no temporary file behind.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "DocumentTestSupport.h"
#include "document/FileAccess.h"
#include "document/XmlAccess.h"
#include "document/dGlobal.h"

using doctest_support::ReadBytes;
using doctest_support::WriteBytes;
namespace fs = std::filesystem;

namespace {

// Gives each test a scratch folder and its own store with one changed title, so the bytes of a
// finished save differ from the old content a test put there first.
class SafeSave : public doctest_support::ScratchFolder {
protected:
    void SetUp() override
    {
        // GoogleTest calls the most derived SetUp alone, so the base's part has to be started
        // here.
        ScratchFolder::SetUp();
        store.SetChannelValue("title", "New");
    }

    // Counts direct entries whatever their names, so a leftover temporary file shows up without
    // the test knowing what it would be called.
    std::size_t EntriesIn(const fs::path& path) const
    {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(path), fs::directory_iterator()));
    }

    std::string SaveFailure(const std::string& name)
    {
        try {
            store.ControlFile.SaveToFile(name);
        } catch (const EDocumentError& e) {
            return e.what();
        }
        // ADD_FAILURE lets the function go on and return a string; FAIL would need a void
        // function.
        ADD_FAILURE() << "saved " << name;
        return {};
    }

    TdmGlobal store;
};

TEST_F(SafeSave, ReplacesAnExistingFileAndLeavesNothingElse)
{
    WriteBytes(folder / "channel.xml",
               "old content that is longer than the new one will be, by far, really");
    store.ControlFile.SaveToFile(PathIn("channel.xml"));
    EXPECT_EQ(
        ReadBytes(folder / "channel.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<provider>\r\n  <title>New</title>\r\n</provider>\r\n");
    EXPECT_EQ(EntriesIn(folder), 1u);
}

TEST_F(SafeSave, KeepsThePermissionBitsOfTheFileItReplaces)
{
    WriteBytes(folder / "channel.xml", "old");
    // Mode 0640 is set after writing, so the umask has no part in it. A new file put in place of
    // the old one has to be given these bits.
    fs::permissions(folder / "channel.xml",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    store.ControlFile.SaveToFile(PathIn("channel.xml"));
    EXPECT_EQ(fs::status(folder / "channel.xml").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SafeSave, WritesThroughALinkToTheFileItNames)
{
    WriteBytes(folder / "real.xml", "old");
    fs::create_symlink("real.xml", folder / "link.xml");
    store.ControlFile.SaveToFile(PathIn("link.xml"));
    // A rename onto the link's own name would turn the link into a plain file and leave real.xml
    // old; this check and the next rule that out.
    EXPECT_TRUE(fs::is_symlink(folder / "link.xml"));
    EXPECT_NE(ReadBytes(folder / "real.xml").find("<title>New</title>"), std::string::npos);
    EXPECT_EQ(EntriesIn(folder), 2u);
}

TEST_F(SafeSave, AFolderInThePlaceOfTheFileSurvives)
{
    fs::create_directory(folder / "channel.xml");
    WriteBytes(folder / "channel.xml" / "inside.txt", "kept");
    EXPECT_EQ(SaveFailure(PathIn("channel.xml")),
              "Cannot create file \"" + PathIn("channel.xml") + "\". Is a directory");
    EXPECT_EQ(ReadBytes(folder / "channel.xml" / "inside.txt"), "kept");
    EXPECT_EQ(EntriesIn(folder), 1u);
}

TEST_F(SafeSave, AFolderThatDoesNotExistFailsWithItsReason)
{
    EXPECT_EQ(SaveFailure(PathIn("absent/channel.xml")), "Cannot create file \"" +
                                                             PathIn("absent/channel.xml") +
                                                             "\". No such file or directory");
    EXPECT_EQ(EntriesIn(folder), 0u);
}

TEST_F(SafeSave, AReadOnlyFileIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write any file";
    WriteBytes(folder / "channel.xml", "old");
    // Renaming over a file asks for write permission on its folder, not on the file, so a save
    // that replaces by renaming is refused here only if the file's own permission is looked at
    // too.
    fs::permissions(folder / "channel.xml", fs::perms::owner_read);
    EXPECT_EQ(SaveFailure(PathIn("channel.xml")),
              "Cannot create file \"" + PathIn("channel.xml") + "\". Permission denied");
    EXPECT_EQ(ReadBytes(folder / "channel.xml"), "old");
    EXPECT_EQ(EntriesIn(folder), 1u);
}

TEST_F(SafeSave, AFolderWithoutWriteRightKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write any folder";
    fs::create_directory(folder / "locked");
    WriteBytes(folder / "locked" / "channel.xml", "old");
    // Without the write right no entry can be created or renamed in the folder, though the file in
    // it can still be reached.
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string target = (folder / "locked" / "channel.xml").string();
    EXPECT_EQ(SaveFailure(target), "Cannot create file \"" + target + "\". Permission denied");
    // Deleting the file later needs the write right on its folder, so it is given back here.
    fs::permissions(folder / "locked", fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(folder / "locked" / "channel.xml"), "old");
    EXPECT_EQ(EntriesIn(folder / "locked"), 1u);
}

TEST_F(SafeSave, ATextThatCannotBeWrittenLeavesTheOldFile)
{
    WriteBytes(folder / "channel.xml", "old");
    // Only code that edits the tree directly can put such text there; the store refuses it.
    xml::FindChild(*store.ControlFile.Tree()->DocumentElement(), "title")
        ->ChildAt(0)
        ->SetValue("\xFF");
    // The byte 0xFF occurs nowhere in valid UTF-8, so this save fails on its content while path
    // and permissions are fine.
    EXPECT_THROW(store.ControlFile.SaveToFile(PathIn("channel.xml")), EDocumentError);
    EXPECT_EQ(ReadBytes(folder / "channel.xml"), "old");
    EXPECT_EQ(EntriesIn(folder), 1u);
}

TEST_F(SafeSave, ARelativeNameIsShownAsItsFullPath)
{
    // The current folder belongs to the whole process, so it is remembered and put back for the
    // tests that follow.
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    // The step into absent and back out is gone from the message, although absent does not exist
    // on disk.
    EXPECT_EQ(SaveFailure("absent/../absent/x.xml"),
              "Cannot create file \"" + PathIn("absent/x.xml") + "\". No such file or directory");
    fs::current_path(previous);
}

} // namespace
