#include "document/FastXmlReader.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/ReadingRules.h"
#include "document/ShortCopy.h"
#include "document/Utf8.h"

namespace xml {

namespace {

// What a byte of the text is. Zero means a byte that this reader refuses wherever it
// stands: a control character XML forbids, and DEL, which expat's tables treat apart.
enum ByteKind : unsigned char {
    kRefusedByte = 0,
    kText = 1,    // a character that is not whitespace
    kSpace = 2,   // blank
    kTabOrLf = 4, // tab or line feed
    kCr = 8,      // carriage return: line breaks are made LF
    kAmpersand = 16,
    kLess = 32,
    kBracket = 64, // "]": "]]>" may not stand in character data
    kHigh = 128,   // the lead byte of a character beyond ASCII
};

constexpr std::array<unsigned char, 256> MakeByteKinds()
{
    std::array<unsigned char, 256> kinds{};
    for (int c = 0x21; c < 0x7F; ++c)
        kinds[c] = kText;
    kinds[' '] = kSpace;
    kinds['\t'] = kTabOrLf;
    kinds['\n'] = kTabOrLf;
    kinds['\r'] = kCr;
    kinds['&'] = kAmpersand;
    kinds['<'] = kLess;
    kinds[']'] = kText | kBracket;
    for (int c = 0x80; c < 0x100; ++c)
        kinds[c] = kHigh;
    return kinds;
}
constexpr std::array<unsigned char, 256> kByteKinds = MakeByteKinds();

// Names are read in ASCII only; a name with any other character goes to expat, whose
// tables decide which characters a name may hold.
constexpr std::array<unsigned char, 256> MakeNameKinds()
{
    std::array<unsigned char, 256> kinds{}; // 1: may start a name, 2: may continue one
    for (int c = 'a'; c <= 'z'; ++c)
        kinds[c] = 3;
    for (int c = 'A'; c <= 'Z'; ++c)
        kinds[c] = 3;
    kinds['_'] = 3;
    kinds[':'] = 3;
    for (int c = '0'; c <= '9'; ++c)
        kinds[c] = 2;
    kinds['.'] = 2;
    kinds['-'] = 2;
    return kinds;
}
constexpr std::array<unsigned char, 256> kNameKinds = MakeNameKinds();

inline unsigned char KindOf(char c)
{
    return kByteKinds[static_cast<unsigned char>(c)];
}
inline bool StartsName(char c)
{
    return (kNameKinds[static_cast<unsigned char>(c)] & 1) != 0;
}
inline bool ContinuesName(char c)
{
    return (kNameKinds[static_cast<unsigned char>(c)] & 2) != 0;
}
inline bool IsSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// A character beyond ASCII at text[pos]: valid UTF-8 and a character XML allows. The C1
// controls are refused too (XML allows them; expat is left to say how it reads them).
inline bool TakeHigh(std::string_view text, std::size_t& pos)
{
    const char32_t c = utf8::Next(text, pos);
    return c != utf8::kInvalid && c >= 0xA0 && c != 0xFFFE && c != 0xFFFF;
}

// Checks the characters of text from pos up to the first byte stop (or the end) and adds
// the kinds of byte it met to seen; kText for every character that is not whitespace.
// Returns where it stopped, or npos at a character this reader refuses. stop 0 scans to
// the end: a NUL byte is refused anyway.
template <char stop>
inline std::size_t ScanTo(std::string_view text, std::size_t pos, unsigned& seen)
{
    constexpr std::size_t kRefusedAt = std::string_view::npos;
    const char* data = text.data();
    const std::size_t size = text.size();
    unsigned kinds = 0;
    // The indentation between elements, the most common run of all, needs no closer look.
    while (pos < size &&
           (data[pos] == ' ' || data[pos] == '\n' || data[pos] == '\r' || data[pos] == '\t')) {
        kinds |= KindOf(data[pos]);
        ++pos;
    }
#if defined(__SSE2__)
    // Sixteen bytes at a time while none needs a closer look: printable ASCII other than
    // the stop byte, "&", "<" and "]" (a signed comparison puts every byte from 0x80 below
    // the blank, with the control characters).
    const __m128i blank = _mm_set1_epi8(0x20);
    const __m128i less = _mm_set1_epi8('<');
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i bracket = _mm_set1_epi8(']');
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i stopByte = _mm_set1_epi8(stop);
    while (pos + 16 <= size) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const __m128i marked = _mm_or_si128(
            _mm_or_si128(_mm_cmplt_epi8(v, blank), _mm_cmpeq_epi8(v, stopByte)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, less), _mm_cmpeq_epi8(v, ampersand)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, bracket), _mm_cmpeq_epi8(v, del))));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(marked));
        const auto visible = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, blank)));
        if (mask == 0) {
            if (visible)
                kinds |= kText;
            pos += 16;
            continue;
        }
        const auto first = static_cast<unsigned>(__builtin_ctz(mask));
        if (visible & ((1u << first) - 1))
            kinds |= kText;
        pos += first;
        if (data[pos] == stop)
            break;
        const unsigned char kind = KindOf(data[pos]);
        if (kind == kRefusedByte)
            return kRefusedAt;
        if (kind == kHigh) {
            if (!TakeHigh(text, pos))
                return kRefusedAt;
            kinds |= kText;
        } else {
            kinds |= kind;
            ++pos;
        }
    }
