#include "document/XmlReader.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#include "document/DocumentError.h"
#include "document/FastXmlReader.h"
#include "document/FileAccess.h"
#include "document/ReadingRules.h"
#include "document/Utf8.h"
#include "document/XmlEncoding.h"

namespace xml {

namespace {

// Expat 2.5 expands nested entities recursively; a chain of a few thousand entities,
// each naming the one before, overflows the stack. A channel file needs no entities at
// all, so a small bound on their declarations keeps the recursion shallow.
constexpr int kMaxEntityDeclarations = 100;

constexpr std::size_t kExcerptCharacters = 40;

std::string Excerpt(std::string_view source, std::size_t pos)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t shown = 0; pos < source.size() && shown < kExcerptCharacters; ++shown) {
        const std::size_t start = pos;
        if (utf8::Next(source, pos) == utf8::kInvalid) {
            // The message must stay valid text even when the fault is a bad byte.
            const auto byte = static_cast<unsigned char>(source[start]);
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out.append(source, start, pos - start);
        }
    }
    return out;
}

unsigned long CountLines(std::string_view text)
{
    unsigned long line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// Receives expat's events and grows the tree. Character data arrives in pieces (expat
// splits at every line break and reference), so text is collected here and becomes a
// node only when other markup follows.
//
// The text comes in pieces too, and only the current one is at hand. What the events
// alone do not tell is read from the source: whether a piece of character data is a
// reference (from expat's input buffer) and a document type's text (from the prolog,
// which the builder keeps until the root element starts).
class TreeBuilder {
public:
    TreeBuilder(XML_Parser parser, Document& document)
        : FParser(parser), FDocument(document), FCurrent(&document)
    {
        XML_SetUserData(parser, this);
        XML_SetXmlDeclHandler(parser, &TreeBuilder::OnXmlDecl);
        XML_SetElementHandler(parser, &TreeBuilder::OnStartElement, &TreeBuilder::OnEndElement);
        XML_SetCharacterDataHandler(parser, &TreeBuilder::OnCharacterData);
        XML_SetCommentHandler(parser, &TreeBuilder::OnComment);
        XML_SetProcessingInstructionHandler(parser, &TreeBuilder::OnProcessingInstruction);
        XML_SetCdataSectionHandler(parser, &TreeBuilder::OnStartCdata, &TreeBuilder::OnEndCdata);
        XML_SetDoctypeDeclHandler(parser, &TreeBuilder::OnStartDoctype, &TreeBuilder::OnEndDoctype);
        XML_SetSkippedEntityHandler(parser, &TreeBuilder::OnSkippedEntity);
        XML_SetEntityDeclHandler(parser, &TreeBuilder::OnEntityDecl);
    }

    // Why the builder stopped the parser, or empty.
    const std::string& AbortReason() const { return FAbortReason; }

    // To be called with each piece of text before expat reads it.
    void Receive(std::string_view piece)
    {
        if (FKeepProlog)
            FProlog += piece;
    }

private:
    static TreeBuilder& Self(void* data) { return *static_cast<TreeBuilder*>(data); }

    std::size_t EventStart() const
    {
        return static_cast<std::size_t>(XML_GetCurrentByteIndex(FParser));
    }
    std::size_t EventEnd() const
    {
        return EventStart() + static_cast<std::size_t>(XML_GetCurrentByteCount(FParser));
    }

    // A run of character data between two pieces of markup is dropped when it is only
    // whitespace; references count as markup but their characters are kept.
    void EndRun()
    {
        reading::AppendRun(FText, FRun);
        FRun.clear();
    }

    void EndText()
    {
        FLastCdata = nullptr;
        EndRun();
        if (!FText.empty()) {
            FDocument.AppendChild(*FCurrent, FDocument.NewText(FText));
            FText.clear();
        }
    }

    void Append(NodeType type, std::string_view name, std::string_view value)
    {
        EndText();
        FDocument.AppendChild(*FCurrent, FDocument.NewNode(type, name, value));
    }

    static void XMLCALL OnXmlDecl(void* data, const XML_Char* version, const XML_Char* encoding,
                                  int standalone)
    {
        auto& self = Self(data);
        auto& declaration = self.FDocument.declaration;
        declaration.version = version ? version : "";
        declaration.encoding = encoding ? encoding : "";
        if (standalone >= 0)
            declaration.standalone = standalone ? "yes" : "no";
        self.FPrologEnd = self.EventEnd();
    }

    static void XMLCALL OnStartElement(void* data, const XML_Char* name,
                                       const XML_Char** attributes)
    {
        auto& self = Self(data);
        if (self.FKeepProlog) {
            self.FKeepProlog = false;
            std::string().swap(self.FProlog);
        }
        self.EndText();
        Node* element = self.FDocument.AppendChild(*self.FCurrent, self.FDocument.NewElement(name));
        // Attributes defaulted by the document type are left out, so that saving does not
        // add attributes the file never had.
        const int specified = XML_GetSpecifiedAttributeCount(self.FParser);
        for (int i = 0; i + 1 < specified; i += 2)
            self.FDocument.AddAttribute(*element, attributes[i], attributes[i + 1]);
        self.FCurrent = element;
    }

    static void XMLCALL OnEndElement(void* data, const XML_Char*)
    {
        auto& self = Self(data);
        self.EndText();
        self.FCurrent = self.FCurrent->Parent();
    }

    static void XMLCALL OnCharacterData(void* data, const XML_Char* s, int length)
    {
        auto& self = Self(data);
        const std::string_view piece(s, static_cast<std::size_t>(length));
        if (self.FInCdata) {
            self.FCdata += piece;
            return;
        }
        // Expat delivers each reference on its own; the raw source shows which pieces they
        // are. Inside an entity's replacement text the position stays on the reference.
        if (self.AtReference()) {
            self.EndRun();
            self.FText += piece;
        } else {
            self.FRun += piece;
        }
    }

    static void XMLCALL OnComment(void* data, const XML_Char* text)
    {
        auto& self = Self(data);
        if (self.FInDoctype)
            return; // part of the document type's own text
        self.Append(NodeType::Comment, {}, text);
        self.FPrologEnd = self.EventEnd();
    }

    static void XMLCALL OnProcessingInstruction(void* data, const XML_Char* target,
                                                const XML_Char* text)
    {
        auto& self = Self(data);
        if (self.FInDoctype)
            return;
        self.Append(NodeType::ProcessingInstruction, target, text);
        self.FPrologEnd = self.EventEnd();
    }

    static void XMLCALL OnStartCdata(void* data)
    {
        auto& self = Self(data);
        // Only a section with nothing before it since the last one continues it.
        if (!(self.FLastCdata && self.EventStart() == self.FCdataEnd))
            self.EndText();
        self.FInCdata = true;
    }

    static void XMLCALL OnEndCdata(void* data)
    {
        auto& self = Self(data);
        self.FInCdata = false;
        Node* section = reading::ReadCData(self.FDocument, self.FLastCdata, self.FCdata);
        if (section != self.FLastCdata)
            self.FDocument.AppendChild(*self.FCurrent, section);
        self.FLastCdata = section;
        self.FCdata.clear();
        self.FCdataEnd = self.EventEnd();
    }

    static void XMLCALL OnStartDoctype(void* data, const XML_Char*, const XML_Char*,
                                       const XML_Char*, int)
    {
        auto& self = Self(data);
        self.FInDoctype = true;
        // Expat reports this event at the end of the declaration's head, not at "<!DOCTYPE";
        // the declaration starts at the first markup after what the prolog held before it.
        std::size_t start = self.FPrologEnd;
        while (start < self.FProlog.size() &&
               static_cast<unsigned char>(self.FProlog[start]) <= 0x20)
            ++start;
        self.FDoctypeStart = start;
    }

    static void XMLCALL OnEndDoctype(void* data)
    {
        auto& self = Self(data);
        self.FInDoctype = false;
        const std::size_t end = self.EventEnd();
        const std::string_view prolog = self.FProlog;
        if (end <= self.FDoctypeStart || end > prolog.size())
            return;
        self.Append(
            NodeType::DocumentType, {},
            reading::WithLineFeeds(prolog.substr(self.FDoctypeStart, end - self.FDoctypeStart)));
    }

    // An entity declared in an external document type, which is not read: keep the
    // reference so that saving writes it back.
    static void XMLCALL OnSkippedEntity(void* data, const XML_Char* name, int isParameterEntity)
    {
        if (isParameterEntity)
            return;
        Self(data).Append(NodeType::EntityReference, name, {});
    }

    static void XMLCALL OnEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int,
                                     const XML_Char*, const XML_Char*, const XML_Char*,
                                     const XML_Char*)
    {
        auto& self = Self(data);
        if (++self.FEntityDeclarations > kMaxEntityDeclarations) {
            self.FAbortReason = "too many entity declarations (more than " +
                                std::to_string(kMaxEntityDeclarations) + ")";
            XML_StopParser(self.FParser, XML_FALSE);
        }
    }

    bool AtReference() const
    {
        int offset = 0;
        int size = 0;
        const char* buffer = XML_GetInputContext(FParser, &offset, &size);
        return buffer && offset >= 0 && offset < size && buffer[offset] == '&';
    }

    XML_Parser FParser;
    Document& FDocument;
    Node* FCurrent;
    std::string FRun;
    std::string FText;
    std::string FCdata;
    bool FInCdata = false;
    // The section just read, until anything else comes.
    Node* FLastCdata = nullptr;
    std::size_t FCdataEnd = 0;
    bool FInDoctype = false;
    std::size_t FPrologEnd = 0;
    std::size_t FDoctypeStart = 0;
    int FEntityDeclarations = 0;
    std::string FAbortReason;
    bool FKeepProlog = true;
    std::string FProlog;
};

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Expat and the tree builder for UTF-8 text that arrives in pieces.
class Utf8Parse {
public:
    Utf8Parse() : FParser(XML_ParserCreate("UTF-8"))
    {
        // The text is UTF-8 whatever the file was, so the declaration's encoding name
        // must not make expat decode it a second time.
        if (!FParser)
            throw std::bad_alloc();
        FDocument = std::make_unique<Document>();
        FBuilder.emplace(FParser.get(), *FDocument);
    }

