/*
 * Chooses how to read a file's bytes from their first few and, where needed, rewrites them as
 * UTF-8. DecodeSource asks Utf8TextStart first: UTF-8 input is passed on as a view, the rest goes
 * to a UTF-16 or a table-driven decoder that fills transcoded. Both decoders stop at the first
 * fault and keep what came before it, from which the reader counts the line to report. They append
 * without clearing, so each SourceText serves for one call.
 */
#include "document/XmlEncoding.h"

#include <cstdio>
#include <iterator>

#include "document/AsciiCase.h"
#include "document/SingleByteTables.h"
#include "document/Utf8.h"

namespace xml {

namespace {

struct NamedTable {
    std::string_view name;
    // Indexed by the unsigned byte value, so it needs an entry for each of the 256 bytes;
    // kUnmapped marks those without a character.
    const char16_t* table;
};

// Every name a declaration may give a single-byte encoding. Names outside this list,
// even other spellings of the same encodings, are read as UTF-8.
const NamedTable kSingleByteNames[] = {
    {"ISO-8859-1", tables::kIso8859_1},
    {"ISO-8859-2", tables::kIso8859_2},
    {"ISO-8859-3", tables::kIso8859_3},
    {"ISO-8859-4", tables::kIso8859_4},
    {"ISO-8859-5", tables::kIso8859_5},
    {"ISO-8859-6", tables::kIso8859_6},
    {"ISO-8859-7", tables::kIso8859_7},
    {"ISO-8859-8", tables::kIso8859_8},
    {"ISO-8859-9", tables::kIso8859_9},
    {"ISO-8859-10", tables::kIso8859_10},
    {"ISO-8859-13", tables::kIso8859_13},
    {"ISO-8859-14", tables::kIso8859_14},
    {"ISO-8859-15", tables::kIso8859_15},
    {"Latin-1", tables::kIso8859_1},
    {"Latin-2", tables::kIso8859_2},
    {"Latin-3", tables::kIso8859_3},
    {"Latin-4", tables::kIso8859_4},
    {"Latin-5", tables::kIso8859_9},
    {"Latin-6", tables::kIso8859_10},
    {"Latin-7", tables::kIso8859_13},
    {"Latin-8", tables::kIso8859_14},
    {"Latin-9", tables::kIso8859_15},
    {"Cyrillic", tables::kIso8859_5},
    {"Arabic", tables::kIso8859_6},
    {"Greek", tables::kIso8859_7},
    {"Hebrew", tables::kIso8859_8},
    {"KOI8-R", tables::kKoi8R},
    {"cp10000_MacRoman", tables::kMacRoman},
    {"Windows-1250", tables::kWindows1250},
    {"Windows-1251", tables::kWindows1251},
    {"Windows-1252", tables::kWindows1252},
    {"cp1250", tables::kWindows1250},
    {"cp1251", tables::kWindows1251},
    {"cp1252", tables::kWindows1252},
};

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Hex(unsigned value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}

void DecodeUtf16(std::string_view bytes, bool littleEndian, SourceText& out)
{
    std::string& text = out.transcoded;
    // One and a half times the input is the most this can need: a two-byte unit gives up to three
    // UTF-8 bytes, a four-byte pair gives four.
    text.reserve(bytes.size() + bytes.size() / 2);
    const auto unitAt = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(littleEndian ? (a | (b << 8)) : ((a << 8) | b));
    };
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        const char16_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A pair takes four bytes, so a lone byte after the high surrogate is reported here
            // too, not as a split character.
            if (i + 3 >= bytes.size()) {
                out.fault = "UTF-16 text ends inside a surrogate pair";
                break;
            }
            const char16_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                out.fault = "Unpaired UTF-16 surrogate " + Hex(unit, 4);
                break;
            }
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            utf8::Append(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00));
            i += 4;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out.fault = "Unpaired UTF-16 surrogate " + Hex(unit, 4);
            break;
        } else {
            utf8::Append(text, unit);
            i += 2;
        }
    }
    // One odd byte is left over. An earlier fault also leaves bytes unread and must keep its own
    // message.
    if (out.fault.empty() && i < bytes.size())
        out.fault = "UTF-16 text ends in the middle of a character";
    // Set only after the last append, since growth of the string would leave the view dangling.
    out.text = text;
}