#endif
    while (pos < size && data[pos] != stop) {
        const unsigned char kind = KindOf(data[pos]);
        if (kind == kRefusedByte)
            return kRefusedAt;
        if (kind == kHigh) {
            if (!TakeHigh(text, pos))
                return kRefusedAt;
            kinds |= kText;
            continue;
        }
        kinds |= kind;
        ++pos;
    }
    seen |= kinds;
    return pos;
}

// Checks every character of text: false at one this reader refuses.
inline bool Scan(std::string_view text, unsigned& seen)
{
    seen = 0;
    return ScanTo<'\0'>(text, 0, seen) == text.size();
}

// A character that a character reference may name.
inline bool ReferableCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0x7F) ||
           (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The reference at text[pos] ("&"), appended to out as its character; pos moves past it.
// False for an entity other than the five predefined ones, or a malformed reference.
bool TakeReference(std::string_view text, std::size_t& pos, std::string& out)
{
    std::size_t p = pos + 1;
    const std::size_t end = text.size();
    if (p < end && text[p] == '#') {
        ++p;
        const bool hex = p < end && text[p] == 'x';
        if (hex)
            ++p;
        const std::size_t digits = p;
        char32_t c = 0;
        for (; p < end && text[p] != ';'; ++p) {
            const char d = text[p];
            unsigned value;
            if (d >= '0' && d <= '9')
                value = static_cast<unsigned>(d - '0');
            else if (hex && d >= 'a' && d <= 'f')
                value = static_cast<unsigned>(d - 'a' + 10);
            else if (hex && d >= 'A' && d <= 'F')
                value = static_cast<unsigned>(d - 'A' + 10);
            else
                return false;
            c = c * (hex ? 16 : 10) + value;
            if (c > 0x10FFFF)
                return false;
        }
        if (p == end || p == digits || !ReferableCharacter(c))
            return false;
        utf8::Append(out, c);
        pos = p + 1;
        return true;
    }
    struct Predefined {
        std::string_view name;
        char c;
    };
    static constexpr Predefined kPredefined[] = {
        {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
    for (const auto& entity : kPredefined) {
        if (text.substr(p, entity.name.size()) == entity.name) {
            out += entity.c;
            pos = p + entity.name.size();
            return true;
        }
    }
    return false;
}

inline bool HasPrefix(std::string_view text, std::size_t pos, std::string_view prefix)
{
    return text.substr(pos, prefix.size()) == prefix;
}

// Whether text at pos can still turn out to start with prefix once more text follows.
inline bool CutPrefix(std::string_view text, std::size_t pos, std::string_view prefix)
{
    const std::string_view rest = text.substr(pos);
    return rest.size() < prefix.size() && prefix.substr(0, rest.size()) == rest;
}

inline std::size_t SkipSpace(std::string_view text, std::size_t pos)
{
#if defined(__SSE2__)
    // The indentation between tags comes in runs of a few blanks after a line break: sixteen
    // bytes at a time settle most runs in one step.
    const char* const data = text.data();
    while (pos + 16 <= text.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const __m128i space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
        const auto other = ~static_cast<unsigned>(_mm_movemask_epi8(space)) & 0xFFFFu;
        if (other != 0)
            return pos + static_cast<unsigned>(__builtin_ctz(other));
        pos += 16;
    }
#endif
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    return pos;
}

inline std::size_t NameEnd(std::string_view text, std::size_t pos)
{
#if defined(__SSE2__)
    // Names are ASCII letters, digits, "_", ":", "-" and "."; sixteen bytes at a time settle
    // nearly every name of a file in one step. Signed comparisons put every byte from 0x80
    // below them all.
    const char* const data = text.data();
    while (pos + 16 <= text.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                             _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
        // "-", ".", "/", the digits and ":" lie side by side; "/" is no name character.
        const __m128i punctuation =
            _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')),
                             _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('-' - 1)),
                                           _mm_cmplt_epi8(v, _mm_set1_epi8(':' + 1))));
        const __m128i name =
            _mm_or_si128(_mm_or_si128(letter, punctuation), _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
        const auto other = ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFFu;
        if (other != 0)
            return pos + static_cast<unsigned>(__builtin_ctz(other));
        pos += 16;
    }
#endif
    while (pos < text.size() && ContinuesName(text[pos]))
        ++pos;
    return pos;
}

// Whether the bytes at at are name's.
inline bool SameBytes(const char* at, std::string_view name)
{
    return SameShort(at, name.data(), name.size());
}

// Where text that starts at pos ends, when it is printable ASCII without "&" or "]" up to
// the next "<"; npos when it holds anything else or the "<" is not within reach.
inline std::size_t PlainTextEnd(std::string_view text, std::size_t pos)
{
#if defined(__SSE2__)
    const char* const data = text.data();
    while (pos + 16 <= text.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        // Every byte from 0x80 compares below the blank, with the control characters.
        const __m128i marked =
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))),
                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8(']'))));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(marked));
        if (mask != 0) {
            pos += static_cast<unsigned>(__builtin_ctz(mask));
            return data[pos] == '<' ? pos : std::string_view::npos;
        }
        pos += 16;
    }
