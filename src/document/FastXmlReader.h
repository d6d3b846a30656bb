#pragma once

// A tokeniser of our own for the XML that control files hold: UTF-8 text, elements,
// attributes, character data with the five predefined entities and character references,
// comments, processing instructions, CDATA sections and the XML declaration. It builds the
// tree directly from the text, without a copy of every name and value on the way.
//
// It reads a subset only, and reads it exactly as the expat reader does (XmlReader.cpp):
// whatever it meets outside that subset (a document type declaration, another entity, a
// non-ASCII name, an unusual declaration) or any fault of well-formedness makes it refuse,
// and the caller reads the text again with expat, which gives the failure its text.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/XmlTree.h"

namespace xml {

class FastXmlReader {
public:
    static constexpr std::size_t kRefused = std::string_view::npos;

    FastXmlReader();
    ~FastXmlReader();
    FastXmlReader(const FastXmlReader&) = delete;
    FastXmlReader& operator=(const FastXmlReader&) = delete;

    // Reads the whole tokens at the start of text into the tree and returns how many bytes
    // they took. A token cut off by the end of text is left: the caller gives it again at
    // the start of the next call, with more text after it. last: nothing follows text.
    // Returns kRefused when the reader will not read the text; it stays refused.
    std::size_t Read(std::string_view text, bool last);

    // The tree, once Read(…, true) has taken the whole text; nullptr when refused.
    std::unique_ptr<Document> Finish();

private:
    enum class Step { Done, NeedMore, Refuse };
    enum class Phase { Start, Prolog, Content, Epilog };

    Step ContentTokens(std::string_view text, std::size_t& pos, bool last);
    Step Token(std::string_view text, std::size_t& pos, bool last);
    Step AnyToken(std::string_view text, std::size_t& pos, bool last);
    Step CharacterData(std::string_view text, std::size_t& pos, bool last);
    Step StartTag(std::string_view text, std::size_t& pos);
    Step EndTag(std::string_view text, std::size_t& pos);
    void CloseElement();
    Step Comment(std::string_view text, std::size_t& pos);
    Step CData(std::string_view text, std::size_t& pos);
    Step ProcessingInstruction(std::string_view text, std::size_t& pos);
    Step Declaration(std::string_view text, std::size_t& pos);
    Node* Make(NodeType type, std::string_view text);
    Node* Append(Node* node);
    Node* Append(NodeType type, std::string_view text);
    void Discard() noexcept;

    std::unique_ptr<Document> FDocument;
    Node* FCurrent; // the innermost open element, or the document
    // An element's children wait here until its end tag, and then go into its list in one
    // array of the right size, instead of a list that grows by doubling.
    std::vector<Node*> FPending;
    std::vector<std::size_t> FFirst; // for each open element, where its children start
    Phase FPhase = Phase::Start;
    bool FRefused = false;
    bool FFinished = false;
    // The token just read was a CDATA section: one that follows it directly joins it, as
    // the writer splits a value holding "]]>" into sections that follow each other.
    bool FAfterCData = false;
    bool FReadCData = false; // the token being read is a CDATA section
    std::string FScratch;    // a value whose text differs from the source (references, CR)
    std::string FScratch2;   // a second one: an attribute's name while its value is built
};

// The tree of a whole UTF-8 text, or nullptr when the fast reader refuses it.
std::unique_ptr<Document> FastParse(std::string_view text);

} // namespace xml