void DecodeSingleByte(std::string_view bytes, const char16_t* table, std::string_view name,
                      SourceText& out)
{
    std::string& text = out.transcoded;
    text.reserve(bytes.size() + bytes.size() / 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const char16_t c = table[byte];
        if (c == tables::kUnmapped) {
            out.fault = "Byte " + Hex(byte, 2) + " is not a character of encoding \"" +
                        std::string(name) + "\"";
            // The excerpt starts after the bad byte, which has no character to show, and ends at
            // the next such byte or after 40 characters.
            for (std::size_t j = i + 1, shown = 0; j < bytes.size() && shown < 40; ++j, ++shown) {
                const char16_t next = table[static_cast<unsigned char>(bytes[j])];
                if (next == tables::kUnmapped)
                    break;
                utf8::Append(out.faultExcerpt, next);
            }
            break;
        }
        utf8::Append(text, c);
    }
    out.text = text;
}

} // namespace

const char16_t* SingleByteTableFor(std::string_view encodingName)
{
    for (const auto& entry : kSingleByteNames)
        if (EqualsIgnoringAsciiCase(entry.name, encodingName))
            return entry.table;
    return nullptr;
}

std::string_view DeclaredEncodingName(std::string_view bytes)
{
    constexpr std::string_view kOpen = "<?xml";
    // The space is required so that a target such as "<?xml-stylesheet" is not taken for the
    // declaration.
    if (bytes.substr(0, kOpen.size()) != kOpen || bytes.size() <= kOpen.size() ||
        !IsXmlSpace(bytes[kOpen.size()]))
        return {};
    const auto close = bytes.find("?>");
    // Without "?>" close is npos and the search runs over all of bytes.
    const std::string_view decl = bytes.substr(0, close);
    constexpr std::string_view kKey = "encoding";
    for (auto at = decl.find(kKey); at != std::string_view::npos; at = decl.find(kKey, at + 1)) {
        // The match lies behind "<?xml", so at - 1 stays in range. The space rejects names that
        // merely end in "encoding".
        if (!IsXmlSpace(decl[at - 1]))
            continue;
        std::size_t i = at + kKey.size();
        while (i < decl.size() && IsXmlSpace(decl[i]))
            ++i;
        if (i >= decl.size() || decl[i] != '=')
            continue;
        ++i;
        while (i < decl.size() && IsXmlSpace(decl[i]))
            ++i;
        if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\''))
            continue;
        const char quote = decl[i++];
        // Only the quote that opened the value closes it; the result is a view into bytes.
        const auto end = decl.find(quote, i);
        if (end == std::string_view::npos)
            return {};
        return decl.substr(i, end - i);
    }
    return {};
}

std::size_t Utf8TextStart(std::string_view bytes)
{
    const auto startsWith = [&](std::string_view bom) {
        return bytes.substr(0, bom.size()) == bom;
    };
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF"))
        return std::string_view::npos;
    // Tested before the declaration, so this mark overrides whatever encoding name follows it.
    if (startsWith("\xEF\xBB\xBF"))
        return 3;
    // An undeclared or unlisted encoding gives 0, which hands the bytes to the parser as UTF-8.
    return SingleByteTableFor(DeclaredEncodingName(bytes)) ? std::string_view::npos : 0;
}

void DecodeSource(std::string_view bytes, SourceText& out)
{
    if (const std::size_t start = Utf8TextStart(bytes); start != std::string_view::npos) {
        // No copy is made, so bytes must outlive out.
        out.text = bytes.substr(start);
        return;
    }
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return DecodeUtf16(bytes.substr(2), true, out);
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return DecodeUtf16(bytes.substr(2), false, out);
    const std::string_view declared = DeclaredEncodingName(bytes);
    // The table cannot be null here: without one, Utf8TextStart would have returned 0 above.
    DecodeSingleByte(bytes, SingleByteTableFor(declared), declared, out);
}

} // namespace xml
