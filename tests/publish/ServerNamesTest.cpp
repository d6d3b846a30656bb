// The names pictures get on the server.

#include "publish/PublishAddress.h"
#include "publish/ServerNames.h"

#include <gtest/gtest.h>

#include <set>

TEST(ServerNames, SafeNamesKeepOnlyWhatAWebAddressTakesAsItStands)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Sea View.jpg", "sea-view.jpg"},
        {"IMG_0001.JPEG", "img_0001.jpeg"},
        {"a+b (1).png", "a-b--1-.png"},
        // One '-' a character, however many bytes it takes.
        {"\xC3\x89t\xC3\xA9.jpg", "-t-.jpg"},
        {"\xF0\x9F\x8C\x8A.gif", "-.gif"},
        {"x%20y#z?.webp", "x-20y-z-.webp"},
        // No hidden files, and no way up or out of the folder.
        {".htaccess", "-htaccess"},
        {"../up.jpg", "-.-up.jpg"},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(publish::SafeServerName(name), safe) << name;
}

TEST(ServerNames, ATakenNameGetsANumberBeforeItsExtension)
{
    std::set<std::string> taken = {"sea-view.jpg", "sea-view-2.jpg", "readme", ".jpg"};
    const auto isTaken = [&](const std::string& name) { return taken.count(name) > 0; };
    EXPECT_EQ(publish::UniqueServerName("other.jpg", isTaken), "other.jpg");
    EXPECT_EQ(publish::UniqueServerName("sea-view.jpg", isTaken), "sea-view-3.jpg");
    EXPECT_EQ(publish::UniqueServerName("readme", isTaken), "readme-2");
    EXPECT_EQ(publish::UniqueServerName(".jpg", isTaken), ".jpg-2");
    EXPECT_EQ(publish::ThumbnailName("sea-view.jpg", ".jpg"), "sea-view_t.jpg");
    EXPECT_EQ(publish::ThumbnailName("a.b.png", ".png"), "a.b_t.png");
    EXPECT_EQ(publish::ThumbnailName("plain", ".jpg"), "plain_t.jpg");
}

TEST(ServerNames, UploadingNamesAreHiddenAndTellBatchesApart)
{
    const std::string name = publish::HiddenName("a.jpg", "uploading");
    EXPECT_EQ(name.rfind(".a.jpg.", 0), 0u) << name;
    EXPECT_EQ(name.size() - name.rfind(".uploading"), std::string(".uploading").size()) << name;
    EXPECT_NE(name, publish::HiddenName("a.jpg", "uploading"));
}
