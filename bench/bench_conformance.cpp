// How closely documents and addresses are read as browsers read them, against public suites
// kept outside the repository (web-platform-tests' URL cases, html5lib's tokenizer and
// encoding cases, the WHATWG reference and encoding tables). Prints pass counts; the suites'
// folder is the first argument, or shared/conformance found next to the repository. Prints a
// note and succeeds when the suites are not there. -v lists what does not pass.
#include "extract/charrefs.h"
#include "extract/charset.h"
#include "extract/markupreader.h"
#include "platform/textcodec.h"
#include "platform/webaddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

using namespace corvana;

namespace {

bool g_verbose = false;

struct Count
{
    int pass = 0;
    int total = 0;
    void add(bool ok) { pass += ok ? 1 : 0, ++total; }
};

void Print(const char* what, const Count& c)
{
    std::printf("%-46s %5d / %-5d\n", what, c.pass, c.total);
}

void Miss(const QString& what)
{
    if (g_verbose)
        std::printf("  miss: %s\n", qPrintable(what));
}

QString FindSuites(const QStringList& args)
{
    if (args.size() > 1)
        return args[1];
    // The source folder may be the main checkout or a worktree beside it.
    QDir dir(QStringLiteral(CORVANA_SOURCE_DIR));
    for (int up = 0; up < 4 && dir.cdUp(); ++up) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("shared/conformance/README.md"))))
            return dir.filePath(QStringLiteral("shared/conformance"));
    }
    return {};
}

QJsonDocument ReadJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll());
}