#else
    (void)text;
    (void)pos;
#endif
    return std::string_view::npos;
}

} // namespace

FastXmlReader::FastXmlReader() : FDocument(std::make_unique<Document>()), FCurrent(FDocument.get())
{
}

FastXmlReader::~FastXmlReader()
{
    Discard();
}

// The nodes live in the document's arena and go with it.
void FastXmlReader::Discard() noexcept
{
    FPending.clear();
    FFirst.clear();
    FDocument.reset();
}

std::size_t FastXmlReader::Read(std::string_view text, bool last)
{
    if (FRefused || FFinished)
        return kRefused;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Step step =
            FPhase == Phase::Content ? ContentTokens(text, pos, last) : Token(text, pos, last);
        if (step == Step::Done)
            continue;
        if (step == Step::NeedMore && !last)
            return pos;
        FRefused = true;
        Discard();
        return kRefused;
    }
    if (last) {
        if (FPhase != Phase::Epilog) {
            FRefused = true;
            Discard();
            return kRefused;
        }
        FDocument->AdoptChildren(FPending.data(), FPending.size(), FDocument->FArena);
        FPending.clear();
        FFinished = true;
    }
    return pos;
}

std::unique_ptr<Document> FastXmlReader::Finish()
{
    return FFinished ? std::move(FDocument) : nullptr;
}

// A node of the document, naming its parent already; the parent takes it among its
// children at its end tag (CloseElement).
[[gnu::always_inline]] inline Node* FastXmlReader::Make(NodeType type, std::string_view text)
{
    if (text.size() > UINT32_MAX) [[unlikely]]
        throw std::length_error("text too long");
    Document& document = *FDocument;
    const std::string_view kept =
        type == NodeType::Element ? document.Name(text) : document.FArena.Copy(text);
    return new (document.FArena.Allocate(sizeof(Node))) Node(type, kept, FCurrent);
}

Node* FastXmlReader::Append(Node* node)
{
    node->FParent = FCurrent;
    FPending.push_back(node);
    return node;
}

