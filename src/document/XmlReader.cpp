#include "XmlReader.h"

#include <expat.h>

#include <algorithm>
#include <climits>

#include "DocumentError.h"
#include "Utf8.h"
#include "XmlEncoding.h"

namespace xml {

namespace {

// Expat 2.5 expands nested entities recursively; a chain of a few thousand entities,
// each naming the one before, overflows the stack. A channel file needs no entities at
// all, so a small bound on their declarations keeps the recursion shallow.
constexpr int kMaxEntityDeclarations = 100;

constexpr std::size_t kExcerptCharacters = 40;

std::string Excerpt(std::string_view source, std::size_t pos) {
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

unsigned long CountLines(std::string_view text) {
    unsigned long line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
    }
    return line;
}

std::string WithLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool IsWhitespaceOnly(std::string_view run) {
    for (char c : run)
        if (static_cast<unsigned char>(c) > 0x20) return false;
    return true;
}

// Receives expat's events and grows the tree. Character data arrives in pieces (expat
// splits at every line break and reference), so text is collected here and becomes a
// node only when other markup follows.
class TreeBuilder {
public:
    TreeBuilder(XML_Parser parser, std::string_view source, Document& document)
        : FParser(parser), FSource(source), FDocument(document), FCurrent(&document) {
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

private:
    static TreeBuilder& Self(void* data) { return *static_cast<TreeBuilder*>(data); }

    std::size_t EventStart() const { return static_cast<std::size_t>(XML_GetCurrentByteIndex(FParser)); }
    std::size_t EventEnd() const { return EventStart() + static_cast<std::size_t>(XML_GetCurrentByteCount(FParser)); }

    // A run of character data between two pieces of markup is dropped when it is only
    // whitespace; references count as markup but their characters are kept.
    void EndRun() {
        if (!IsWhitespaceOnly(FRun)) FText += FRun;
        FRun.clear();
    }

    void EndText() {
        EndRun();
        if (!FText.empty()) {
            FCurrent->AppendChild(Node::MakeText(std::move(FText)));
            FText.clear();
        }
    }

    void Append(std::unique_ptr<Node> node) {
        EndText();
        FCurrent->AppendChild(std::move(node));
    }

    static void XMLCALL OnXmlDecl(void* data, const XML_Char* version, const XML_Char* encoding, int standalone) {
        auto& self = Self(data);
        auto& declaration = self.FDocument.declaration;
        declaration.version = version ? version : "";
        declaration.encoding = encoding ? encoding : "";
        if (standalone >= 0) declaration.standalone = standalone ? "yes" : "no";
        self.FPrologEnd = self.EventEnd();
    }

    static void XMLCALL OnStartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& self = Self(data);
        auto element = Node::MakeElement(name);
        // Attributes defaulted by the document type are left out, so that saving does not
        // add attributes the file never had.
        const int specified = XML_GetSpecifiedAttributeCount(self.FParser);
        for (int i = 0; i + 1 < specified; i += 2) element->Attributes().push_back({attributes[i], attributes[i + 1]});
        self.EndText();
        self.FCurrent = self.FCurrent->AppendChild(std::move(element));
    }

    static void XMLCALL OnEndElement(void* data, const XML_Char*) {
        auto& self = Self(data);
        self.EndText();
        self.FCurrent = self.FCurrent->Parent();
    }

    static void XMLCALL OnCharacterData(void* data, const XML_Char* s, int length) {
        auto& self = Self(data);
        const std::string_view piece(s, static_cast<std::size_t>(length));
        if (self.FInCdata) {
            self.FCdata += piece;
            return;
        }
        // Expat delivers each reference on its own; the raw source shows which pieces they
        // are. Inside an entity's replacement text the position stays on the reference.
        const std::size_t at = self.EventStart();
        if (at < self.FSource.size() && self.FSource[at] == '&') {
            self.EndRun();
            self.FText += piece;
        } else {
            self.FRun += piece;
        }
    }

    static void XMLCALL OnComment(void* data, const XML_Char* text) {
        auto& self = Self(data);
        if (self.FInDoctype) return;  // part of the document type's own text
        self.Append(std::make_unique<Node>(NodeType::Comment, std::string{}, text));
        self.FPrologEnd = self.EventEnd();
    }

    static void XMLCALL OnProcessingInstruction(void* data, const XML_Char* target, const XML_Char* text) {
        auto& self = Self(data);
        if (self.FInDoctype) return;
        self.Append(std::make_unique<Node>(NodeType::ProcessingInstruction, target, text));
        self.FPrologEnd = self.EventEnd();
    }