QString Escaped(const QString& s)
{
    QString out;
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// ---- addresses --------------------------------------------------------------------------

QString SchemeOf(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[\\x00-\\x20]*([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch m = re.match(s);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// The address as the program reads it, or nothing when it is not a valid address.
std::optional<QString> ProgramHref(const QString& input, const QString& base)
{
    return WebAddressHref(input, base);
}

void RunUrls(const QString& dir)
{
    const QJsonArray cases = ReadJson(dir + QStringLiteral("/urltestdata.json")).array();
    static const QStringList special = {QStringLiteral("ftp"), QStringLiteral("ws"),
                                        QStringLiteral("wss"), QStringLiteral("file")};
    Count web, otherSpecial, relativeToFile;
    for (const QJsonValue& v : cases) {
        if (!v.isObject())
            continue;
        const QJsonObject c = v.toObject();
        const QString input = c[QStringLiteral("input")].toString();
        const QString base = c[QStringLiteral("base")].toString();
        const QString scheme = SchemeOf(input);
        Count* count = nullptr;
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            count = &web;
        else if (special.contains(scheme))
            count = &otherSpecial;
        else if (scheme.isEmpty() && SchemeOf(base) == QLatin1String("file"))
            count = &relativeToFile;
        if (!count)
            continue;
        const bool failure = c[QStringLiteral("failure")].toBool();
        const std::optional<QString> got = ProgramHref(input, base);
        const bool ok = failure ? !got : (got && *got == c[QStringLiteral("href")].toString());
        count->add(ok);
        if (!ok)
            Miss(QStringLiteral("url %1 (base %2): got %3, want %4")
                     .arg(Escaped(input), base, got ? Escaped(*got) : QStringLiteral("invalid"),
                          failure ? QStringLiteral("invalid")
                                  : c[QStringLiteral("href")].toString()));
    }
    Print("urls: http/https inputs", web);
    Print("urls: ftp/ws/wss/file inputs", otherSpecial);
    Print("urls: relative inputs against a file: base", relativeToFile);
}

// ---- references -------------------------------------------------------------------------

QString Concatenated(const QJsonArray& output)
{
    QString out;
    for (const QJsonValue& token : output) {
        const QJsonArray t = token.toArray();
        if (t.at(0).toString() == QLatin1String("Character"))
            out += t.at(1).toString();
    }
    return out;
}

bool OnlyCharacters(const QJsonArray& output)
{
    for (const QJsonValue& token : output) {
        if (token.toArray().at(0).toString() != QLatin1String("Character"))
            return false;
    }
    return true;
}

QString Unescaped(const QString& s) // html5lib's doubleEscaped strings
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 5 < s.size() + 0 && s[i + 1] == u'u') {
            out += QChar(s.mid(i + 2, 4).toUShort(nullptr, 16));
            i += 5;
        } else {
            out += s[i];
        }
    }
    return out;
}

QJsonArray TokenizerCases(const QString& dir, const QString& file)
{
    const QJsonObject o = ReadJson(dir + QStringLiteral("/tokenizer/") + file).object();
    return o.contains(QStringLiteral("tests")) ? o[QStringLiteral("tests")].toArray()
                                               : o[QStringLiteral("xmlViolationTests")].toArray();
}

void RunReferences(const QString& dir)
{
    const QJsonObject entities = ReadJson(dir + QStringLiteral("/entities.json")).object();
    Count withSemicolon, legacyText;
    for (auto it = entities.begin(); it != entities.end(); ++it) {
        const QString name = it.key();
        const QString want = it.value().toObject()[QStringLiteral("characters")].toString();
        const QString got = DecodeCharacterReferences(name);
        const bool ok = got == want;
        (name.endsWith(u';') ? withSemicolon : legacyText).add(ok);
        if (!ok)
            Miss(QStringLiteral("reference %1: got %2").arg(name, got));
    }
    Print("references: entities.json names with ';'", withSemicolon);
    Print("references: legacy names without ';' (text)", legacyText);

    // Text that holds references, as html5lib's tokenizer reads it in data.
    Count named, numeric, other;
    const std::pair<QString, Count*> files[] = {{QStringLiteral("namedEntities.test"), &named},
                                                {QStringLiteral("numericEntities.test"), &numeric},
                                                {QStringLiteral("entities.test"), &other}};
    for (const auto& [file, counted] : files) {
        Count& count = *counted;
        for (const QJsonValue& v : TokenizerCases(dir, file)) {
            const QJsonObject c = v.toObject();
            if (c.contains(QStringLiteral("initialStates")))
                continue;
            const QJsonArray output = c[QStringLiteral("output")].toArray();
            if (!OnlyCharacters(output))
                continue;
            QString input = c[QStringLiteral("input")].toString();
            QString want = Concatenated(output);
            if (c[QStringLiteral("doubleEscaped")].toBool())
                input = Unescaped(input), want = Unescaped(want);
            const QString got = DecodeCharacterReferences(input);
            count.add(got == want);
            if (got != want)
                Miss(QStringLiteral("text %1: got %2, want %3")
                         .arg(Escaped(input), Escaped(got), Escaped(want)));
        }
    }
    Print("references: html5lib named, in text", named);
    Print("references: html5lib numeric, in text", numeric);
    Print("references: html5lib entities.test, in text", other);
}

// ---- tokenizer: start-tag attributes -----------------------------------------------------

void RunAttributes(const QString& dir)
{
    const QStringList files = QDir(dir + QStringLiteral("/tokenizer"))
                                  .entryList({QStringLiteral("*.test")}, QDir::Files, QDir::Name);
    Count count;
    for (const QString& file : files) {
        for (const QJsonValue& v : TokenizerCases(dir, file)) {
            const QJsonObject c = v.toObject();
            if (c.contains(QStringLiteral("initialStates")) ||
                c[QStringLiteral("doubleEscaped")].toBool())
                continue;
            const QJsonArray output = c[QStringLiteral("output")].toArray();
            if (output.size() != 1 ||
                output[0].toArray().at(0).toString() != QLatin1String("StartTag"))
                continue;
            const QJsonArray tag = output[0].toArray();
            const QJsonObject wantAttributes = tag.at(2).toObject();
            const QByteArray input = c[QStringLiteral("input")].toString().toUtf8();
            const std::string_view text(input.constData(), static_cast<std::size_t>(input.size()));
            if (!input.startsWith('<'))
                continue;
            const TagName name = ReadTagName(text, 1);
            MarkupReader reader(text);
            const StartTag start = reader.readStartTag(name.end, reader.size());
            QJsonObject got;
            for (const TagAttribute& a : start.attributes) {
                const QString key =
                    QString::fromUtf8(input.mid(a.name.offset, a.name.length)).toLower();
                if (got.contains(key))
                    continue; // the first of a name counts
                got[key] = DecodeAttributeValue(
                    QString::fromUtf8(input.mid(a.value.offset, a.value.length)));
            }
            const bool ok = got == wantAttributes && start.end >= 0;
            count.add(ok);
            if (!ok)
                Miss(
                    QStringLiteral("tag %1: got %2")
                        .arg(Escaped(QString::fromUtf8(input)),
                             QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact))));
        }
    }
    Print("tokenizer: start-tag attributes", count);
}