Node* FastXmlReader::Append(NodeType type, std::string_view text)
{
    // Room first, so that a failure to grow cannot leave a node half made.
    if (FPending.size() == FPending.capacity())
        FPending.reserve(2 * FPending.size() + 64);
    Node* node = Make(type, text);
    FPending.push_back(node); // cannot throw: the room is there
    return node;
}

FastXmlReader::Step FastXmlReader::Token(std::string_view text, std::size_t& pos, bool last)
{
    FReadCData = false;
    const Step step = AnyToken(text, pos, last);
    if (step == Step::Done)
        FAfterCData = FReadCData;
    return step;
}

// The tokens inside the document element, read in one loop for as long as they last: the
// bulk of any file is whitespace between tags, start tags without attributes, short text
// and end tags, and each of those goes straight to the step that reads it.
FastXmlReader::Step FastXmlReader::ContentTokens(std::string_view text, std::size_t& pos, bool last)
{
    const char* const data = text.data();
    const std::size_t size = text.size();
    while (FPhase == Phase::Content && pos < size) {
        const std::size_t p = SkipSpace(text, pos);
        if (p == size)
            return last ? Step::Refuse : Step::NeedMore;
        Step step;
        if (data[p] != '<') {
            // Text right after markup, of printable ASCII only, is taken as it stands; the
            // rest (leading whitespace that may hold a CR, references, other characters, the
            // end of the piece near) goes the long way.
            const std::size_t end = p == pos ? PlainTextEnd(text, p) : kRefused;
            if (end != kRefused) {
                Append(NodeType::Text, text.substr(p, end - p));
                pos = end;
                FAfterCData = false;
                continue;
            }
            step = CharacterData(text, pos, last);
        } else {
            if (p != pos) {
                pos = p; // whitespace between two pieces of markup: a token of its own, dropped
                FAfterCData = false;
            }
            if (p + 1 == size)
                return Step::NeedMore;
            const char next = data[p + 1];
            if (next == '/') {
                FAfterCData = false;
                // The usual end tag, "</name>" right after the name, is checked here.
                const std::string_view name = FCurrent->Name();
                const std::size_t nameStart = p + 2;
                if (size - nameStart > name.size() && data[nameStart + name.size()] == '>' &&
                    SameBytes(data + nameStart, name)) {
                    CloseElement();
                    pos = nameStart + name.size() + 1;
                    continue;
                }
                step = EndTag(text, pos);
            } else if (StartsName(next)) {
                FAfterCData = false;
                // So is the usual start tag, a name and ">".
                const std::size_t nameEnd = NameEnd(text, p + 2);
                if (nameEnd < size && data[nameEnd] == '>') {
                    FCurrent = Append(NodeType::Element, text.substr(p + 1, nameEnd - p - 1));
                    FFirst.push_back(FPending.size());
                    pos = nameEnd + 1;
                    continue;
                }
                step = StartTag(text, pos);
            } else {
                step = Token(text, pos, last); // keeps track of CDATA sections itself
            }
            if (step != Step::Done)
                return step;
            continue;
        }
        if (step != Step::Done)
            return step;
        FAfterCData = false;
    }
    return Step::Done;
}

void FastXmlReader::CloseElement()
{
    const std::size_t first = FFirst.back();
    FCurrent->AdoptChildren(FPending.data() + first, FPending.size() - first, FDocument->FArena);
    FPending.resize(first);
    FFirst.pop_back();
    FCurrent = FCurrent->Parent();
    if (FCurrent == FDocument.get())
        FPhase = Phase::Epilog;
}

FastXmlReader::Step FastXmlReader::AnyToken(std::string_view text, std::size_t& pos, bool last)
{
    if (text[pos] != '<') {
        if (FPhase == Phase::Content)
            return CharacterData(text, pos, last);
        if (!IsSpace(text[pos]))
            return Step::Refuse;
        pos = SkipSpace(text, pos);
        if (FPhase == Phase::Start)
            FPhase = Phase::Prolog;
        return Step::Done;
    }
    if (pos + 1 >= text.size())
        return Step::NeedMore;
    Step step;
    switch (text[pos + 1]) {
    case '/':
        return EndTag(text, pos);
    case '?':
        step = ProcessingInstruction(text, pos);
        break;
    case '!':
        if (HasPrefix(text, pos, "<!--"))
            step = Comment(text, pos);
        else if (HasPrefix(text, pos, "<![CDATA["))
            return FPhase == Phase::Content ? CData(text, pos) : Step::Refuse;
        else if (CutPrefix(text, pos, "<!--") || CutPrefix(text, pos, "<![CDATA["))
            return Step::NeedMore;
        else
            return Step::Refuse; // a document type declaration above all
        break;
    default:
        return StartTag(text, pos);
    }
    if (step == Step::Done && FPhase == Phase::Start)
        FPhase = Phase::Prolog;
    return step;
}

