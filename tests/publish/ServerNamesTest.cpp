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
        // A run of replaced characters is one '-'.
        {"a+b (1).png", "a-b-1-.png"},
        {"x%20y#z?.webp", "x-20y-z-.webp"},
        {"a -- b.png", "a-b.png"},
        // Accented letters are their plain letters, composed or decomposed (e + U+0301).
        {"Lac d'Annecy \xC3\xA9t\xC3\xA9 2026.jpg", "lac-d-annecy-ete-2026.jpg"},
        {"\xC3\x89te\xCC\x81.jpg", "ete.jpg"},
        {"Stra\xC3\x9F\x65 \xC5\x81\xC3\xB3"
         "d\xC5\xBA \xC5\x92uvre.png",
         "strasse-lodz-oeuvre.png"},
        // One '-' a character, however many bytes it takes; never a name of dashes only.
        {"\xE6\x97\xA5\xE6\x9C\xAC x.jpg", "-x.jpg"},
        {"\xF0\x9F\x8C\x8A.gif", "picture.gif"},
        {"\xF0\x9F\x8C\x8A \xE2\x80\x94 !", "picture"},
        {"---.jpg", "picture.jpg"},
        // A sequence cut short at the end is no letter.
        {"a\xC3", "a-"},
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
