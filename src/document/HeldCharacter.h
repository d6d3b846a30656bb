#pragma once

// The first bytes of a character whose other bytes come with the next text written: two
// texts side by side in a document are written as one, so one may end inside a
// character that the next completes.

#include <cstddef>
#include <string_view>

namespace xml {

class HeldCharacter {
public:
    bool Holding() const { return FSize != 0; }

    // How many bytes the sequence that lead starts has; 1 for a byte that starts none.
    static std::size_t SequenceLength(unsigned char lead)
    {
        if ((lead & 0xE0) == 0xC0)
            return 2;
        if ((lead & 0xF0) == 0xE0)
            return 3;
        if ((lead & 0xF8) == 0xF0)
            return 4;
        return 1;
    }

    // start: a lead byte and fewer of the bytes after it than its sequence has.
    void Hold(std::string_view start)
    {
        FLength = SequenceLength(static_cast<unsigned char>(start[0]));
        FSize = start.size();
        for (std::size_t i = 0; i < FSize; ++i)
            FBytes[i] = start[i];
    }

    // Takes from the front of text what the held character still lacks. Gives the
    // character's bytes once it has all of them, still to be checked, and empty while
    // text was too short to complete it.
    std::string_view Complete(std::string_view& text)
    {
        while (FSize < FLength && !text.empty()) {
            FBytes[FSize++] = text.front();
            text.remove_prefix(1);
        }
        if (FSize < FLength)
            return {};
        FSize = 0;
        return std::string_view(FBytes, FLength);
    }

private:
    char FBytes[4] = {};
    std::size_t FSize = 0;
    std::size_t FLength = 0;
};

} // namespace xml