// ---- encodings --------------------------------------------------------------------------

// Every label of the standard, lower case, to its encoding's name.
std::map<QString, QString> Labels(const QString& dir)
{
    std::map<QString, QString> labels;
    const QJsonArray groups =
        ReadJson(dir + QStringLiteral("/whatwg-encoding/encodings.json")).array();
    for (const QJsonValue& g : groups) {
        for (const QJsonValue& e : g.toObject()[QStringLiteral("encodings")].toArray()) {
            const QString name = e.toObject()[QStringLiteral("name")].toString();
            for (const QJsonValue& l : e.toObject()[QStringLiteral("labels")].toArray())
                labels[l.toString()] = name;
        }
    }
    return labels;
}

// The standard's name for an encoding the program chose, by the program's own name for it.
QString StandardName(const std::map<QString, QString>& labels, const TextEncoding& e)
{
    const QString own = QString::fromLatin1(e.name()).toLower();
    const auto it = labels.find(own);
    return it != labels.end() ? it->second : QStringLiteral("(") + own + u')';
}

// Every two-byte sequence of gb18030 or Big5 (lead 0x81-0xFE, each trail the encoding
// allows) and what the standard decodes it to: the index's code point, or U+FFFD and, when
// the trail byte is ASCII, that byte again.
std::map<int, QString> TwoByteSequences(const QString& dir, bool big5)
{
    QFile f(dir + (big5 ? QStringLiteral("/whatwg-encoding/index-big5.txt")
                        : QStringLiteral("/whatwg-encoding/index-gb18030.txt")));
    std::map<int, QString> index;
    if (!f.open(QIODevice::ReadOnly))
        return index;
    std::map<int, char32_t> byPointer;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (!line.startsWith('#') && cols.size() >= 2)
            byPointer.emplace(cols[0].toInt(), cols[1].toUInt(nullptr, 16));
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            int pointer;
            if (big5) {
                if (trail > 0x7E && trail < 0xA1)
                    continue;
                pointer = (lead - 0x81) * 157 + trail - (trail < 0x7F ? 0x40 : 0x62);
            } else {
                if (trail == 0x7F)
                    continue;
                pointer = (lead - 0x81) * 190 + trail - (trail < 0x7F ? 0x40 : 0x41);
            }
            QString want;
            if (big5 &&
                (pointer == 1133 || pointer == 1135 || pointer == 1164 || pointer == 1166)) {
                want = QString(pointer < 1164 ? QChar(0xCA) : QChar(0xEA)) +
                       QChar(pointer == 1133 || pointer == 1164 ? 0x304 : 0x30C);
            } else if (const auto it = byPointer.find(pointer); it != byPointer.end()) {
                want = QString::fromUcs4(&it->second, 1);
            } else {
                want = QChar(QChar::ReplacementCharacter);
                if (trail < 0x80)
                    want += QChar(trail);
            }
            index[lead << 8 | trail] = want;
        }
    }
    return index;
}

