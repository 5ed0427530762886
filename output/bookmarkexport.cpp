/*
 * Saves the link table's entries as a bookmark file, a plain list of addresses or a CSV table.
 * Each saver gives SaveRecords() a callback that appends one row's record, and a row that is no
 * link in the document adds no record of its own. The bookmark file is put together again from the
 * source markup: entries follow the table's order, while empty folders, unlisted anchors and
 * separators are merged in by the number of anchors before them, and FolderWriter opens and closes
 * the headings around them. The bookmark and CSV callbacks keep state from row to row, so rows
 * have to arrive in ascending order.
 */
#include "output/bookmarkexport.h"

#include "extract/charrefs.h"
#include "extract/foldertree.h"
#include "extract/markupreader.h"
#include "output/recordfile.h"
#include "platform/htmlescape.h"

#include <algorithm>

namespace corvana {
namespace {

void AppendUtf8(QByteArray& out, std::string_view bytes, TextEncoding encoding)
{
    // UTF-8 bytes are copied as they stand; only other encodings take the detour through a
    // QString.
    if (encoding == TextEncoding::Utf8)
        out.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    else
        out += DecodeText(bytes, encoding).toUtf8();
}

// A value for inside double quotes: every "&" that does not start a reference escaped, so
// that the value means what it meant in the source.
void AppendAttributeValue(QByteArray& out, std::string_view bytes, TextEncoding encoding)
{
    // Converted before it is escaped, since the escaping works on UTF-8. A bare "&" as in "a & b"
    // becomes "&amp;", while an "&amp;" already there stays as it is.
    QByteArray utf8;
    AppendUtf8(utf8, bytes, encoding);
    AppendHtmlEscaped(out, {utf8.constData(), static_cast<std::size_t>(utf8.size())},
                      Ampersands::KeepReferences);
}

// A name that HTML reads the same however it is written out.
bool IsWritableName(std::string_view name)
{
    // The first character may not be "." or "-", though later ones may: "data-id" passes, "-x" and
    // "a=b" do not.
    if (name.empty() || !(IsAsciiAlnum(name[0]) || name[0] == '_' || name[0] == ':'))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return IsAsciiAlnum(c) || c == '_' || c == ':' || c == '.' || c == '-';
    });
}

bool IsBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has. Only
    // ASCII letters are folded.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Writes ` NAME="value"` for each attribute read whole, skipping the URL (written apart), a
// name that cannot be written as it stands, and a repeated name, which a browser ignores.
void AppendAttributes(QByteArray& out, const BookmarkStructure& structure,
                      const std::vector<ByteSpan>& names, const std::vector<ByteSpan>& values)
{
    // Starting the list with "href" makes the repeat test skip the URL too. Of ADD_DATE="1"
    // add_date="2" only the first is written.
    std::vector<std::string_view> written{"href"};
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        const std::string_view name = structure.bytes(names[i]);
        if (!IsWritableName(name) ||
            std::any_of(written.begin(), written.end(),
                        [&](std::string_view w) { return SameNameIgnoringCase(w, name); }))
            continue;
        written.push_back(name);
        out += ' ';
        // IsWritableName() let only ASCII through, so the name needs no conversion or escaping.
        out.append(name.data(), static_cast<qsizetype>(name.size()));
        out += "=\"";
        AppendAttributeValue(out, structure.bytes(values[i]), structure.encoding());
        out += '"';
    }
}

// The attributes between a tag's name and its ">".
void AppendTagAttributes(QByteArray& out, const BookmarkStructure& structure, MarkupReader& reader,
                         ByteSpan span)
{
    // The span's end is the limit, so attributes are not read from the text after it.
    const StartTag tag = reader.readStartTag(span.offset, span.offset + span.length);
    std::vector<ByteSpan> names;
    std::vector<ByteSpan> values;
    for (const TagAttribute& attribute : tag.attributes) {
        names.push_back(attribute.name);
        values.push_back(attribute.value);
    }
    AppendAttributes(out, structure, names, values);
}

