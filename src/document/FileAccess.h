#pragma once

// Reading a file piece by piece and replacing a file safely.
//
// File names are UTF-8 text in a std::string in every layer: the window converts its
// QString once, the model and the store pass the text on untouched, and the failure texts
// show it as it came. A name becomes a std::filesystem::path only where the system is
// called, as here.

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace xml::file {

// The name made absolute and normal, as the failure texts show it.
std::string FullPath(const std::string& name);

// Reads a file from its start piece by piece, so that a large file is never held whole.
// Opening and reading throw EDocumentError 'Cannot open file "<full path>". <system reason>'.
class ChunkReader {
public:
    explicit ChunkReader(const std::string& name);

    // Appends up to size bytes to out; returns how many, 0 at the end of the file.
    std::size_t ReadInto(std::string& out, std::size_t size);
    // Writes up to size bytes to out; returns how many, 0 at the end of the file.
    std::size_t ReadInto(char* out, std::size_t size);
    // Up to size bytes from offset, for a message that shows part of the file again.
    // Empty when they cannot be read.
    std::string BytesAt(std::uint64_t offset, std::size_t size);

private:
    [[noreturn]] void Fail(int error) const;

    std::string FName;
    std::ifstream FIn;
};

// Writes bytes to a new file in the target's folder, flushes it to disk and renames it
// over the target, keeping the target's permission bits. A failure at any step removes
// the new file, leaves the target as it was and throws EDocumentError
// 'Cannot create file "<full path>". <system reason>'.
void Replace(const std::string& name, std::string_view bytes);

// The same, with the bytes that produce hands to its argument piece by piece, so that they
// need not be held whole. A failure thrown by produce removes the new file, leaves the
// target as it was and reaches the caller unchanged.
using ByteWriter = std::function<void(std::string_view)>;
void Replace(const std::string& name, const std::function<void(const ByteWriter&)>& produce);

} // namespace xml::file