QString DecodedPair(int bytes, const std::function<QString(std::string_view)>& decode)
{
    const char pair[2] = {static_cast<char>(bytes >> 8), static_cast<char>(bytes & 0xFF)};
    return decode(std::string_view(pair, 2));
}

// Prints the sequences that Qt's converter decodes otherwise than the standard, as the
// table textcodec keeps of them (scripts/make_encoding_overrides.sh).
int PrintOverrides(const QString& dir)
{
    std::printf("// Generated by scripts/make_encoding_overrides.sh; do not edit.\n"
                "// Two-byte sequences that Qt's converter decodes otherwise than browsers do.\n");
    for (const bool big5 : {false, true}) {
        QStringDecoder icu(big5 ? "Big5-HKSCS" : "GB18030", QStringDecoder::Flag::Stateless);
        for (const auto& [bytes, want] : TwoByteSequences(dir, big5)) {
            const QString got = DecodedPair(bytes, [&](std::string_view b) {
                return QString(icu.decode(QByteArrayView(b.data(), qsizetype(b.size()))));
            });
            if (got == want)
                continue;
            const QList<uint> points = want.toUcs4();
            std::printf("TWO_BYTE_OVERRIDE(%s, 0x%04X, 0x%04X, 0x%04X)\n",
                        big5 ? "Big5" : "GB18030", bytes, points[0],
                        points.size() > 1 ? points[1] : 0);
        }
    }
    return 0;
}