// Text with the markup a browser shows in it: inline styles are kept (without attributes),
// other tags dropped, and a blank goes where the source broke a line between words.
void AppendContent(QByteArray& out, const BookmarkStructure& structure, MarkupReader& reader,
                   ByteSpan span)
{
    const std::string_view text = structure.text();
    // The offsets where the source broke a line. They are walked once, in step with the text, so
    // both have to run forward.
    const std::vector<qsizetype> joins = structure.joinsWithin(span);
    auto join = joins.begin();
    bool afterBlank = true; // no blank in front of the first word
    // Writes one run of text, cut at the joins. For "abcd" from 0 to 4 with a join at 2 it writes
    // "ab", a blank, then "cd". afterBlank outlives the run, so a blank written before a tag is
    // not doubled after it.
    const auto appendText = [&](qsizetype from, qsizetype to) {
        while (join != joins.end() && *join < from)
            ++join; // inside a tag that was left out
        // A join exactly at the run's end counts too, so a line broken just before a tag still
        // separates the words, even when the run itself is empty.
        while (from < to || (join != joins.end() && *join <= to)) {
            const qsizetype upTo = join != joins.end() && *join <= to ? *join : to;
            if (upTo > from) {
                AppendUtf8(out, structure.bytes({from, upTo - from}), structure.encoding());
                const char last = text[static_cast<std::size_t>(upTo) - 1];
                afterBlank = last == ' ' || last == '\t';
            }
            // The run is out and no join is left at its end. Otherwise the join at upTo is used up
            // below, which is what lets the loop move on.
            if (upTo == to && (join == joins.end() || *join > to))
                break;
            if (!afterBlank)
                out += ' ';
            afterBlank = true;
            ++join;
            from = upTo;
        }
    };
    const qsizetype end = span.offset + span.length;
    qsizetype pos = span.offset;
    while (pos < end) {
        const qsizetype lt = std::min(reader.next('<', pos), end);
        appendText(pos, lt);
        if (lt >= end)
            break;
        const TagName name = ReadTagName(text, lt + 1);
        qsizetype tagEnd;
        // End tags and markup that starts with "!" run to the next ">". A start tag has to be read
        // attribute by attribute, as a quoted value may hold a ">".
        if (name.name.empty() || name.name[0] == '!' || name.name[0] == '/')
            tagEnd = reader.next('>', lt + 1);
        else
            tagEnd = reader.readStartTag(name.end, end).end;
        // A tag that does not close inside the span ends the copying; nothing from its "<" on is
        // written.
        if (tagEnd < 0 || tagEnd >= end)
            break;
        if (IsInlineTag(name.name)) {
            // Only the bytes up to the end of the name are copied, so <b class="x"> comes out as
            // <b>. An end tag keeps its slash.
            out += '<';
            AppendUtf8(out, structure.bytes({lt + 1, name.end - lt - 1}), structure.encoding());
            out += '>';
        }
        pos = tagEnd + 1;
    }
}

// The <DD> description that a bookmark or folder has after its end tag closeTag ("</a>",
// "</h3>"), from pos on: the user's own note, which bookmark tools keep with the entry.
void AppendDescription(QByteArray& out, const BookmarkStructure& structure, MarkupReader& reader,
                       qsizetype pos, std::string_view closeTag)
{
    const std::string_view text = structure.text();
    const auto size = static_cast<qsizetype>(text.size());
    const auto skipBlanks = [&] {
        while (pos < size && IsBlankByte(text[static_cast<std::size_t>(pos)]))
            ++pos;
    };
    const auto startsWith = [&](std::string_view what) {
        return pos + static_cast<qsizetype>(what.size()) <= size &&
               SameNameIgnoringCase(text.substr(static_cast<std::size_t>(pos), what.size()), what);
    };
    skipBlanks();
    // The end tag may be absent, in which case the description is looked for right at pos.
    if (startsWith(closeTag)) {
        pos += static_cast<qsizetype>(closeTag.size());
        skipBlanks();
    }
    // "<dd" has to be the whole name, followed by a blank, by ">" or by the end of the text; a
    // longer name such as "<ddx" is no description.
    if (!startsWith("<dd") ||
        (pos + 3 < size && !IsBlankByte(text[static_cast<std::size_t>(pos) + 3]) &&
         text[static_cast<std::size_t>(pos) + 3] != '>'))
        return;
    const StartTag tag = reader.readStartTag(pos + 3, size);
    if (tag.end < 0)
        return;
    const qsizetype end = reader.contentEnd(tag.end + 1, size, "dd");
    QByteArray description;
    AppendContent(description, structure, reader, {tag.end + 1, end - tag.end - 1});
    // Blanks before the next element belong to the source's layout, not to the note. The text is
    // collected in a buffer of its own so that trimming cannot reach what out already holds.
    while (!description.isEmpty() && IsBlankByte(description.back()))
        description.chop(1);
    out += "<DD>";
    out += description;
    out += '\n';
}

