#include "extract/anchorscan.h"

#include <algorithm>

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

Anchor ReadAnchor(TextBuffer& text, qsizetype afterEquals)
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
        text.select(value + 1, 0);
        text.span(std::string_view(&first, 1)); // to the closing quote, or the end
    } else {
        text.select(value, 0);
        text.span(kValueEnd);
    }
    anchor.url = {text.selStart(), text.selLength()};
    valueEnd = text.selStart() + text.selLength();
    // Just after the value's first character, so the scan always moves forward; past a
    // closed quote, so that markup inside an address (a bookmarklet's "<a href=") is not
    // taken for an anchor of the document.
    anchor.resume = value + 1;
    anchor.progress = value + 1;
    if ((first == '"' || first == '\'') && valueEnd < size &&
        bytes[static_cast<std::size_t>(valueEnd)] == first)
        anchor.resume = valueEnd + 1;

    if (const qsizetype gt = text.find(">", valueEnd); gt >= 0) {
        text.select(gt + 1, 0);
        text.span("<");
        anchor.title = {text.selStart(), text.selLength()};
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
            const Anchor anchor =
                ReadAnchor(text, nextStart + static_cast<qsizetype>(kAnchorStart.size()));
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