    // False when the text is not well-formed; Failure() then tells why and where.
    bool Feed(std::string_view piece, bool last)
    {
        FBuilder->Receive(piece);
        while (piece.size() > kMaxPiece) {
            if (!Parse(piece.substr(0, kMaxPiece), false))
                return false;
            piece.remove_prefix(kMaxPiece);
        }
        return Parse(piece, last);
    }

    std::unique_ptr<Document> Finish() { return std::move(FDocument); }

    // Where in the text reading stopped.
    std::uint64_t FailurePosition() const
    {
        const auto at = XML_GetCurrentByteIndex(FParser.get());
        return at < 0 ? FFed : std::min(static_cast<std::uint64_t>(at), FFed);
    }

    // The failure text, with excerpt the text from FailurePosition() on.
    [[noreturn]] void Fail(std::string_view excerptSource) const
    {
        const std::string reason =
            FBuilder->AbortReason().empty()
                ? std::string(XML_ErrorString(XML_GetErrorCode(FParser.get())))
                : FBuilder->AbortReason();
        throw EDocumentError(ParseFailureText(reason, XML_GetCurrentLineNumber(FParser.get()),
                                              Excerpt(excerptSource, 0)));
    }

private:
    static constexpr std::size_t kMaxPiece = INT_MAX / 2;