qsizetype ScanIndex(const ExportEntries& entries, qsizetype i)
{
    // -1 stands for a row without a known anchor, including one past the end of scanIndexes.
    return i < static_cast<qsizetype>(entries.scanIndexes.size())
               ? entries.scanIndexes[static_cast<std::size_t>(i)]
               : -1;
}

bool IsLink(const ExportEntries& entries, qsizetype i)
{
    return entries.structure.isLink(ScanIndex(entries, i));
}

// An anchor the list does not show, as a browser reads it: its address, its other
// attributes and its content.
void AppendUnlisted(QByteArray& out, const BookmarkStructure& structure, MarkupReader& reader,
                    qsizetype tag)
{
    // Steps over "<a", so that reading starts at the attributes.
    const StartTag start = reader.readStartTag(tag + 2, reader.size());
    if (start.end < 0)
        return;
    std::vector<ByteSpan> names;
    std::vector<ByteSpan> values;
    ByteSpan href;
    bool found = false;
    for (const TagAttribute& attribute : start.attributes) {
        // The first href counts, as in a browser. Any href also goes into names, but
        // AppendAttributes() leaves it out, so the address is written once.
        if (!found && SameNameIgnoringCase(structure.bytes(attribute.name), "href")) {
            href = attribute.value;
            found = true;
        }
        names.push_back(attribute.name);
        values.push_back(attribute.value);
    }
    out += "<DT><A HREF=\"";
    AppendAttributeValue(out, structure.bytes(href), structure.encoding());
    out += '"';
    AppendAttributes(out, structure, names, values);
    out += '>';
    const qsizetype end = reader.contentEnd(start.end + 1, reader.size(), "a");
    AppendContent(out, structure, reader, {start.end + 1, end - start.end - 1});
    out += "</A>\n";
}

// Writes folder headings and list ends so that each entry lands in its own folder.
class FolderWriter
{
public:
    // m_isOpen has a flag for each folder of the document, true exactly while that folder is in
    // m_open. It spares moveTo() a search through the open folders.
    FolderWriter(const BookmarkStructure& structure, MarkupReader& reader)
        : m_structure(structure), m_reader(reader), m_isOpen(structure.folders().size(), false)
    {
    }

    void moveTo(int folder, QByteArray& out)
    {
        if (folder == (m_open.empty() ? -1 : m_open.back()))
            return;
        // The new folder's unwritten ancestors, up to the deepest one that is open.
        std::vector<int> missing;
        // Say folders 1 and 2 both lie in 0, with 0 and 1 open. Moving to 2 collects 2 as missing
        // and stops at 0, closes 1, then writes 2. Moving to -1, the top level, finds no ancestor
        // and closes everything.
        int common = folder;
        while (common >= 0 && !m_isOpen[static_cast<std::size_t>(common)]) {
            missing.push_back(common);
            common = m_structure.folders()[static_cast<std::size_t>(common)].parent;
        }
        while (!m_open.empty() && m_open.back() != common)
            close(out);
        // Collected from the inside out, so written in reverse: a parent's list has to be open
        // before its child's heading.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            const BookmarkFolder& node = m_structure.folders()[static_cast<std::size_t>(*it)];
            out += "<DT><H3";
            AppendTagAttributes(out, m_structure, m_reader, node.attributes);
            out += '>';
            AppendContent(out, m_structure, m_reader, node.content);
            out += "</H3>\n";
            // The description goes between the heading and the list, so it has to be written
            // before the <DL> opens.
            AppendDescription(out, m_structure, m_reader, node.content.offset + node.content.length,
                              "</h3>");
            out += "<DL><p>\n";
            m_open.push_back(*it);
            m_isOpen[static_cast<std::size_t>(*it)] = true;
        }
    }

    void closeAll(QByteArray& out)
    {
        while (!m_open.empty())
            close(out);
    }

