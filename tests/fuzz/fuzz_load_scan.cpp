// Any bytes as a document: loading and the anchor scan must end, stay inside the text
// and keep the two lists parallel.
#include "extract/anchorscan.h"
#include "extract/loader.h"
#include "extract/markupreader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace corvana;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct Expected
{
    std::string_view url;
    std::string_view title;
};

// The scan's rules written as plainly as possible, to compare the real one against.
std::vector<Expected> Reference(std::string_view t)
{
    const std::string_view start = "<a href=";
    const std::string_view blanks = " \t\n\r\f";
    std::vector<Expected> out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t a = std::string_view::npos;
        for (std::size_t i = pos; i + start.size() <= t.size(); ++i) {
            std::size_t k = 0;
            while (k < start.size() && Lower(t[i + k]) == start[k])
                ++k;
            if (k == start.size()) {
                a = i;
                break;
            }
        }
        if (a == std::string_view::npos)
            return out;
        std::size_t v = a + start.size();
        while (v < t.size() && blanks.find(t[v]) != std::string_view::npos)
            ++v;
        Expected e;
        std::size_t end;
        if (v < t.size() && (t[v] == '"' || t[v] == '\'')) {
            end = std::min(t.find(t[v], v + 1), t.size());
            e.url = t.substr(v + 1, end - v - 1);
        } else {
            end = v;
            while (end < t.size() && t[end] != '>' && blanks.find(t[end]) == std::string_view::npos)
                ++end;
            e.url = t.substr(std::min(v, t.size()), end - std::min(v, t.size()));
        }
        const std::size_t gt = t.find('>', end);
        if (gt != std::string_view::npos) {
            const std::size_t lt = std::min(t.find('<', gt + 1), t.size());
            e.title = t.substr(gt + 1, lt - gt - 1);
        }
        out.push_back(e);
        // Past a closed quote, so that markup inside an address is not an anchor.
        const bool closed = v < t.size() && (t[v] == '"' || t[v] == '\'') && end < t.size();
        pos = closed ? end + 1 : v + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TextBuffer buffer;
    LoadDocument(bytes, buffer);
    // Decoding may grow the text (UTF-16, and U+FFFD for a bad byte), never beyond 3 bytes
    // for each byte read.
    Check(buffer.size() <= 3 * bytes.size());
    for (char c : buffer.bytes())
        Check(c != '\r' && c != '\n');

    NoProgress display;
    const LinkTable table = ScanAnchors(buffer, display);
    Check(table.urls.size() == table.titles.size());
    const std::string_view text = buffer.bytes();
    const std::vector<Expected> expected = Reference(text);
    Check(table.urls.size() == static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Check(table.urls.bytesAt(static_cast<qsizetype>(i)) == expected[i].url);
        Check(table.titles.bytesAt(static_cast<qsizetype>(i)) == expected[i].title);
    }
    for (qsizetype i = 0; i < table.urls.size(); ++i) {
        for (const std::string_view item : {table.urls.bytesAt(i), table.titles.bytesAt(i)}) {
            Check(item.empty() || (item.data() >= text.data() &&
                                   item.data() + item.size() <= text.data() + text.size()));
        }
        Check(!table.titles.at(i).contains(u'<'));
        Check(!table.urls.at(i).isNull() || table.urls.bytesAt(i).empty());
    }

    // Folders: every anchor's one exists, and parents come before their children, so a
    // path always ends. An anchor's attributes and content lie in the text, and its content
    // ends before the next anchor.
    const BookmarkStructure& structure = table.structure;
    Check(structure.anchorCount() == table.urls.size());
    const auto folders = static_cast<int>(structure.folders().size());
    for (int f = 0; f < folders; ++f)
        Check(structure.folders()[static_cast<std::size_t>(f)].parent < f);
    MarkupReader reader(structure.text());
    for (qsizetype i = 0; i < table.urls.size(); ++i) {
        const int folder = structure.folderOf(i);
        Check(folder >= -1 && folder < folders);
        Check(structure.scanIndexOfUrl(table.urls.storeOffsetAt(i)) == i);
        const AnchorMarkup markup =
            structure.anchorMarkup(reader, {table.urls.storeOffsetAt(i),
                                            static_cast<qsizetype>(table.urls.bytesAt(i).size())});
        const auto inText = [&](ByteSpan span) {
            return span.offset >= 0 && span.length >= 0 &&
                   span.offset + span.length <= buffer.size();
        };
        for (const ByteSpan& span : markup.attributeNames)
            Check(inText(span) && span.length > 0);
        for (const ByteSpan& span : markup.attributeValues)
            Check(inText(span));
        Check(inText(markup.content));
        // An anchor that a browser reads as text (inside this one's markup, say) does not end
        // the content; the next one it sees as a link does.
        qsizetype next = i + 1;
        while (next < table.urls.size() && !structure.isLink(next))
            ++next;
        if (markup.hasContent && next < table.urls.size())
            Check(markup.content.offset + markup.content.length <= table.urls.storeOffsetAt(next));
    }
    return 0;
}