    bool Parse(std::string_view piece, bool last)
    {
        FFed += piece.size();
        return XML_Parse(FParser.get(), piece.data(), static_cast<int>(piece.size()), last) ==
               XML_STATUS_OK;
    }

    std::unique_ptr<XML_ParserStruct, ParserDeleter> FParser;
    std::unique_ptr<Document> FDocument;
    std::optional<TreeBuilder> FBuilder;
    std::uint64_t FFed = 0;
};

// Pieces of about this size keep expat's own copy of the text small.
constexpr std::size_t kPieceSize = 1 << 20;

// Expat looks at the first two bytes of a document even when told the text is UTF-8: a
// zero byte among them, or a UTF-16 byte-order mark, makes it read the rest as UTF-16.
// None of these is well-formed UTF-8 XML, so the text fails here as it would anywhere
// else in a file, whatever expat had been given of it so far.
void RefuseUtf16Start(std::string_view text)
{
    std::size_t bad = std::string_view::npos;
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF" ||
        (!text.empty() && text[0] == '\0'))
        bad = 0;
    else if (text.size() > 1 && text[1] == '\0')
        bad = 1;
    if (bad == std::string_view::npos)
        return;
    throw EDocumentError(ParseFailureText(XML_ErrorString(XML_ERROR_INVALID_TOKEN),
                                          CountLines(text.substr(0, bad)), Excerpt(text, bad)));
}