private:
    void close(QByteArray& out)
    {
        // The flag is cleared along with the entry in m_open. If it stayed set, a later move to
        // this folder would take it for open and write no heading.
        m_isOpen[static_cast<std::size_t>(m_open.back())] = false;
        m_open.pop_back();
        out += "</DL><p>\n";
    }

    const BookmarkStructure& m_structure;
    MarkupReader& m_reader;
    std::vector<bool> m_isOpen;
    std::vector<int> m_open; // the folders written and not yet closed, top first
};

} // namespace

qsizetype ScanIndexOfRow(const TextList& urls, const BookmarkStructure& structure, qsizetype row)
{
    // A negative offset means the row's URL has no place in the scanned text, so there is no
    // anchor to look up.
    const qsizetype offset = urls.storeOffsetAt(row);
    return offset < 0 ? -1 : structure.scanIndexOfUrl(offset);
}

ExportEntries TableEntries(const TextList& urls, const TextList& titles,
                           const BookmarkStructure& structure)
{
    ExportEntries entries{urls, titles, structure, {}, {}, nullptr};
    // One scan index for each row, -1 included, so that a row number serves for the URLs, the
    // titles and the scan indexes alike.
    entries.scanIndexes.reserve(static_cast<std::size_t>(urls.size()));
    for (qsizetype row = 0; row < urls.size(); ++row)
        entries.scanIndexes.push_back(ScanIndexOfRow(urls, structure, row));
    return entries;
}

