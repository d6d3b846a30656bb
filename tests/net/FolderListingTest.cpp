// Reading the names out of folder listings as sftp, ftp and WebDAV servers send them.

#include "net/FolderListing.h"

#include <gtest/gtest.h>

using Names = std::vector<std::string>;

TEST(FolderListing, PlainListingsGiveOneNameALine)
{
    EXPECT_EQ(http::NamesOfPlainListing(".\n..\na.jpg\nb c.png\n"), (Names{"a.jpg", "b c.png"}));
    // ftp ends its lines with CR LF, and the last line may have no end at all.
    EXPECT_EQ(http::NamesOfPlainListing("thumbs\r\nx.jpg\r\ny.jpg"),
              (Names{"thumbs", "x.jpg", "y.jpg"}));
    EXPECT_EQ(http::NamesOfPlainListing(""), Names{});
}

TEST(FolderListing, DavListingsLeaveOutTheFolderAndDecodeNames)
{
    // lighttpd's answer: whole addresses, the folder first, a collection with its '/'.
    const std::string lighttpd =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n"
        "<D:response>\n<D:href>http://127.0.0.1:8080/site/pictures/</D:href>\n"
        "<D:propstat><D:prop><D:getcontentlength>0</D:getcontentlength></D:prop></D:propstat>"
        "</D:response>\n"
        "<D:response>\n<D:href>http://127.0.0.1:8080/site/pictures/sea%20view.jpg</D:href>\n"
        "</D:response>\n<D:response><D:href>http://127.0.0.1:8080/site/pictures/thumbs/"
        "</D:href></D:response>\n"
        "<D:response><D:href>http://127.0.0.1:8080/site/pictures/a&amp;b.jpg</D:href>"
        "</D:response></D:multistatus>\n";
    EXPECT_EQ(http::NamesOfDavListing(lighttpd, "/site/pictures/"),
              (Names{"sea view.jpg", "thumbs", "a&b.jpg"}));
    // Another server: paths only, a lower-case prefix, a default namespace, an encoded folder.
    const std::string other =
        "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/my%20site/p/</d:href></d:response>"
        "<d:response><d:href>/my%20site/p/x.png</d:href></d:response></d:multistatus>"
        "<multistatus xmlns=\"DAV:\"><response><href> /my%20site/p/y.png </href></response>"
        "<response><nohref>/my%20site/p/z.png</nohref></response></multistatus>";
    EXPECT_EQ(http::NamesOfDavListing(other, "/my%20site/p/"), (Names{"x.png", "y.png"}));
    EXPECT_EQ(http::NamesOfDavListing("<D:href>unclosed", "/p/"), Names{});
}