    static void XMLCALL OnStartCdata(void* data) {
        auto& self = Self(data);
        self.EndText();
        self.FInCdata = true;
    }

    static void XMLCALL OnEndCdata(void* data) {
        auto& self = Self(data);
        self.FInCdata = false;
        self.Append(std::make_unique<Node>(NodeType::CData, std::string{}, std::move(self.FCdata)));
        self.FCdata.clear();
    }

    static void XMLCALL OnStartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto& self = Self(data);
        self.FInDoctype = true;
        // Expat reports this event at the end of the declaration's head, not at "<!DOCTYPE";
        // the declaration starts at the first markup after what the prolog held before it.
        std::size_t start = self.FPrologEnd;
        while (start < self.FSource.size() && static_cast<unsigned char>(self.FSource[start]) <= 0x20) ++start;
        self.FDoctypeStart = start;
    }

    static void XMLCALL OnEndDoctype(void* data) {
        auto& self = Self(data);
        self.FInDoctype = false;
        const std::size_t end = self.EventEnd();
        if (end <= self.FDoctypeStart || end > self.FSource.size()) return;
        self.Append(std::make_unique<Node>(NodeType::DocumentType, std::string{},
                                           WithLineFeeds(self.FSource.substr(self.FDoctypeStart, end - self.FDoctypeStart))));
    }

    // An entity declared in an external document type, which is not read: keep the
    // reference so that saving writes it back.
    static void XMLCALL OnSkippedEntity(void* data, const XML_Char* name, int isParameterEntity) {
        if (isParameterEntity) return;
        Self(data).Append(std::make_unique<Node>(NodeType::EntityReference, name));
    }

    static void XMLCALL OnEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                     const XML_Char*, const XML_Char*, const XML_Char*) {
        auto& self = Self(data);
        if (++self.FEntityDeclarations > kMaxEntityDeclarations) {
            self.FAbortReason = "too many entity declarations (more than " + std::to_string(kMaxEntityDeclarations) + ")";
            XML_StopParser(self.FParser, XML_FALSE);
        }
    }

    XML_Parser FParser;
    std::string_view FSource;
    Document& FDocument;
    Node* FCurrent;
    std::string FRun;
    std::string FText;
    std::string FCdata;
    bool FInCdata = false;
    bool FInDoctype = false;
    std::size_t FPrologEnd = 0;
    std::size_t FDoctypeStart = 0;
    int FEntityDeclarations = 0;
    std::string FAbortReason;
};

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

std::string ParseFailureText(std::string_view reason, unsigned long line, std::string_view source) {
    std::string text(reason);
    text += "\r\nLine: ";
    text += std::to_string(line);
    text += "\r\n";
    text += source;
    return text;
}

std::unique_ptr<Document> Parse(std::string_view bytes) {
    SourceText source;
    DecodeSource(bytes, source);
    if (!source.fault.empty())
        throw EDocumentError(ParseFailureText(source.fault, CountLines(source.text), source.faultExcerpt));

    // The text is UTF-8 now whatever the file was, so the declaration's encoding name
    // must not make expat decode it a second time.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser) throw std::bad_alloc();
    auto document = std::make_unique<Document>();
    TreeBuilder builder(parser.get(), source.text, *document);

    const std::string_view text = source.text;
    constexpr std::size_t kChunk = INT_MAX / 2;
    std::size_t offset = 0;
    bool ok = true;
    do {
        const std::size_t length = std::min(kChunk, text.size() - offset);
        const bool last = offset + length == text.size();
        ok = XML_Parse(parser.get(), text.data() + offset, static_cast<int>(length), last) == XML_STATUS_OK;
        offset += length;
    } while (ok && offset < text.size());

    if (!ok) {
        const std::string reason = builder.AbortReason().empty()
                                       ? std::string(XML_ErrorString(XML_GetErrorCode(parser.get())))
                                       : builder.AbortReason();
        const auto at = XML_GetCurrentByteIndex(parser.get());
        const std::size_t pos = at < 0 ? text.size() : std::min(static_cast<std::size_t>(at), text.size());
        throw EDocumentError(ParseFailureText(reason, XML_GetCurrentLineNumber(parser.get()), Excerpt(text, pos)));
    }
    return document;
}

}  // namespace xml