Outcome SaveBookmarkFile(const QString& path, const ExportEntries& entries,
                         ProgressDisplay& progress)
{
    const BookmarkStructure& structure = entries.structure;
    MarkupReader reader(structure.text());
    const DocumentHeadings& headings = structure.headings();
    // The head declares UTF-8 whatever the source used, because all text below is converted to it.
    // It also opens the outermost list, which the tail closes.
    QByteArray head = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                      "charset=UTF-8\">\n"
                      "<TITLE>";
    if (headings.hasTitle)
        AppendContent(head, structure, reader, headings.title);
    else
        head += "Bookmarks";
    head += "</TITLE>\n<H1";
    if (headings.hasHeading) {
        AppendTagAttributes(head, structure, reader, headings.headingAttributes);
        head += '>';
        AppendContent(head, structure, reader, headings.heading);
    } else {
        head += ">Bookmarks";
    }
    head += "</H1>\n<DL><p>\n";

    // A separator is kept in a folder that is kept. A kept folder without entries is written
    // where it stood, among the anchors around it; so is a folder that holds only anchors the
    // list does not show.
    const FolderTree tree(structure);
    std::vector<qsizetype> links; // the scan indexes of the entries written as bookmarks
    links.reserve(entries.scanIndexes.size());
    for (qsizetype i = 0; i < entries.urls.size(); ++i) {
        if (IsLink(entries, i))
            links.push_back(ScanIndex(entries, i));
    }
    std::vector<bool> kept = KeptFolders(tree, links, entries.droppedFolders, entries.topFolders);
    std::vector<bool> holds(kept.size(), false);
    // Marks a folder and its ancestors as holding something. The climb stops at a marked folder,
    // since its ancestors were marked with it. Setting kept as well means that a folder with a
    // link or an unlisted anchor inside is written even if it had been left out.
    const auto hold = [&](int folder) {
        for (int f = folder; f >= 0 && !holds[static_cast<std::size_t>(f)]; f = tree.parent(f)) {
            holds[static_cast<std::size_t>(f)] = true;
            kept[static_cast<std::size_t>(f)] = true;
        }
    };
    for (const qsizetype scanIndex : links)
        hold(tree.folderOf(scanIndex));
    const std::vector<UnlistedAnchor>& unlisted = structure.unlisted();
    for (const UnlistedAnchor& anchor : unlisted)
        hold(anchor.folder);
    std::vector<std::pair<qsizetype, int>> emptyFolders; // anchors before it, folder
    for (std::size_t f = 0; f < kept.size(); ++f) {
        // Folders that hold an entry or an unlisted anchor are opened when that is written; only
        // the rest need a place of their own. The count of anchors before the heading gives that
        // place.
        if (kept[f] && !holds[f]) {
            emptyFolders.emplace_back(
                structure.anchorsBefore(structure.folders()[f].attributes.offset),
                static_cast<int>(f));
        }
    }
    std::size_t nextEmpty = 0;
    std::size_t nextUnlisted = 0;
    const std::vector<BookmarkSeparator>& separators = structure.separators();
    std::size_t nextSeparator = 0;
    FolderWriter folders(structure, reader);
    // The empty folders, unlisted anchors and separators that stood before the anchor of
    // that scan index.
    auto separatorsBefore = [&](QByteArray& out, qsizetype scanIndex) {
        // An item with 3 anchors before it stood in front of the anchor with scan index 3, so it
        // is due once entry 3 or a later one is written. The three positions only move forward:
        // each item is handled once, and one whose neighbouring entry was removed comes out before
        // the next entry.
        for (; nextEmpty < emptyFolders.size() && emptyFolders[nextEmpty].first <= scanIndex;
             ++nextEmpty)
            folders.moveTo(emptyFolders[nextEmpty].second, out);
        for (; nextUnlisted < unlisted.size() && unlisted[nextUnlisted].anchorsBefore <= scanIndex;
             ++nextUnlisted) {
            folders.moveTo(unlisted[nextUnlisted].folder, out);
            AppendUnlisted(out, structure, reader, unlisted[nextUnlisted].tag);
        }
        for (; nextSeparator < separators.size() &&
               separators[nextSeparator].anchorsBefore <= scanIndex;
             ++nextSeparator) {
            const int folder = separators[nextSeparator].folder;
            // Moving there would write the heading of a folder that is meant to be left out.
            // Folder -1 is the top level, which has no flag in kept.
            if (folder >= 0 && !kept[static_cast<std::size_t>(folder)])
                continue;
            folders.moveTo(folder, out);
            out += "<HR>\n";
        }
    };
    auto record = [&](QByteArray& out, qsizetype i) {
        const qsizetype scanIndex = ScanIndex(entries, i);
        // Done before the link test, so a row that is no bookmark still brings out what stood
        // before it. A row without a scan index leaves this to the next row that has one.
        if (scanIndex >= 0)
            separatorsBefore(out, scanIndex);
        if (!IsLink(entries, i))
            return; // text to a browser: a bookmark file holds it as no bookmark
        folders.moveTo(structure.folderOf(scanIndex), out);
        out += "<DT><A HREF=\"";
        // The address comes from writtenUrls(), which has the updated ones.
        AppendAttributeValue(out, entries.writtenUrls().bytesAt(i),
                             entries.writtenUrls().encoding());
        out += '"';
        AnchorMarkup markup;
        // The anchor is found through the URL as scanned, not as written: the span has to cover
        // the bytes in the source text, and an updated address has no place there.
        if (const qsizetype urlOffset = entries.urls.storeOffsetAt(i); urlOffset >= 0) {
            markup = structure.anchorMarkup(
                reader, {urlOffset, static_cast<qsizetype>(entries.urls.bytesAt(i).size())});
            AppendAttributes(out, structure, markup.attributeNames, markup.attributeValues);
        }
        out += '>';
        // The source's own content keeps its inline styles; the title from the table serves when
        // no content was found.
        if (markup.hasContent)
            AppendContent(out, structure, reader, markup.content);
        else
            AppendUtf8(out, entries.titles.bytesAt(i), entries.titles.encoding());
        out += "</A>\n";
        if (markup.hasContent)
            AppendDescription(out, structure, reader, markup.content.offset + markup.content.length,
                              "</a>");
    };
    auto tail = [&](QByteArray& out) {
        // The anchor count is as high as any item's count of anchors before it, so this brings out
        // all that is left. It must come before closeAll(), as it may open folders itself.
        separatorsBefore(out, structure.anchorCount());
        folders.closeAll(out);
        out += "</DL><p>\n";
    };
    return SaveRecords(path, entries.titles.size(), progress, head, record, tail);
}