// Character data up to the next markup that is not a reference. Runs of it between two
// pieces of markup (references count as markup) that hold only whitespace are dropped;
// what is left, with the references' characters, is one text node.
FastXmlReader::Step FastXmlReader::CharacterData(std::string_view text, std::size_t& pos, bool last)
{
    unsigned seen = 0;
    const std::size_t end = ScanTo<'<'>(text, pos, seen);
    if (end == kRefused) {
        // A character cut off by the end of the text is complete once more text follows.
        if (!last && text.find('<', pos) == std::string_view::npos)
            return Step::NeedMore;
        return Step::Refuse;
    }
    if (end == text.size())
        return last ? Step::Refuse : Step::NeedMore;
    const std::string_view data = text.substr(pos, end - pos);
    // The kinds the scan met settle reading::IsDroppedRun for the bytes this reader takes.
    if (!(seen & (kText | kAmpersand))) {
        pos = end; // whitespace only: dropped
        return Step::Done;
    }
    if ((seen & kBracket) && data.find("]]>") != std::string_view::npos)
        return Step::Refuse;
    if (!(seen & (kCr | kAmpersand))) {
        // The text as it stands in the source: the common case.
        if (seen & kText)
            Append(NodeType::Text, data);
        pos = end;
        return Step::Done;
    }
    FScratch.clear();
    std::size_t runStart = 0;
    const auto endRun = [&](std::size_t runEnd) {
        reading::AppendRun(FScratch, data.substr(runStart, runEnd - runStart));
    };
    for (std::size_t at = data.find('&'); at != std::string_view::npos;
         at = data.find('&', runStart)) {
        endRun(at);
        if (!TakeReference(data, at, FScratch))
            return Step::Refuse;
        runStart = at;
    }
    endRun(data.size());
    if (!FScratch.empty())
        Append(NodeType::Text, FScratch);
    pos = end;
    return Step::Done;
}