// Enough of a file's start to choose its encoding: the whole XML declaration if it
// starts with one. The head grows a piece at a time; each call looks for the end of the
// declaration only in what it has not searched yet, so a declaration without "?>" in a
// large file costs one pass over it, not one per piece.
class HeadScan {
public:
    bool Decides(std::string_view head, bool atEnd)
    {
        if (atEnd || head.size() < 6)
            return atEnd;
        if (head.substr(0, 3) == "\xEF\xBB\xBF" || head.substr(0, 5) != "<?xml")
            return true;
        // "?>" may straddle the end of what was searched before.
        const std::size_t from = FSearched > 0 ? FSearched - 1 : 0;
        FSearched = head.size();
        return head.find("?>", from) != std::string_view::npos;
    }

private:
    std::size_t FSearched = 0;
};

} // namespace

std::string ParseFailureText(std::string_view reason, unsigned long line, std::string_view source)
{
    std::string text(reason);
    text += "\r\nLine: ";
    text += std::to_string(line);
    text += "\r\n";
    text += source;
    return text;
}

namespace {

// The fast reader on text that arrives in pieces, after the head already read:
// read(into, size) writes up to size bytes and returns how many, 0 at the end. The buffer
// holds one piece and the token cut off at its end; a token longer than a piece makes the
// next read as long as the buffer. nullptr when the fast reader refuses the text.
template <class Source>
std::unique_ptr<Document> FastReadInPieces(std::string_view head, Source read,
                                           std::size_t pieceSize)
{
    FastXmlReader reader;
    // Not a string: a string would clear each piece's bytes before the file's are read in.
    // It grows as text arrives, so that a piece size larger than the text costs nothing.
    std::size_t capacity = std::max(head.size(), std::min(pieceSize, std::size_t{1} << 20));
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    if (!head.empty())
        std::memcpy(buffer.get(), head.data(), head.size());
    std::size_t filled = head.size();
    bool atEnd = false;
    std::size_t want = pieceSize;
    while (true) {
        while (!atEnd && filled < want) {
            if (filled == capacity) {
                capacity = std::min(want, 2 * capacity);
                auto larger = std::make_unique_for_overwrite<char[]>(capacity);
                std::memcpy(larger.get(), buffer.get(), filled);
                buffer = std::move(larger);
            }
            const std::size_t got = read(buffer.get() + filled, std::min(want, capacity) - filled);
            atEnd = got == 0;
            filled += got;
        }
        const std::size_t taken = reader.Read({buffer.get(), filled}, atEnd);
        if (taken == FastXmlReader::kRefused)
            return nullptr;
        if (atEnd)
            return reader.Finish();
        std::memmove(buffer.get(), buffer.get() + taken, filled - taken);
        filled -= taken;
        want = std::max(pieceSize, 2 * filled);
    }
}

// Expat on UTF-8 text, pieceSize bytes at a time.
std::unique_ptr<Document> ExpatOnText(std::string_view text, std::size_t pieceSize)
{
    Utf8Parse parse;
    std::size_t offset = 0;
    do {
        const std::size_t length = std::min(pieceSize, text.size() - offset);
        if (!parse.Feed(text.substr(offset, length), offset + length == text.size()))
            parse.Fail(text.substr(static_cast<std::size_t>(parse.FailurePosition())));
        offset += length;
    } while (offset < text.size());
    return parse.Finish();
}

// UTF-8 text, or the failure text of what it holds instead.
std::string_view Utf8Text(std::string_view bytes, SourceText& source)
{
    DecodeSource(bytes, source);
    if (!source.fault.empty())
        throw EDocumentError(
            ParseFailureText(source.fault, CountLines(source.text), source.faultExcerpt));
    RefuseUtf16Start(source.text);
    return source.text;
}

} // namespace

