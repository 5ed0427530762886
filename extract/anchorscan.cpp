#include "extract/anchorscan.h"

#include "platform/bytesearch.h"

#include <algorithm>
#include <array>

namespace corvana {
namespace {

constexpr std::string_view kAnchorStart = "<a href=";
constexpr std::string_view kValueEnd = " \t\n\r\f>";

bool IsHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

struct Anchor
{
    ByteSpan url;
    ByteSpan title;
    qsizetype resume;   // where the next search starts
    qsizetype progress; // the position the progress display shows: after the opening quote
};

// The next place of each delimiter an anchor is read to, kept with where its search began:
// a delimiter that is far off, or missing, is searched for once and not again for each anchor.
class Delimiters
{
public:
    explicit Delimiters(std::string_view text) : m_text(text) {}

    // The first c at or after from, or the text's size.
    qsizetype next(char c, qsizetype from)
    {
        Found& found = m_found[SlotOf(c)];
        if (found.c != c || from < found.from || from > found.at) {
            const char* const s = m_text.data();
            found = {c, from, FindByte(s + from, s + m_text.size(), c) - s};
        }
        return found.at;
    }

private:
    static std::size_t SlotOf(char c)
    {
        switch (c) {
        case '"':
            return 0;
        case '\'':
            return 1;
        case '>':
            return 2;
        default:
            return 3;
        }
    }
    struct Found
    {
        char c = 0;
        qsizetype from = 0;
        qsizetype at = -1;
    };
    std::string_view m_text;
    std::array<Found, 4> m_found;
};

Anchor ReadAnchor(TextBuffer& text, Delimiters& delimiters, qsizetype afterEquals)
{
    const std::string_view bytes = text.bytes();
    const auto size = static_cast<qsizetype>(bytes.size());
    qsizetype value = afterEquals;
    while (value < size && IsHtmlSpace(bytes[static_cast<std::size_t>(value)]))
        ++value;

    Anchor anchor;
    qsizetype valueEnd;
    const char first = value < size ? bytes[static_cast<std::size_t>(value)] : '\0';
    if (first == '"' || first == '\'') {
        // To the closing quote, or the end.
        anchor.url = {value + 1, delimiters.next(first, value + 1) - (value + 1)};
    } else {
        text.select(value, 0);
        text.span(kValueEnd);
        anchor.url = {text.selStart(), text.selLength()};
    }
    valueEnd = anchor.url.offset + anchor.url.length;
    // Just after the value's first character, so the scan always moves forward; past a
    // closed quote, so that markup inside an address (a bookmarklet's "<a href=") is not
    // taken for an anchor of the document.
    anchor.resume = value + 1;
    anchor.progress = value + 1;
    if ((first == '"' || first == '\'') && valueEnd < size &&
        bytes[static_cast<std::size_t>(valueEnd)] == first)
        anchor.resume = valueEnd + 1;

    if (const qsizetype gt = delimiters.next('>', valueEnd); gt < size) {
        const qsizetype lt = delimiters.next('<', gt + 1);
        anchor.title = {gt + 1, lt - (gt + 1)};
    }
    return anchor;
}

} // namespace

LinkTable ScanAnchors(TextBuffer& text, ProgressDisplay& progress, ScanDepth depth)
{
    const double length = static_cast<double>(text.characterCount());
    progress.begin();
    LinkTable table{TextList(text.storage(), text.encoding()),
                    TextList(text.storage(), text.encoding()),
                    BookmarkStructure(text.storage(), text.encoding(), text.lineJoins())};
    // An anchor takes well over 64 bytes in any export: room for that many, capped, spares
    // the lists all copying while they grow.
    const qsizetype room = std::min<qsizetype>(text.size() / 64 + 16, qsizetype(1) << 22);
    table.urls.reserve(room);
    table.titles.reserve(room);
    const bool withStructure = depth == ScanDepth::WithStructure;
    FolderTracker folders(text.bytes(), table.structure);
    BrowserView view(text.bytes(), text.lineJoins());
    Delimiters delimiters(text.bytes());
    // The anchors a browser sees that the scan passed by, in their folders and places.
    const auto keepUnlisted = [&] {
        for (const qsizetype tag : view.takeUnasked())
            table.structure.unlisted().push_back(
                {tag, table.structure.anchorCount(), folders.folderOfUnlisted(tag)});
    };
    PercentProgress percent(progress, QString());

    // Positions only grow, so characters are counted once, from the last position on.
    qsizetype countedTo = 0;
    qsizetype characters = 0;
    qsizetype nextStart = 0;
    qsizetype shown = 0;
    ShowSteps steps(text.size());
    while (nextStart != -1) {
        nextStart = text.find(kAnchorStart, nextStart);
        if (nextStart != -1) {
            const Anchor anchor = ReadAnchor(
                text, delimiters, nextStart + static_cast<qsizetype>(kAnchorStart.size()));
            table.urls.appendSpan(anchor.url.offset, anchor.url.length);
            table.titles.appendSpan(anchor.title.offset, anchor.title.length);
            if (withStructure) {
                Reach reach = view.reachOf(nextStart);
                keepUnlisted();
                table.structure.addAnchor(anchor.url.offset, folders.folderAt(nextStart));
                if (reach.kind != AnchorReach::Link)
                    table.structure.markNotALink(reach.kind, std::move(reach.element));
                folders.skipTo(anchor.title.offset + anchor.title.length);
            }
            nextStart = anchor.resume;
            shown = anchor.progress;
        }
        if (nextStart != -1 && !steps.due(shown))
            continue; // the last iteration is always shown
        double position = -1;
        if (nextStart != -1) {
            // The share shown is where the scan is in the anchor: the display stays as it
            // was, however far past the address the next search starts.
            characters += text.charactersBetween(countedTo, shown);
            countedTo = std::max(countedTo, shown);
            position = static_cast<double>(characters);
        }
        percent.show(position / length * 100.0);
        progress.refresh();
    }
    if (withStructure) {
        view.finish();
        keepUnlisted();
        folders.finish();
    }
    progress.end();
    return table;
}

} // namespace corvana