FastXmlReader::Step FastXmlReader::StartTag(std::string_view text, std::size_t& pos)
{
    if (FPhase == Phase::Epilog || !StartsName(text[pos + 1]))
        return Step::Refuse;
    std::size_t p = NameEnd(text, pos + 2);
    if (p == text.size())
        return Step::NeedMore;
    const std::string_view tag = text.substr(pos + 1, p - pos - 1);
    if (text[p] == '>') {
        // No attributes, the usual case: nothing can refuse the element any more.
        FCurrent = Append(NodeType::Element, tag);
        FFirst.push_back(FPending.size());
        FPhase = Phase::Content;
        pos = p + 1;
        return Step::Done;
    }
    Node* element = Make(NodeType::Element, tag);
    bool empty = false;
    while (true) {
        const std::size_t afterName = p;
        p = SkipSpace(text, p);
        if (p == text.size())
            return Step::NeedMore;
        if (text[p] == '>') {
            ++p;
            break;
        }
        if (text[p] == '/') {
            if (p + 1 == text.size())
                return Step::NeedMore;
            if (text[p + 1] != '>')
                return Step::Refuse;
            p += 2;
            empty = true;
            break;
        }
        // An attribute: whitespace must part it from what stands before it.
        if (p == afterName || !StartsName(text[p]))
            return Step::Refuse;
        const std::size_t nameStart = p;
        p = NameEnd(text, p + 1);
        const std::string_view name = text.substr(nameStart, p - nameStart);
        p = SkipSpace(text, p);
        if (p == text.size())
            return Step::NeedMore;
        if (text[p] != '=')
            return Step::Refuse;
        p = SkipSpace(text, p + 1);
        if (p == text.size())
            return Step::NeedMore;
        const char quote = text[p];
        if (quote != '"' && quote != '\'')
            return Step::Refuse;
        const std::size_t valueStart = p + 1;
        const std::size_t valueEnd = text.find(quote, valueStart);
        if (valueEnd == std::string_view::npos)
            return Step::NeedMore;
        const std::string_view raw = text.substr(valueStart, valueEnd - valueStart);
        unsigned seen;
        if (!Scan(raw, seen) || (seen & kLess))
            return Step::Refuse;
        for (const auto& attribute : element->Attributes())
            if (attribute.name == name)
                return Step::Refuse;
        if (!(seen & (kCr | kTabOrLf | kAmpersand))) {
            FDocument->AddAttribute(*element, name, raw);
        } else {
            // Each line break and tab of the source reads as a blank; references give
            // their characters unchanged.
            FScratch.clear();
            for (std::size_t i = 0; i < raw.size();) {
                const char c = raw[i];
                if (c == '&') {
                    if (!TakeReference(raw, i, FScratch))
                        return Step::Refuse;
                    continue;
                }
                if (c == '\r' || c == '\n' || c == '\t') {
                    FScratch += ' ';
                    i += (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
                    continue;
                }
                FScratch += c;
                ++i;
            }
            FDocument->AddAttribute(*element, name, FScratch);
        }
        p = valueEnd + 1;
    }
    Node* appended = Append(element);
    if (empty) {
        if (FCurrent == FDocument.get())
            FPhase = Phase::Epilog;
    } else {
        FFirst.push_back(FPending.size());
        FCurrent = appended;
        FPhase = Phase::Content;
    }
    pos = p;
    return Step::Done;
}

FastXmlReader::Step FastXmlReader::EndTag(std::string_view text, std::size_t& pos)
{
    if (FPhase != Phase::Content)
        return Step::Refuse;
    const std::string_view name = FCurrent->Name();
    const std::size_t nameStart = pos + 2;
    if (text.size() - nameStart <= name.size()) {
        // The name, or the start of it, and nothing after it yet.
        const std::string_view rest = text.substr(nameStart);
        return name.substr(0, rest.size()) == rest ? Step::NeedMore : Step::Refuse;
    }
    if (!SameBytes(text.data() + nameStart, name))
        return Step::Refuse;
    const std::size_t p = SkipSpace(text, nameStart + name.size());
    if (p == text.size())
        return Step::NeedMore;
    if (text[p] != '>')
        return Step::Refuse;
    CloseElement();
    pos = p + 1;
    return Step::Done;
}

FastXmlReader::Step FastXmlReader::Comment(std::string_view text, std::size_t& pos)
{
    const std::size_t start = pos + 4;
    const std::size_t dashes = text.find("--", start);
    if (dashes == std::string_view::npos || dashes + 2 >= text.size())
        return Step::NeedMore;
    if (text[dashes + 2] != '>')
        return Step::Refuse; // "--" inside a comment
    const std::string_view body = text.substr(start, dashes - start);
    unsigned seen;
    if (!Scan(body, seen))
        return Step::Refuse;
    if (seen & kCr) {
        FScratch.clear();
        reading::AppendWithLineFeeds(FScratch, body);
        Append(NodeType::Comment, FScratch);
    } else {
        Append(NodeType::Comment, body);
    }
    pos = dashes + 3;
    return Step::Done;
}

FastXmlReader::Step FastXmlReader::CData(std::string_view text, std::size_t& pos)
{
    const std::size_t start = pos + 9;
    const std::size_t close = text.find("]]>", start);
    if (close == std::string_view::npos)
        return Step::NeedMore;
    const std::string_view body = text.substr(start, close - start);
    unsigned seen;
    if (!Scan(body, seen))
        return Step::Refuse;
    std::string_view value = body;
    if (seen & kCr) {
        FScratch.clear();
        reading::AppendWithLineFeeds(FScratch, body);
        value = FScratch;
    }
    Node* previous = FAfterCData ? FPending.back() : nullptr;
    Node* section = reading::ReadCData(*FDocument, previous, value);
    if (section != previous)
        Append(section);
    FReadCData = true;
    pos = close + 3;
    return Step::Done;
}

FastXmlReader::Step FastXmlReader::ProcessingInstruction(std::string_view text, std::size_t& pos)
{
    const std::size_t targetStart = pos + 2;
    if (targetStart == text.size())
        return Step::NeedMore;
    if (!StartsName(text[targetStart]))
        return Step::Refuse;
    std::size_t p = NameEnd(text, targetStart + 1);
    if (p == text.size())
        return Step::NeedMore;
    const std::string_view target = text.substr(targetStart, p - targetStart);
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
        (target[2] | 0x20) == 'l') {
        if (target == "xml" && pos == 0 && FPhase == Phase::Start)
            return Declaration(text, pos);
        return Step::Refuse;
    }
    if (target.find(':') != std::string_view::npos)
        return Step::Refuse;
    std::size_t dataStart = p;
    if (IsSpace(text[p])) {
        dataStart = SkipSpace(text, p);
    } else if (text[p] != '?' || (p + 1 < text.size() && text[p + 1] != '>')) {
        return Step::Refuse; // the target must end in whitespace or the end of the instruction
    }
    const std::size_t close = text.find("?>", p);
    if (close == std::string_view::npos)
        return Step::NeedMore;
    const std::string_view data = text.substr(dataStart, close - dataStart);
    unsigned seen;
    if (!Scan(data, seen))
        return Step::Refuse;
    if (seen & kCr) {
        FScratch.clear();
        reading::AppendWithLineFeeds(FScratch, data);
        Append(FDocument->NewNode(NodeType::ProcessingInstruction, target, FScratch));
    } else {
        Append(FDocument->NewNode(NodeType::ProcessingInstruction, target, data));
    }
    pos = close + 2;
    return Step::Done;
}

