// Puts what Firefox itself writes of its bookmarks into one line format, so that a test can
// compare them: "folder path<TAB>kind<TAB>title<TAB>url<TAB>added
// <TAB>modified<TAB>tags<TAB>keyword" a node, dates in whole seconds, folders below the top
// folder only.
//   firefox_places json FILE   Firefox's own JSON backup
//   firefox_places html FILE   Firefox's own HTML export
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

// One node on its way to output. Both readers fill this type and print through text(), which keeps
// their lines comparable.
struct Line
{
    QString path, kind, title, url;
    // HTML dates come in seconds and are multiplied up to this unit on reading.
    qint64 added = 0, modified = 0; // microseconds
    QStringList tags;
    QString keyword;

    QString text() const
    {
        // Sorting a copy makes the result independent of the order in which the tags were stored.
        QStringList sorted = tags;
        sorted.sort();
        // Separators get empty date fields, because the HTML reader has no dates for them and
        // passes 0. The tabs stay, so a line has eight fields whatever its kind.
        const bool dated = kind != QLatin1String("separator");
        return QStringList{path,
                           kind,
                           title,
                           url,
                           dated ? QString::number(added / 1000000) : QString(),
                           dated ? QString::number(modified / 1000000) : QString(),
                           sorted.join(QLatin1Char(',')),
                           keyword}
            .join(QLatin1Char('\t'));
    }
};

// Appends the children of node depth first, a folder's own line before its contents, which is also
// the order of the HTML export. The node itself gets no line; path is the path its children are
// given.
void WalkJson(const QJsonObject& node, const QString& path, QStringList& out)
{
    for (const QJsonValue& v : node.value(QLatin1String("children")).toArray()) {
        const QJsonObject child = v.toObject();
        // A missing code reads as 0 and so counts as a bookmark.
        const int type = child.value(QLatin1String("typeCode")).toInt();
        Line line;
        line.path = path;
        line.kind = type == 2   ? QStringLiteral("folder")
                    : type == 3 ? QStringLiteral("separator")
                                : QStringLiteral("bookmark");
        // A separator's title is left out, as the HTML reader gives it none.
        if (type != 3) {
            line.title = child.value(QLatin1String("title")).toString();
        }
        line.url = child.value(QLatin1String("uri")).toString();
        line.added = child.value(QLatin1String("dateAdded")).toInteger();
        line.modified = child.value(QLatin1String("lastModified")).toInteger();
        // Tags are one comma-separated string; splitting an empty one would give a list with one
        // empty tag instead of no tags.
        const QString tags = child.value(QLatin1String("tags")).toString();
        line.tags = tags.isEmpty() ? QStringList() : tags.split(QLatin1Char(','));
        line.keyword = child.value(QLatin1String("keyword")).toString();
        out << line.text();
        if (type == 2) {
            // With path "menu" and title "News", the children get "menu/News".
            WalkJson(child, path + QLatin1Char('/') + line.title, out);
        }
    }
}

// Gives each top folder a fixed short name as the start of its path, the same names HtmlLines
// uses, and lists what is below it. Bytes that don't parse give an empty object and so no lines.
QStringList JsonLines(const QByteArray& bytes)
{
    QStringList out;
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    for (const QJsonValue& v : root.value(QLatin1String("children")).toArray()) {
        const QJsonObject top = v.toObject();
        const QString name = top.value(QLatin1String("root")).toString();
        // A root not listed here is still walked, under "?", so its nodes show up in a comparison.
        const QString path = name == QLatin1String("bookmarksMenuFolder")      ? "menu"
                             : name == QLatin1String("toolbarFolder")          ? "toolbar"
                             : name == QLatin1String("unfiledBookmarksFolder") ? "unfiled"
                             : name == QLatin1String("mobileFolder")           ? "mobile"
                                                                               : "?";
        WalkJson(top, path, out);
    }
    return out;
}

