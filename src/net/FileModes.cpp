#include "net/FileModes.h"

#include <sstream>

namespace http {

namespace {

// "rw-r-----" to 0640; s and t stand for x with a special bit, which a published file does
// not take over.
int Bits(const std::string& permissions)
{
    int mode = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        const char c = permissions[i + 1];
        const char granted = "rwx"[i % 3];
        const bool set = c == granted || (i % 3 == 2 && (c == 's' || c == 't'));
        if (set)
            mode |= 1 << (8 - i);
    }
    return mode;
}

} // namespace

int ModeInLongListing(const std::string& listing, const std::string& name)
{
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 10 || line[0] != '-')
            continue;
        // Permissions, links, owner, group, size and three fields of the date; the name is
        // the rest of the line.
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 8 && fields >> field; ++i) {
        }
        std::string rest;
        std::getline(fields >> std::ws, rest);
        if (rest == name)
            return Bits(line);
    }
    return -1;
}

} // namespace http