// The declaration in the form files have: version "1.0", an encoding name of ASCII
// letters, digits and ".-_", standalone "yes" or "no". Any other form goes to expat.
FastXmlReader::Step FastXmlReader::Declaration(std::string_view text, std::size_t& pos)
{
    const std::size_t close = text.find("?>");
    if (close == std::string_view::npos)
        return Step::NeedMore;
    const std::string_view decl = text.substr(0, close);
    std::size_t p = 5; // after "<?xml"
    // One pseudo-attribute: whitespace, its name, "=", the value in either quotes.
    const auto take = [&](std::string_view name, std::string_view& value) {
        const std::size_t before = p;
        p = SkipSpace(decl, p);
        if (p == before || !HasPrefix(decl, p, name))
            return false;
        p = SkipSpace(decl, p + name.size());
        if (p == decl.size() || decl[p] != '=')
            return false;
        p = SkipSpace(decl, p + 1);
        if (p == decl.size() || (decl[p] != '"' && decl[p] != '\''))
            return false;
        const std::size_t end = decl.find(decl[p], p + 1);
        if (end == std::string_view::npos)
            return false;
        value = decl.substr(p + 1, end - p - 1);
        p = end + 1;
        return true;
    };
    std::string_view version;
    if (!take("version", version) || version != "1.0")
        return Step::Refuse;
    std::string_view encoding;
    std::string_view standalone;
    std::size_t mark = p;
    if (take("encoding", encoding)) {
        if (encoding.empty() || !((encoding[0] | 0x20) >= 'a' && (encoding[0] | 0x20) <= 'z'))
            return Step::Refuse;
        for (char c : encoding) {
            const char lower = static_cast<char>(c | 0x20);
            if (!((lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_'))
                return Step::Refuse;
        }
        mark = p;
    } else {
        p = mark;
    }
    if (take("standalone", standalone)) {
        if (standalone != "yes" && standalone != "no")
            return Step::Refuse;
    } else {
        p = mark;
    }
    if (SkipSpace(decl, p) != decl.size())
        return Step::Refuse;
    auto& declaration = FDocument->declaration;
    declaration.version = version;
    declaration.encoding = encoding;
    if (!standalone.empty())
        declaration.standalone = std::string(standalone);
    FPhase = Phase::Prolog;
    pos = close + 2;
    return Step::Done;
}

std::unique_ptr<Document> FastParse(std::string_view text)
{
    FastXmlReader reader;
    if (reader.Read(text, true) == FastXmlReader::kRefused)
        return nullptr;
    return reader.Finish();
}

} // namespace xml
