/*
 * Reads a bookmark file into URL, title and folder in two independent ways, so that one result can
 * be held against the other. The line reader looks at how each line begins and keeps a stack of
 * open lists while it goes; the tree reader lets libxml2 parse the whole file, then climbs from
 * each link through the lists around it. Both give a list without a heading an unnamed level,
 * which is dropped when the path is joined. The line reader has to decode character references
 * itself, while libxml2 hands out text already decoded.
 */
#include "bookmarkreaders.h"

#include "extract/charrefs.h"

#include <QList>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <memory>
#include <optional>

namespace corvana::test {
namespace {

QString Decode(const QByteArray& utf8)
{
    return DecodeCharacterReferences(QString::fromUtf8(utf8));
}

bool StartsWithNoCase(const QByteArray& line, const char* prefix)
{
    // A line shorter than the prefix compares unequal, since left() then returns just the line.
    return line.left(qstrlen(prefix)).compare(prefix, Qt::CaseInsensitive) == 0;
}

// The value of a double-quoted attribute of a tag, or an empty array.
QByteArray Attribute(const QByteArray& tag, const QByteArray& name)
{
    // The blank in front keeps HREF from matching the end of a longer name such as XHREF.
    const qsizetype at = tag.toUpper().indexOf(' ' + name.toUpper() + "=\"");
    if (at < 0)
        return {};
    // The 3 stands for the blank, the "=" and the opening quote: in <A HREF="u"> the blank is at
    // 2, so the value starts at 2 + 4 + 3 = 9.
    const qsizetype from = at + name.size() + 3;
    return tag.mid(from, tag.indexOf('"', from) - from);
}

// One name for each list that holds a bookmark; nullopt for a list without a heading.
using ListNames = QList<std::optional<QString>>;

QString Join(const ListNames& names)
{
    // Unnamed levels leave no empty part behind: nullopt, "Bar", "Sub" gives "Bar/Sub".
    QStringList kept;
    for (const std::optional<QString>& n : names) {
        if (n)
            kept.append(*n);
    }
    return kept.join(u'/');
}

} // namespace

std::vector<ReadBookmark> ReadLikeChrome(const QByteArray& file)
{
    std::vector<ReadBookmark> out;
    ListNames path;
    QString heading;
    // Tells a heading that waits for its list from none at all, which an empty heading text could
    // not.
    bool pending = false;
    for (QByteArray line : file.split('\n')) {
        line = line.trimmed();
        if (StartsWithNoCase(line, "<DT><H3")) {
            // The search starts after the seven characters of the prefix, or it would stop at the
            // ">" of <DT>.
            const qsizetype gt = line.indexOf('>', 7);
            const qsizetype end = line.toUpper().indexOf("</H3>");
            heading = Decode(line.mid(gt + 1, end - gt - 1));
            pending = true;
        } else if (StartsWithNoCase(line, "<DL>")) {
            // A list without a heading is pushed too, so that its </DL> removes its own level and
            // not the folder around it.
            path.append(pending ? std::optional<QString>(heading) : std::nullopt);
            pending = false;
        } else if (StartsWithNoCase(line, "</DL>")) {
            // removeLast() needs a list that is not empty, so a stray </DL> is passed over.
            if (!path.isEmpty())
                path.removeLast();
        } else if (StartsWithNoCase(line, "<DT><A")) {
            // The tag ends at the first ">" outside a quoted value.
            qsizetype tagEnd = -1;
            bool quoted = false;
            for (qsizetype i = 6; i < line.size(); ++i) {
                if (line[i] == '"')
                    quoted = !quoted;
                else if (line[i] == '>' && !quoted) {
                    tagEnd = i;
                    break;
                }
            }
            const qsizetype end = line.toUpper().lastIndexOf("</A>");
            // A tag or title that runs on to the next line is no bookmark to this reader.
            if (tagEnd < 0 || end < tagEnd)
                continue;
            out.push_back({Decode(Attribute(line.left(tagEnd), "HREF")),
                           Decode(line.mid(tagEnd + 1, end - tagEnd - 1)), Join(path)});
        }
    }
    return out;
}

namespace {

bool IsElement(const xmlNode* node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE &&
           xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

QString Text(xmlNode* node)
{
    // The content is a newly allocated copy of all the text below the node, nested tags left out,
    // and has to be freed here.
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

// The last <h3> in a subtree, in document order.
xmlNode* LastHeading(xmlNode* node)
{
    if (IsElement(node, "h3"))
        return node;
    // Going through the children backwards makes the first hit the last heading.
    for (xmlNode* child = node->last; child; child = child->prev) {
        if (xmlNode* found = LastHeading(child))
            return found;
    }
    return nullptr;
}

// The heading of a list: the last <h3> in the element just before it, however the parser
// nested the <dt> that holds it.
std::optional<QString> ListHeading(xmlNode* list)
{
    // Blank text between the tags is skipped, but the first element met decides: without a heading
    // in it the list stays unnamed and takes none from further up.
    for (xmlNode* before = list->prev; before; before = before->prev) {
        if (before->type != XML_ELEMENT_NODE)
            continue;
        if (xmlNode* heading = LastHeading(before))
            return Text(heading);
        return std::nullopt;
    }
    return std::nullopt;
}

void Walk(xmlNode* node, std::vector<ReadBookmark>& out)
{
    // Siblings are taken by the loop and children by recursion, which gives document order; a null
    // node ends both.
    for (; node; node = node->next) {
        if (IsElement(node, "a")) {
            if (xmlChar* href = xmlGetProp(node, reinterpret_cast<const xmlChar*>("href"))) {
                ListNames path;
                for (xmlNode* up = node->parent; up; up = up->parent) {
                    // The climb meets the innermost list first, so each name goes in front of
                    // those found before.
                    if (IsElement(up, "dl"))
                        path.prepend(ListHeading(up));
                }
                out.push_back({QString::fromUtf8(reinterpret_cast<const char*>(href)), Text(node),
                               Join(path)});
                xmlFree(href);
            }
        }
        Walk(node->children, out);
    }
}

std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> ParseHtml(const QByteArray& file)
{
    // The result owns the whole tree, so callers copy what they need into strings before it goes.
    // It is null when the parser yields no document.
    return {htmlReadMemory(file.constData(), static_cast<int>(file.size()), nullptr, "UTF-8",
                           HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET),
            &xmlFreeDoc};
}

void CollectNames(xmlNode* node, QStringList& names)
{
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            const QString name =
                QString::fromUtf8(reinterpret_cast<const char*>(node->name)).toLower();
            if (!names.contains(name))
                names.append(name);
        }
        CollectNames(node->children, names);
    }
}

} // namespace

std::vector<ReadBookmark> ReadWithLibxml2(const QByteArray& file)
{
    const auto doc = ParseHtml(file);
    std::vector<ReadBookmark> out;
    if (doc)
        Walk(xmlDocGetRootElement(doc.get()), out);
    return out;
}

QStringList ElementNamesWithLibxml2(const QByteArray& file)
{
    const auto doc = ParseHtml(file);
    QStringList names;
    if (doc)
        CollectNames(xmlDocGetRootElement(doc.get()), names);
    return names;
}

QByteArray ToLines(const std::vector<ReadBookmark>& bookmarks)
{
    QByteArray out;
    for (const ReadBookmark& b : bookmarks)
        out += (b.url + u'\t' + b.title + u'\t' + b.folder + u'\n').toUtf8();
    return out;
}

} // namespace corvana::test
