// Holds the fast reader against the expat reader on arbitrary bytes, each given the text
// whole and in small pieces. Where the fast reader builds a tree, expat must build the same
// one; where expat refuses, the fast reader must refuse too. (The fast reader may refuse
// what expat reads: the store then reads it with expat.) The store's own entry point,
// which tries one and then the other, must agree with expat as well.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "document/DocumentError.h"
#include "document/XmlReader.h"
#include "document/XmlTree.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

template <class Read>
std::unique_ptr<xml::Document> OrNull(Read read)
{
    try {
        return read();
    } catch (const EDocumentError&) {
        return nullptr;
    }
}

bool Same(const xml::Document* a, const xml::Document* b)
{
    return a && b && xml::SameContent(*a, *b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The piece size comes from the input, so that the fuzzer cuts where it likes.
    const std::size_t pieceSize = size == 0 ? 1 : 1 + data[size - 1] % 13;
    const std::size_t whole = size + 1;

    const auto expat = OrNull([&] { return xml::ParseWithExpat(bytes, whole); });
    const auto fast = OrNull([&] { return xml::ParseFast(bytes, whole); });
    const auto fastInPieces = OrNull([&] { return xml::ParseFast(bytes, pieceSize); });
    const auto store = OrNull([&] { return xml::Parse(bytes); });
    const auto storeInPieces = OrNull([&] { return xml::Parse(bytes, pieceSize); });

    // Cutting the text must not change what the fast reader does with it.
    Require((fast == nullptr) == (fastInPieces == nullptr));
    if (fast) {
        Require(Same(fast.get(), expat.get()));
        Require(Same(fastInPieces.get(), expat.get()));
    }
    Require((store == nullptr) == (expat == nullptr));
    if (store)
        Require(Same(store.get(), expat.get()));
    if (storeInPieces && expat)
        Require(Same(storeInPieces.get(), expat.get()));
    return 0;
}