std::unique_ptr<Document> ParseFileWithExpat(const std::string& name, std::size_t pieceSize)
{
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    file::ChunkReader reader(name);
    std::string piece;
    bool atEnd = false;
    HeadScan scan;
    while (!scan.Decides(piece, atEnd))
        atEnd = reader.ReadInto(piece, pieceSize) == 0;
    const std::size_t skipped = Utf8TextStart(piece);
    if (skipped == std::string_view::npos) {
        // Text that must be converted is converted whole.
        while (reader.ReadInto(piece, std::max(pieceSize, std::size_t{1} << 16)) > 0) {
        }
        return Parse(piece, pieceSize);
    }
    piece.erase(0, skipped);
    RefuseUtf16Start(piece); // the head holds at least two bytes unless the file is shorter
    Utf8Parse parse;
    while (true) {
        if (!atEnd && piece.size() < pieceSize)
            atEnd = reader.ReadInto(piece, pieceSize - piece.size()) == 0;
        if (!parse.Feed(piece, atEnd)) {
            // At most 40 characters of four bytes each.
            parse.Fail(reader.BytesAt(skipped + parse.FailurePosition(), 4 * kExcerptCharacters));
        }
        if (atEnd)
            return parse.Finish();
        piece.clear();
    }
}

namespace {

// The fast reader on UTF-8 text given to it in pieces.
std::unique_ptr<Document> FastOnText(std::string_view text, std::size_t pieceSize)
{
    std::size_t given = 0;
    const auto read = [&](char* into, std::size_t size) {
        const std::string_view piece = text.substr(given, size);
        if (!piece.empty())
            std::memcpy(into, piece.data(), piece.size());
        given += piece.size();
        return piece.size();
    };
    return FastReadInPieces({}, read, pieceSize);
}

} // namespace

std::unique_ptr<Document> Parse(std::string_view bytes, std::size_t pieceSize)
{
    SourceText source;
    const std::string_view text = Utf8Text(bytes, source);
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    if (auto document = FastOnText(text, pieceSize))
        return document;
    return ExpatOnText(text, pieceSize);
}

std::unique_ptr<Document> Parse(std::string_view bytes)
{
    SourceText source;
    const std::string_view text = Utf8Text(bytes, source);
    if (auto document = FastParse(text))
        return document;
    return ExpatOnText(text, kPieceSize);
}

std::unique_ptr<Document> ParseWithExpat(std::string_view bytes, std::size_t pieceSize)
{
    SourceText source;
    return ExpatOnText(Utf8Text(bytes, source), std::max<std::size_t>(pieceSize, 1));
}

std::unique_ptr<Document> ParseFast(std::string_view bytes, std::size_t pieceSize)
{
    SourceText source;
    const std::string_view text = Utf8Text(bytes, source);
    return FastOnText(text, std::max<std::size_t>(pieceSize, 1));
}

std::unique_ptr<Document> ParseFile(const std::string& name, std::size_t pieceSize)
{
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    {
        file::ChunkReader reader(name);
        std::string head;
        bool atEnd = false;
        HeadScan scan;
        // The declaration decides, which is short: the rest goes straight to the buffer.
        while (!scan.Decides(head, atEnd))
            atEnd = reader.ReadInto(head, std::min<std::size_t>(pieceSize, 4096)) == 0;
        const std::size_t skipped = Utf8TextStart(head);
        if (skipped != std::string_view::npos) {
            head.erase(0, skipped);
            RefuseUtf16Start(head);
            const auto read = [&](char* into, std::size_t size) {
                return atEnd ? std::size_t{0} : reader.ReadInto(into, size);
            };
            if (auto document = FastReadInPieces(head, read, pieceSize))
                return document;
        }
    }
    // Text to convert, or text the fast reader refused: expat reads the file again from its
    // start and gives any failure its text.
    return ParseFileWithExpat(name, pieceSize);
}

std::unique_ptr<Document> ParseFile(const std::string& name)
{
    return ParseFile(name, kPieceSize);
}

} // namespace xml