namespace {

QString ExportedAddress(const TextList& urls, qsizetype i)
{
    // As a browser reads the attribute: references decoded, line breaks and tabs dropped,
    // blanks and controls at either end trimmed.
    QString address = DecodeAttributeValue(urls.at(i));
    address.remove(u'\t').remove(u'\n').remove(u'\r');
    qsizetype from = 0;
    qsizetype to = address.size();
    while (from < to && address[from].unicode() <= 0x20)
        ++from;
    while (to > from && address[to - 1].unicode() <= 0x20)
        --to;
    return address.mid(from, to - from);
}

} // namespace

qsizetype NotALinkCount(const ExportEntries& entries)
{
    qsizetype count = 0;
    // The same test by which the savers skip rows, so this is the number of table rows missing
    // from a saved file.
    for (qsizetype i = 0; i < entries.urls.size(); ++i)
        count += IsLink(entries, i) ? 0 : 1;
    return count;
}

Outcome SaveUrlList(const QString& path, const ExportEntries& entries, ProgressDisplay& progress)
{
    return SaveRecords(path, entries.urls.size(), progress, {}, [&](QByteArray& out, qsizetype i) {
        // A row skipped here leaves no blank line in the list.
        if (!IsLink(entries, i))
            return;
        out += ExportedAddress(entries.writtenUrls(), i).toUtf8();
        out += '\n';
    });
}

void AppendCsvField(QByteArray& out, const QByteArray& utf8)
{
    // Only a separator, a quote mark or a line break makes quoting necessary: a"b is written
    // "a""b", while plain text goes out bare.
    const bool quote =
        utf8.contains(',') || utf8.contains('"') || utf8.contains('\r') || utf8.contains('\n');
    // A spreadsheet takes a cell starting so for a formula; the quote mark keeps it text.
    const bool formula = !utf8.isEmpty() && QByteArrayView("=+-@\t\r").contains(utf8.front());
    if (!quote) {
        if (formula)
            out += '\'';
        out += utf8;
        return;
    }
    out += '"';
    // The mark goes inside the quotes so that it is the cell's first character: =a,b becomes
    // "'=a,b".
    if (formula)
        out += '\'';
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

Outcome SaveCsv(const QString& path, const ExportEntries& entries, ProgressDisplay& progress)
{
    // The starting pair stands for the top level with an empty path, so entries before the first
    // folder get an empty field without a lookup.
    int lastFolder = -1;
    QByteArray folderPath;
    auto record = [&](QByteArray& out, qsizetype i) {
        if (!IsLink(entries, i))
            return;
        AppendCsvField(out, ExportedAddress(entries.writtenUrls(), i).toUtf8());
        out += ',';
        // A CSV reader does not know character references, so the title is written decoded.
        AppendCsvField(out, DecodeCharacterReferences(entries.titles.at(i)).toUtf8());
        out += ',';
        const int folder = entries.structure.folderOf(ScanIndex(entries, i));
        // The path is worked out only when the folder changes, as neighbouring entries often share
        // one.
        if (folder != lastFolder) {
            folderPath = entries.structure.folderPath(folder).toUtf8();
            lastFolder = folder;
        }
        AppendCsvField(out, folderPath);
        out += "\r\n";
    };
    return SaveRecords(path, entries.titles.size(), progress, "url,title,folder\r\n", record);
}

} // namespace corvana
