#pragma once

// The bytes of a file as they are made, handed on in full pieces of a fixed size.

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

namespace xml {

class PieceBuffer {
public:
    // Large enough that writing costs few system calls, small beside any document.
    static constexpr std::size_t kPiece = std::size_t{64} * 1024;

    explicit PieceBuffer(const std::function<void(std::string_view)>& write)
        // Zeroed, so that encoders may read in it past what they wrote.
        : FStart(std::make_unique<char[]>(kPiece)), FNext(FStart.get()),
          FEnd(FStart.get() + kPiece), FWrite(write)
    {
    }
    PieceBuffer(const PieceBuffer&) = delete;
    PieceBuffer& operator=(const PieceBuffer&) = delete;

    // Nearly every call adds a few bytes to a piece that has room for them; only the call
    // that fills a piece takes the longer way.
    void Put(const char* data, std::size_t size)
    {
        if (size <= static_cast<std::size_t>(FEnd - FNext)) {
            std::memcpy(FNext, data, size);
            FNext += size;
            return;
        }
        PutAcross(data, size);
    }
    void Put(char c)
    {
        if (FNext == FEnd)
            Hand();
        *FNext++ = c;
    }

    // For an encoder that writes in place: it asks for the room its worst case needs, writes
    // from Next() and says where it stopped.
    std::size_t Room() const { return static_cast<std::size_t>(FEnd - FNext); }
    char* Next() const { return FNext; }
    void Filled(char* next) { FNext = next; }

    // Hands on what the piece holds so far; for the end of the file.
    void Hand()
    {
        if (FNext != FStart.get())
            FWrite(std::string_view(FStart.get(), static_cast<std::size_t>(FNext - FStart.get())));
        FNext = FStart.get();
    }

private:
    void PutAcross(const char* data, std::size_t size)
    {
        for (;;) {
            const auto room = static_cast<std::size_t>(FEnd - FNext);
            if (size <= room) {
                std::memcpy(FNext, data, size);
                FNext += size;
                return;
            }
            std::memcpy(FNext, data, room);
            FNext = FEnd;
            Hand();
            data += room;
            size -= room;
        }
    }

    std::unique_ptr<char[]> FStart;
    char* FNext;
    char* FEnd;
    const std::function<void(std::string_view)>& FWrite;
};

} // namespace xml
