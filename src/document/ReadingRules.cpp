/*
 * Runs of character data are first tested for anything above a space, then appended with their
 * line breaks converted; ReadCData passes its value on as given, line breaks included.
 */
#include "document/ReadingRules.h"

namespace xml::reading {

void AppendWithLineFeeds(std::string& out, std::string_view text)
{
    std::size_t from = 0;
    for (std::size_t cr = text.find('\r'); cr != std::string_view::npos;
         cr = text.find('\r', from)) {
        out.append(text, from, cr - from);
        out += '\n';
        // "a\r\n\rb" becomes "a\n\nb". A CR LF split between two calls would give two LFs.
        from = cr + 1;
        if (from < text.size() && text[from] == '\n')
            ++from;
    }
    out.append(text, from);
}

std::string WithLineFeeds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendWithLineFeeds(out, text);
    return out;
}

bool IsDroppedRun(std::string_view run)
{
    // Where char is signed, UTF-8 bytes from 0x80 up would compare as negative without the cast
    // and be dropped.
    for (char c : run)
        if (static_cast<unsigned char>(c) > 0x20)
            return false;
    return true;
}

void AppendRun(std::string& text, std::string_view run)
{
    if (!IsDroppedRun(run))
        AppendWithLineFeeds(text, run);
}

Node* ReadCData(Document& document, Node* previous, std::string_view value)
{
    if (!previous)
        return document.NewNode(NodeType::CData, {}, value);
    document.SetValue(*previous, std::string(previous->Value()).append(value));
    return previous;
}

} // namespace xml::reading