void RunEncodings(const QString& dir)
{
    const std::map<QString, QString> labels = Labels(dir);

    // The label table: each label reads as its encoding in a declaration (UTF-16 ones as
    // UTF-8, as HTML says), and names outside the table are not read at all.
    Count table;
    for (const auto& [label, name] : labels) {
        QString want = name;
        if (name.startsWith(QLatin1String("UTF-16")))
            want = QStringLiteral("UTF-8");
        else if (name == QLatin1String("x-user-defined"))
            want = QStringLiteral("windows-1252");
        const std::optional<TextEncoding> e = TextEncoding::FromLabel(label.toStdString());
        const QString got = e ? StandardName(labels, *e) : QStringLiteral("none");
        const bool ok = name == QLatin1String("replacement") ? !e : got == want;
        table.add(ok);
        if (!ok)
            Miss(QStringLiteral("label %1: got %2, want %3").arg(label, got, want));
    }
    Print("encodings: labels of the table", table);
    Count foreign;
    for (const char* label :
         {"cp437",  "ibm850",        "latin-2",     "euc_jp",     "utf-32", "cp1252",
          "latin9", "iso-8859-16-x", "windows-31j", "big5-hkscs", "cp936",  "ms932",
          "ibm437", "iso8859-16",    "x-mac-roman", "euc-tw",     "cp949",  "utf-7",
          "tis620", "ksc5601",       "unicode",     "sjis-open",  "cp850"}) {
        const bool ok = !TextEncoding::FromLabel(label) || labels.count(QString::fromLatin1(label));
        foreign.add(ok);
        if (!ok)
            Miss(QStringLiteral("label %1 accepted").arg(QString::fromLatin1(label)));
    }
    Print("encodings: names outside the table ignored", foreign);

    // html5lib's sniffing cases.
    Count sniffed;
    for (const QString& file : {QStringLiteral("tests1.dat"), QStringLiteral("tests2.dat"),
                                QStringLiteral("test-yahoo-jp.dat")}) {
        QFile f(dir + QStringLiteral("/encoding/") + file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> parts = f.readAll().split('\n');
        QByteArray data;
        bool inData = false;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (parts[i] == "#data") {
                data.clear(), inData = true;
            } else if (parts[i] == "#encoding") {
                inData = false;
                const QString want =
                    labels.at(QString::fromLatin1(parts[i + 1]).trimmed().toLower());
                const std::string_view doc(data.constData(), static_cast<std::size_t>(data.size()));
                // A byte-order mark decides; otherwise the first usable declaration.
                const std::optional<ByteOrderMark> mark = ByteOrderMarkOf(doc);
                const QString got = !mark ? StandardName(labels, DeclaredEncoding(doc))
                                    : mark->kind == ByteOrderMark::Utf8 ? QStringLiteral("UTF-8")
                                    : mark->kind == ByteOrderMark::Utf16Le
                                        ? QStringLiteral("UTF-16LE")
                                        : QStringLiteral("UTF-16BE");
                sniffed.add(got == want);
                if (got != want)
                    Miss(QStringLiteral("sniff %1: got %2, want %3")
                             .arg(Escaped(QString::fromLatin1(data.left(120))), got, want));
            } else if (inData) {
                data += parts[i] + '\n';
            }
        }
    }
    Print("encodings: html5lib sniffing", sniffed);

    // Decoders against the indexes. Single-byte: every high byte.
    Count single;
    for (const QString& file : QDir(dir + QStringLiteral("/whatwg-encoding"))
                                   .entryList({QStringLiteral("index-*.txt")}, QDir::Files)) {
        const QString name = file.mid(6).chopped(4);
        if (!labels.count(name) || name == QLatin1String("big5") ||
            name == QLatin1String("euc-kr") || name.startsWith(QLatin1String("gb18030")) ||
            name.startsWith(QLatin1String("jis0")) || name.startsWith(QLatin1String("iso-2022")))
            continue;
        QFile f(dir + QStringLiteral("/whatwg-encoding/") + file);
        f.open(QIODevice::ReadOnly);
        std::map<int, char32_t> index;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (line.startsWith('#') || cols.size() < 2)
                continue;
            index[cols[0].toInt()] = cols[1].toUInt(nullptr, 16);
        }
        const std::optional<TextEncoding> e = TextEncoding::FromLabel(name.toStdString());
        Count one;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char byte = static_cast<char>(b);
            const auto it = index.find(b - 0x80);
            const QString want =
                it == index.end() ? QString(QChar(0xFFFD)) : QString::fromUcs4(&it->second, 1);
            const QString got = e ? e->decode(std::string_view(&byte, 1)) : QString();
            one.add(got == want);
            if (got != want)
                Miss(QStringLiteral("%1 byte %2: got U+%3, want U+%4")
                         .arg(name)
                         .arg(b, 2, 16)
                         .arg(got.isEmpty() ? 0 : got.toUcs4().value(0), 4, 16, QLatin1Char('0'))
                         .arg(want.toUcs4().value(0), 4, 16, QLatin1Char('0')));
        }
        single.pass += one.pass, single.total += one.total;
    }
    Print("encodings: single-byte decoders, high bytes", single);

    // Every two-byte sequence of gb18030 (GBK's decoder too) and Big5, mapped or not.
    for (const char* label : {"gbk", "gb18030", "big5"}) {
        const std::optional<TextEncoding> e = TextEncoding::FromLabel(label);
        Count one;
        for (const auto& [bytes, want] : TwoByteSequences(dir, std::string_view(label) == "big5")) {
            const QString got =
                e ? DecodedPair(bytes, [&](std::string_view b) { return e->decode(b); })
                  : QString();
            one.add(got == want);
            if (got != want && one.total - one.pass <= 10)
                Miss(QStringLiteral("%1 %2: got %3, want %4")
                         .arg(QLatin1String(label))
                         .arg(bytes, 4, 16)
                         .arg(Escaped(got), Escaped(want)));
        }
        const QByteArray what =
            QByteArrayLiteral("encodings: ") + label + " decoder, two-byte sequences";
        Print(what.constData(), one);
    }

    // Double-byte: every pointer of the index, as its two bytes.
    struct Multi
    {
        const char* label;
        const char* index;
        int leads;       // pointer / leads
        int leadOffset;  // lead byte = pointer / leads + leadOffset
        int pointerBase; // pointers below it are not reached by this encoding
    };
    auto trail = [](const char* label, int offset) {
        const std::string_view l(label);
        if (l == "gbk" || l == "gb18030")
            return offset + (offset < 0x3F ? 0x40 : 0x41);
        if (l == "big5")
            return offset + (offset < 0x3F ? 0x40 : 0x62);
        if (l == "shift_jis")
            return offset + (offset < 0x3F ? 0x40 : 0x41);
        if (l == "euc-kr")
            return offset + 0x41;
        return offset + 0xA1; // euc-jp
    };
    for (const Multi& m :
         {Multi{"gbk", "gb18030", 190, 0x81, 0}, Multi{"gb18030", "gb18030", 190, 0x81, 0},
          Multi{"big5", "big5", 157, 0x81, 0}, Multi{"euc-kr", "euc-kr", 190, 0x81, 0},
          Multi{"shift_jis", "jis0208", 188, 0, 0}, Multi{"euc-jp", "jis0208", 94, 0xA1, 0}}) {
        QFile f(dir + QStringLiteral("/whatwg-encoding/index-") + QLatin1String(m.index) +
                QStringLiteral(".txt"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const std::optional<TextEncoding> e = TextEncoding::FromLabel(m.label);
        Count one;
        std::set<char32_t> seenBig5;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (line.startsWith('#') || cols.size() < 2)
                continue;
            const int pointer = cols[0].toInt();
            const char32_t cp = cols[1].toUInt(nullptr, 16);
            int lead = pointer / m.leads;
            if (std::string_view(m.label) == "shift_jis") {
                if (pointer >= 8836 && pointer <= 10715)
                    continue; // user-defined area
                lead += lead < 0x1F ? 0x81 : 0xC1;
            } else {
                lead += m.leadOffset;
            }
            if (std::string_view(m.label) == "euc-jp" && lead > 0xFE)
                continue;
            if (std::string_view(m.label) == "big5") {
                // The decoder takes the first pointer of a code point only for encoding;
                // decoding uses every pointer. Pointers of two code points are special.
                if (pointer == 1133 || pointer == 1135 || pointer == 1164 || pointer == 1166)
                    continue;
            }
            const char bytes[2] = {static_cast<char>(lead),
                                   static_cast<char>(trail(m.label, pointer % m.leads))};
            const QString want = QString::fromUcs4(&cp, 1);
            const QString got = e ? e->decode(std::string_view(bytes, 2)) : QString();
            one.add(got == want);
            if (got != want && one.total - one.pass <= 10)
                Miss(QStringLiteral("%1 %2 %3: got %4, want U+%5")
                         .arg(QLatin1String(m.label))
                         .arg(static_cast<unsigned char>(bytes[0]), 2, 16)
                         .arg(static_cast<unsigned char>(bytes[1]), 2, 16)
                         .arg(got.isEmpty() ? QStringLiteral("nothing")
                                            : QStringLiteral("U+%1").arg(got.toUcs4().value(0), 4,
                                                                         16, QLatin1Char('0')))
                         .arg(cp, 4, 16, QLatin1Char('0')));
        }
        const QByteArray what =
            QByteArrayLiteral("encodings: ") + m.label + " decoder, index pairs";
        Print(what.constData(), one);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    g_verbose = args.removeAll(QStringLiteral("-v")) > 0;
    const bool overrides = args.removeAll(QStringLiteral("--overrides")) > 0;
    const QString dir = FindSuites(args);
    if (dir.isEmpty() || !QFileInfo::exists(dir + QStringLiteral("/urltestdata.json"))) {
        if (overrides) {
            std::fprintf(stderr, "conformance suites not found (give their folder)\n");
            return 1;
        }
        std::printf("conformance suites not found (give their folder): skipped\n");
        return 0;
    }
    if (overrides)
        return PrintOverrides(dir);
    std::printf("suites           %s\n", qPrintable(dir));
    RunUrls(dir);
    RunReferences(dir);
    RunAttributes(dir);
    RunEncodings(dir);
    return 0;
}
