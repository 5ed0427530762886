/*
 * Turns the program's arguments into one CommandLine value and builds the texts its options print,
 * leaving printing and exit codes to the caller. ParseCommandLine scans once, left to right, and a
 * help, version or list option that it recognises ends the scan there. An unknown option is only
 * noted, and the number of documents is judged after the loop, once all arguments have been seen.
 * BrowserListLine escapes its fields before joining them.
 */
#include "app/commandline.h"

#include <QDir>

namespace corvana {

namespace {

CommandLine NoProfileNamed()
{
    return {CommandLine::Action::Error,
            {},
            QStringLiteral("--browser needs a profile; corvana --browsers lists them"),
            {}};
}

} // namespace

CommandLine ParseCommandLine(const QStringList& args, const QString& currentDir)
{
    CommandLine line;
    QStringList files;
    bool optionsEnd = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!optionsEnd && arg == QLatin1String("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            return {CommandLine::Action::Help, {}, {}, {}};
        } else if (!optionsEnd &&
                   (arg == QLatin1String("--version") || arg == QLatin1String("-v"))) {
            return {CommandLine::Action::Version, {}, {}, {}};
        } else if (!optionsEnd && arg == QLatin1String("--browsers")) {
            return {CommandLine::Action::ListBrowsers, {}, {}, {}};
        } else if (!optionsEnd && arg == QLatin1String("--browser")) {
            // The next argument is taken whatever it looks like, so "--browser --help" asks for a
            // profile named --help. The bounds check covers --browser as the last argument, which
            // leaves the name empty.
            line.browser = i + 1 < args.size() ? args[++i] : QString();
            if (line.browser.isEmpty())
                return NoProfileNamed();
        } else if (!optionsEnd && arg.startsWith(QLatin1String("--browser="))) {
            line.browser = arg.mid(10);
            if (line.browser.isEmpty())
                return NoProfileNamed();
        } else if (!optionsEnd && arg.startsWith(u'-') && arg.size() > 1) {
            // No return here: in "--bogus --help" the scan goes on and help still wins. With
            // several unknown options the message names the last one.
            line.action = CommandLine::Action::Error;
            line.error = QStringLiteral("unknown option \"%1\"").arg(arg);
        } else {
            // Reached by names without a dash, by everything after "--", by a lone "-" and by an
            // empty argument.
            files.append(arg);
        }
    }
    if (line.action == CommandLine::Action::Error)
        return line;
    // A profile counts as a document: one file plus one profile makes 2 and is refused, while a
    // repeated --browser counts once, its last value standing.
    if (files.size() + (line.browser.isEmpty() ? 0 : 1) > 1)
        return {
            CommandLine::Action::Error, {}, QStringLiteral("only one document can be opened"), {}};
    // Checked before the join below, where an empty name would turn into a path built from
    // currentDir alone.
    if (files.size() == 1 && files.front().isEmpty())
        return {CommandLine::Action::Error, {}, QStringLiteral("the document name is empty"), {}};
    // Absolute, as the Open dialog gives it, so the next start finds it from anywhere.
    if (!files.isEmpty())
        line.document = QDir::cleanPath(QDir(currentDir).absoluteFilePath(files.front()));
    return line;
}

QString UsageText()
{
    return QStringLiteral(
        "Usage: corvana [FILE]\n"
        "       corvana --browser PROFILE | --browsers\n"
        "Lists the links of an HTML file, usually a browser's bookmark export, to open, prune\n"
        "and save them.\n"
        "\n"
        "  FILE           open this document, as File, Open would; without it, the document\n"
        "                 opened last is listed again\n"
        "  --browsers     list the browser profiles found: identifier, tab, name, tab,\n"
        "                 bookmark store; needs no display\n"
        "  --browser PROFILE\n"
        "                 open the bookmarks of this profile (an identifier of --browsers)\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version and exit\n");
}

QString VersionText()
{
    return QStringLiteral("corvana " CORVANA_VERSION "\n");
}

namespace {

// A tab, 0x09, becomes the four characters \x09: the code is written as two hex digits, padded
// with a zero.
QString WithControlsEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // C0, DEL and C1: what a terminal may act on, line breaks and tabs included.
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            out += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

QString BrowserListLine(const QString& id, const QString& name, const QString& store)
{
    return WithControlsEscaped(id) + u'\t' + WithControlsEscaped(name) + u'\t' +
           WithControlsEscaped(store) + u'\n';
}

} // namespace corvana
