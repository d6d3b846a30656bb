// Feeds arbitrary bytes to the control file reader. A file either fails with a message
// of the documented form, or loads; what loads must write, and what the editor writes
// must load again and stay the same from then on. Read in small pieces (files are read
// that way), the same bytes must load to the same tree or fail too. (The failure text may
// differ: where a piece ends inside a bad token, expat can name the fault differently.)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document/DocumentError.h"
#include "document/Utf8.h"
#include "document/XmlReader.h"
#include "document/XmlWriter.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::unique_ptr<xml::Document> ParseOrNull(std::string_view bytes, std::size_t pieceSize = 1 << 20)
{
    try {
        return xml::Parse(bytes, pieceSize);
    } catch (const EDocumentError& e) {
        const std::string_view text = e.what();
        // Shown to the user: it must be text, and carry the line of the fault.
        Require(xml::utf8::IsValid(text));
        Require(text.find("\r\nLine: ") != std::string_view::npos);
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto loaded = ParseOrNull(bytes);
    // The piece size comes from the input, so that the fuzzer cuts where it likes.
    const std::size_t pieceSize = size == 0 ? 1 : 1 + data[size - 1] % 13;
    const auto inPieces = ParseOrNull(bytes, pieceSize);
    Require((loaded == nullptr) == (inPieces == nullptr));
    if (!loaded)
        return 0;

    // A loaded tree holds only text the writer can encode; a throw here is a fault.
    const std::string first = xml::Serialize(*loaded);
    Require(xml::Serialize(*inPieces) == first);

    // The first save may still change the tree (a lone CR becomes LF, a blank made by a
    // reference becomes a droppable run); after that, load and save must be stable.
    const auto reloaded = ParseOrNull(first);
    Require(reloaded != nullptr);
    const std::string second = xml::Serialize(*reloaded);
    const auto again = ParseOrNull(second);
    Require(again != nullptr);
    Require(xml::Serialize(*again) == second);
    return 0;
}