QString Unescape(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // Must come last: "&amp;lt;" stands for the text "&lt;", and replacing the ampersand first
    // would turn it into "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// Returns the unescaped value of name="..." in the tag, or an empty string if it is absent, which
// toLongLong then reads as 0.
QString Attribute(const QString& tag, const char* name)
{
    // The word boundary keeps a name from matching the tail of a longer one: "DATE" would not be
    // found in "ADD_DATE", since the underscore counts as a word character.
    const QRegularExpression re(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(QLatin1String(name)));
    return Unescape(re.match(tag).captured(1));
}

// Firefox's export: the menu's contents at the top, the toolbar and the other bookmarks as
// marked folders within it.
QStringList HtmlLines(const QByteArray& bytes)
{
    QStringList out;
    // Names of the open folders, outermost first; joined with slashes they give the path.
    QStringList stack;
    // The folder named by the last heading, held until its <DL> opens. A leading line feed marks a
    // top folder; a title can't start with one, since the input is split at line feeds.
    QString pending;
    static const QRegularExpression folder(QStringLiteral("<DT><H3([^>]*)>(.*)</H3>"));
    static const QRegularExpression anchor(QStringLiteral("<DT><A([^>]*)>(.*)</A>"));
    for (const QString& raw : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        QString text = raw.trimmed();
        // Taken before the line is handled, so a folder's own line carries the path of its parent.
        const QString path = stack.join(QLatin1Char('/'));
        // Firefox ends a separator with no line break: what follows shares its line.
        if (text.startsWith(QLatin1String("<HR>"))) {
            out << Line{path, QStringLiteral("separator"), {}, {}, 0, 0, {}, {}}.text();
            text = text.mid(4).trimmed();
        }
        if (const auto m = folder.match(text); m.hasMatch()) {
            const QString attrs = m.captured(1);
            // The toolbar and unfiled folders get no line of their own, just as JsonLines prints
            // none for its roots.
            if (attrs.contains(QLatin1String("PERSONAL_TOOLBAR_FOLDER=\"true\""))) {
                pending = QStringLiteral("\ntoolbar");
            } else if (attrs.contains(QLatin1String("UNFILED_BOOKMARKS_FOLDER=\"true\""))) {
                pending = QStringLiteral("\nunfiled");
            } else {
                pending = Unescape(m.captured(2));
                Line line{path, QStringLiteral("folder"), pending, {}, 0, 0, {}, {}};
                // Seconds to microseconds, which text() divides back: 5 becomes 5000000 and prints
                // as 5.
                line.added = Attribute(attrs, "ADD_DATE").toLongLong() * 1000000;
                line.modified = Attribute(attrs, "LAST_MODIFIED").toLongLong() * 1000000;
                out << line.text();
            }
        } else if (const auto a = anchor.match(text); a.hasMatch()) {
            const QString attrs = a.captured(1);
            const QString tags = Attribute(attrs, "TAGS");
            Line line{path,
                      QStringLiteral("bookmark"),
                      Unescape(a.captured(2)),
                      Attribute(attrs, "HREF"),
                      Attribute(attrs, "ADD_DATE").toLongLong() * 1000000,
                      Attribute(attrs, "LAST_MODIFIED").toLongLong() * 1000000,
                      tags.isEmpty() ? QStringList() : tags.split(QLatin1Char(',')),
                      Attribute(attrs, "SHORTCUTURL")};
            out << line.text();
        } else if (text.startsWith(QLatin1String("<DL>"))) {
            // The first list of the file has no heading that names it and is the menu itself.
            if (stack.isEmpty()) {
                stack << QStringLiteral("menu");
            } else if (pending.startsWith(QLatin1Char('\n'))) {
                // Replaces the stack instead of adding to it, so the paths start with "toolbar"
                // and not "menu/toolbar". The closing tag then empties the stack, which is why
                // "menu" is put back below.
                stack = QStringList{pending.mid(1)};
            } else {
                stack << pending;
            }
            pending.clear();
        } else if (text.startsWith(QLatin1String("</DL>")) && !stack.isEmpty()) {
            // Leaving a top folder that Firefox nests in the menu returns to the menu.
            stack.removeLast();
            if (stack.isEmpty()) {
                stack << QStringLiteral("menu");
            }
        }
    }
    return out;
}

// Ends the program with status 1 if the file can't be opened, so callers need no error check.
QByteArray ReadFile(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(1);
    }
    return file.readAll();
}

void Print(const QStringList& lines)
{
    for (const QString& line : lines) {
        std::printf("%s\n", line.toUtf8().constData());
    }
}

} // namespace

// Returns 0 after printing and 2 for a wrong call, apart from the 1 of an unreadable file.
int main(int argc, char** argv)
{
    // The count is tested first, so argv[1] and the file name in argv[2] exist whenever a verb
    // matches.
    const auto is = [&](const char* verb) { return argc >= 3 && std::strcmp(argv[1], verb) == 0; };
    if (is("json")) {
        Print(JsonLines(ReadFile(argv[2])));
        return 0;
    }
    if (is("html")) {
        Print(HtmlLines(ReadFile(argv[2])));
        return 0;
    }
    std::fprintf(stderr, "usage: firefox_places json FILE | html FILE\n");
    return 2;
}
