#include "browser/browsertree.h"

#include "platform/htmlescape.h"

namespace corvana::browser {

namespace {

// Titles and addresses are plain text: escaped whole, so that the anchor scan finds exactly
// one anchor per bookmark.
void AppendEscaped(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    AppendHtmlEscaped(out, {utf8.constData(), static_cast<std::size_t>(utf8.size())},
                      Ampersands::Escape);
}

void AppendAttribute(QByteArray& out, const char* name, const QString& value)
{
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscaped(out, value);
    out += '"';
}

// A line break in a stored title would join two words in the list: a blank stands there.
QString OneLine(const QString& title)
{
    if (!title.contains(u'\n') && !title.contains(u'\r'))
        return title;
    QString line = title;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

void AppendDates(QByteArray& out, const BrowserNode& node)
{
    // The file counts whole seconds.
    if (node.added > 0)
        AppendAttribute(out, "ADD_DATE", QString::number(node.added / 1000000));
    if (node.modified > 0)
        AppendAttribute(out, "LAST_MODIFIED", QString::number(node.modified / 1000000));
}

void AppendNodes(BookmarkDocument& document, const std::vector<BrowserNode>& nodes, int depth,
                 NodePlace& place);

// Firefox stores its top folders under short internal names and shows (and exports) them
// under these.
QString ShownTitle(const BrowserNode& node)
{
    static const struct
    {
        RootKind root;
        const char* stored;
        const char* shown;
    } names[] = {{RootKind::Menu, "menu", "Bookmarks Menu"},
                 {RootKind::Toolbar, "toolbar", "Bookmarks Toolbar"},
                 {RootKind::Other, "unfiled", "Other Bookmarks"},
                 {RootKind::Mobile, "mobile", "Mobile Bookmarks"}};
    for (const auto& name : names) {
        if (node.root == name.root && node.title == QLatin1String(name.stored))
            return QLatin1String(name.shown);
    }
    return node.title;
}

void AppendNode(BookmarkDocument& document, const BrowserNode& node, int depth, NodePlace& place)
{
    QByteArray& out = document.html;
    const QByteArray indent(4 * depth, ' ');
    switch (node.kind) {
    case NodeKind::Separator:
        out += indent + "<HR>\n";
        return;
    case NodeKind::Bookmark:
        out += indent + "<DT><A HREF=\"";
        AppendEscaped(out, node.url);
        out += '"';
        AppendDates(out, node);
        if (!node.tags.isEmpty())
            AppendAttribute(out, "TAGS", node.tags.join(u','));
        if (!node.keyword.isEmpty())
            AppendAttribute(out, "SHORTCUTURL", node.keyword);
        out += '>';
        AppendEscaped(out, OneLine(node.title));
        out += "</A>\n";
        document.places.push_back(place);
        return;
    case NodeKind::Folder:
        out += indent + "<DT><H3";
        AppendDates(out, node);
        if (node.root == RootKind::Toolbar)
            out += " PERSONAL_TOOLBAR_FOLDER=\"true\"";
        else if (node.root == RootKind::Other)
            out += " UNFILED_BOOKMARKS_FOLDER=\"true\"";
        out += '>';
        AppendEscaped(out, OneLine(ShownTitle(node)));
        out += "</H3>\n";
        document.folderPlaces.push_back(place);
        out += indent + "<DL><p>\n";
        AppendNodes(document, node.children, depth + 1, place);
        out += indent + "</DL><p>\n";
        return;
    }
}

void AppendNodes(BookmarkDocument& document, const std::vector<BrowserNode>& nodes, int depth,
                 NodePlace& place)
{
    place.push_back(0);
    for (const BrowserNode& node : nodes) {
        AppendNode(document, node, depth, place);
        ++place.back();
    }
    place.pop_back();
}

void CountInto(const std::vector<BrowserNode>& nodes, const NodeSet& without, qsizetype& count)
{
    for (const BrowserNode& node : nodes) {
        if (node.kind == NodeKind::Bookmark && !without.contains(&node))
            ++count;
        CountInto(node.children, without, count);
    }
}

void CollectIds(const std::vector<BrowserNode>& nodes, QSet<QString>& ids)
{
    for (const BrowserNode& node : nodes) {
        if (node.kind == NodeKind::Bookmark)
            ids.insert(node.id);
        CollectIds(node.children, ids);
    }
}

void CountNew(const std::vector<BrowserNode>& nodes, const QSet<QString>& known,
              const NodeSet& without, qsizetype& count)
{
    for (const BrowserNode& node : nodes) {
        if (without.contains(&node))
            continue;
        if (node.kind == NodeKind::Bookmark && !known.contains(node.id))
            ++count;
        CountNew(node.children, known, without, count);
    }
}

} // namespace

BookmarkDocument ToBookmarkFile(const BrowserBookmarks& set)
{
    BookmarkDocument document;
    document.html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                    "<!-- This is an automatically generated file.\n"
                    "     It will be read and overwritten.\n"
                    "     DO NOT EDIT! -->\n"
                    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                    "<TITLE>Bookmarks</TITLE>\n"
                    "<H1>Bookmarks</H1>\n"
                    "\n"
                    "<DL><p>\n";
    NodePlace place{0};
    for (const BrowserNode& root : set.roots) {
        if (root.root == RootKind::Menu) {
            // As browsers export it: the menu's contents at the top, the other roots as folders.
            AppendNodes(document, root.children, 1, place);
        } else if (root.root != RootKind::Mobile || !root.children.empty()) {
            AppendNode(document, root, 1, place);
        }
        ++place.back();
    }
    document.html += "</DL><p>\n";
    return document;
}

const BrowserNode* NodeAt(const BrowserBookmarks& set, const NodePlace& place)
{
    const std::vector<BrowserNode>* level = &set.roots;
    const BrowserNode* node = nullptr;
    for (const int index : place) {
        if (index < 0 || static_cast<std::size_t>(index) >= level->size())
            return nullptr;
        node = &(*level)[static_cast<std::size_t>(index)];
        level = &node->children;
    }
    return node;
}

qsizetype CountBookmarks(const BrowserBookmarks& set, const NodeSet& without)
{
    qsizetype count = 0;
    CountInto(set.roots, without, count);
    return count;
}

qsizetype CountAdded(const BrowserBookmarks& read, const BrowserBookmarks& now,
                     const NodeSet& without)
{
    QSet<QString> known;
    CollectIds(read.roots, known);
    qsizetype count = 0;
    CountNew(now.roots, known, without, count);
    return count;
}

} // namespace corvana::browser
