/*
 * Checks the two kinds of file that are written, the saved link list and the internet shortcut,
 * byte for byte, along with the progress shown while saving and the behaviour when writing fails.
 * AppendLinkRecord builds one record, and SaveLinkList writes a record for each pair of URL and
 * title while reporting to a RecordingProgress, which the tests then read. Files go into a
 * Sandbox, apart from one shortcut aimed at a place that cannot be written. One test lowers the
 * file size limit of the whole process for a moment to make a save break off.
 */
#include "fakeprogress.h"
#include "output/linklist.h"
#include "output/shortcut.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <numeric>
#include <sys/resource.h>

using namespace corvana;
using namespace corvana::test;

namespace {

struct RecordCase
{
    const char* name;
    // URL and title are bytes and not text, because a record keeps the encoding they came in: the
    // latin1 case holds a lone E9, which is not valid UTF-8.
    QByteArray url;
    QByteArray title;
    QByteArray record;
};

class SavedRecord : public ::testing::TestWithParam<RecordCase>
{
};

TEST_P(SavedRecord, IsWrittenByteForByte)
{
    QByteArray out;
    AppendLinkRecord(out, GetParam().url.toStdString(), GetParam().title.toStdString());
    EXPECT_EQ(out, GetParam().record);
}

// Quotes in a title stay as they are, since the title stands outside the attribute. Some literals
// are split before an "e" because a hex escape takes in all hex digits that follow: "\x9Fe" would
// be read as one number.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedRecord,
    ::testing::Values(RecordCase{"plain", "https://a.org/", "A",
                                 "<A HREF=\"https://a.org/\" > A</A><BR>\r\n\r\n"},
                      RecordCase{"empty_title", "u", "", "<A HREF=\"u\" > </A><BR>\r\n\r\n"},
                      // Only a quote in the URL is escaped: it would end the attribute.
                      RecordCase{"quote_in_url_only", "a\"b<c>", "x<y>\"z\"",
                                 "<A HREF=\"a&quot;b<c>\" > x<y>\"z\"</A><BR>\r\n\r\n"},
                      RecordCase{"quotes_at_both_ends", "say \"hi\"", "Q",
                                 "<A HREF=\"say &quot;hi&quot;\" > Q</A><BR>\r\n\r\n"},
                      RecordCase{"hostile_value", "\"><script>x()</script>", "t",
                                 "<A HREF=\"&quot;><script>x()</script>\" > t</A><BR>\r\n\r\n"},
                      RecordCase{"utf8",
                                 "https://de.org/Stra\xC3\x9F"
                                 "e",
                                 "\xE6\x9D\xB1\xE4\xBA\xAC",
                                 "<A HREF=\"https://de.org/Stra\xC3\x9F"
                                 "e\" > \xE6\x9D\xB1\xE4\xBA\xAC</A><BR>\r\n\r\n"},
                      RecordCase{"latin1", "caf\xE9", "Z\xFCrich",
                                 "<A HREF=\"caf\xE9\" > Z\xFCrich</A><BR>\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SavedRecord, AsciiRecordIs25BytesPlusUrlAndTitle)
{
    QByteArray out;
    AppendLinkRecord(out, "https://example.org/x", "Example");
    // The fixed part is 9 bytes up to the opening quote, 4 from the closing quote to the title, 8
    // for the two tags and 4 for the two line ends, 25 in all. The URL adds 21 and the title 7.
    EXPECT_EQ(out.size(), 25 + 21 + 7);
}

TextList Texts(const QStringList& items, TextEncoding encoding = TextEncoding::Utf8)
{
    return TextList::FromStrings(items, encoding);
}

// Numbered(3, "u") gives u0, u1 and u2, so every entry is different and a wrong order would show.
QStringList Numbered(int n, const char* prefix)
{
    QStringList items;
    for (int i = 0; i < n; ++i)
        items.append(QString::fromLatin1(prefix) + QString::number(i));
    return items;
}

TEST(SaveLinkList, WritesEveryEntryInOrderAsTwoLinesEach)
{
    Sandbox box;
    const QString path = box.path(QStringLiteral("links.txt"));
    RecordingProgress progress;
    const Outcome saved =
        SaveLinkList(path, Texts(Numbered(5, "u")), Texts(Numbered(5, "t")), progress);
    ASSERT_TRUE(saved.ok) << saved.error.toStdString();
    const QByteArray bytes = ReadBytes(path);
    // Two line ends for each of the five records.
    EXPECT_EQ(bytes.count("\r\n"), 10);
    EXPECT_TRUE(bytes.endsWith("</A><BR>\r\n\r\n"));
    EXPECT_TRUE(bytes.startsWith("<A HREF=\"u0\" > t0</A><BR>\r\n\r\n<A HREF=\"u1\""));
    // Progress is ended exactly once, and afterwards the label is empty and the bar back at 0.
    EXPECT_EQ(progress.ends, 1);
    EXPECT_TRUE(progress.label.isEmpty());
    EXPECT_EQ(progress.bar, 0);
}

struct LabelCase
{
    int entries;
    QStringList labels;
};

class SaveProgress : public ::testing::TestWithParam<LabelCase>
{
};

// Before record i of n, counted from 0, the share shown is i / n. With three records that is 0,
// 33.3 and 66.7, so a short list ends below 100.
TEST_P(SaveProgress, ShowsTheShareBeforeEachRecord)
{
    Sandbox box;
    RecordingProgress progress;
    const int n = GetParam().entries;
    ASSERT_TRUE(SaveLinkList(box.path(QStringLiteral("p.txt")), Texts(Numbered(n, "u")),
                             Texts(Numbered(n, "t")), progress)
                    .ok);
    EXPECT_EQ(progress.labels, GetParam().labels);
    ASSERT_EQ(progress.values.size(), static_cast<std::size_t>(n));
    // Compared exactly, so the expected value is computed in double and narrowed to float only at
    // the end.
    EXPECT_EQ(progress.values.back().value, static_cast<float>((n - 1.0) / n * 100.0));
}

QStringList Saving(const std::vector<int>& numbers)
{
    QStringList labels;
    for (int n : numbers)
        labels.append(QStringLiteral("Saving: %1 %").arg(n));
    return labels;
}

// Halves are rounded to the even number. With eight records 12.5 becomes 12 and 37.5 becomes 38,
// 62.5 becomes 62 and 87.5 becomes 88.
INSTANTIATE_TEST_SUITE_P(Cases, SaveProgress,
                         ::testing::Values(LabelCase{1, Saving({0})},
                                           LabelCase{3, Saving({0, 33, 67})},
                                           LabelCase{8, Saving({0, 12, 25, 38, 50, 62, 75, 88})}));

// A long list is shown in steps of about a 4096th of its records: still every percent in turn.
TEST(SaveProgressOfALongList, ShowsEveryPercentInFineSteps)
{
    Sandbox box;
    RecordingProgress progress;
    const int n = 20000;
    ASSERT_TRUE(SaveLinkList(box.path(QStringLiteral("p.txt")), Texts(Numbered(n, "u")),
                             Texts(Numbered(n, "t")), progress)
                    .ok);
    // With 20,000 records, a report every fourth record makes 5,000 values, which lies within both
    // bounds; every fifth would make 4,000, too few.
    EXPECT_LE(progress.values.size(), 8192u); // not once a record
    EXPECT_GE(progress.values.size(), 4096u);
    // The numbers 0 to 100, hence 101 entries. Each label is expected once although the bar gets
    // thousands of values, and 100 appears because a share of 99.5 or more rounds up to it.
    std::vector<int> every(101);
    std::iota(every.begin(), every.end(), 0);
    EXPECT_EQ(progress.labels, Saving(every));
    // The last report must fall within the last 20 of the 20,000 records.
    EXPECT_GE(progress.values.back().value, 99.9f);
}

TEST(SaveLinkList, AFolderAsTheTargetFailsWithAReason)
{
    Sandbox box;
    // A folder takes the very name the list should get, so the save cannot put its file there.
    const QString dir = box.path(QStringLiteral("links.txt"));
    QDir().mkpath(dir);
    RecordingProgress progress;
    const Outcome saved =
        SaveLinkList(dir, Texts({QStringLiteral("u")}), Texts({QStringLiteral("t")}), progress);
    EXPECT_FALSE(saved.ok);
    EXPECT_FALSE(saved.error.isEmpty());
    // Progress is ended on failure too, so the display is not left standing.
    EXPECT_EQ(progress.ends, 1);
}

// The disk fills up part-way: the process may write only a few bytes more.
class FileSizeLimit
{
public:
    // By default the signal SIGXFSZ ends the process when the limit is passed; ignored, it lets
    // the write fail with an error instead. It is therefore ignored before the limit drops. Only
    // the soft limit is lowered, since an ordinary process could not raise the hard one again.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first and the signal handler second, so no write meets the low limit
    // with the old handler in place.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(SaveLinkList, AFailedSaveLeavesTheOldFileIntact)
{
    Sandbox box;
    const QString path = box.path(QStringLiteral("links.txt"));
    WriteBytes(path, "the old list");
    RecordingProgress progress;
    Outcome saved;
    {
        // The limit holds for every file the process writes, so the block ends it before the
        // checks. A record here takes at least 25 + 21 + 7 = 53 bytes; a thousand of them go far
        // beyond 4,096.
        FileSizeLimit full(4096);
        saved = SaveLinkList(path, Texts(Numbered(1000, "https://example.org/")),
                             Texts(Numbered(1000, "title ")), progress);
    }
    EXPECT_FALSE(saved.ok);
    EXPECT_FALSE(saved.error.isEmpty());
    EXPECT_EQ(ReadBytes(path), "the old list");
    // The folder holds nothing but the old list: no partly written file stays behind.
    EXPECT_EQ(QDir(box.path()).entryList(QDir::Files), QStringList{QStringLiteral("links.txt")});
    EXPECT_TRUE(progress.label.isEmpty());
}

struct ShortcutCase
{
    const char* name;
    QString url;
    TextEncoding encoding;
    QByteArray bytes;
};

class ShortcutFile : public ::testing::TestWithParam<ShortcutCase>
{
};

TEST_P(ShortcutFile, IsWrittenByteForByte)
{
    Sandbox box;
    const QString path = box.path(QStringLiteral("temper.url"));
    ASSERT_TRUE(WriteShortcutFile(path, GetParam().url, GetParam().encoding).ok);
    EXPECT_EQ(ReadBytes(path), GetParam().bytes);
}

// Nothing is trimmed or escaped: blanks directly after "URL=" and at the end of the line stay, and
// so do quotes. The encoding decides the bytes of ß, two in UTF-8 and one in Latin-1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortcutFile,
    ::testing::Values(
        ShortcutCase{"ascii", QStringLiteral("https://example.org/"), TextEncoding::Utf8,
                     "[InternetShortcut]\r\nURL=https://example.org/\r\n"},
        ShortcutCase{"spaces_and_quotes", QStringLiteral(" a \"b\" c "), TextEncoding::Utf8,
                     "[InternetShortcut]\r\nURL= a \"b\" c \r\n"},
        ShortcutCase{"utf8", QStringLiteral("https://de.org/Straße"), TextEncoding::Utf8,
                     "[InternetShortcut]\r\nURL=https://de.org/Stra\xC3\x9F"
                     "e\r\n"},
        ShortcutCase{"latin1", QStringLiteral("https://de.org/Straße"), TextEncoding::Latin1,
                     "[InternetShortcut]\r\nURL=https://de.org/Stra\xDF"
                     "e\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShortcutFile, IsTwentySixBytesPlusTheUrl)
{
    // The section line takes 20 bytes with its line end, "URL=" 4 and the last line end 2,
    // together 26; the address has 17.
    EXPECT_EQ(ShortcutFileBytes(u"https://x.org/abc", TextEncoding::Utf8).size(), 26 + 17);
}

TEST(ShortcutFile, UnwritablePlaceFailsWithAReason)
{
    // No ordinary file can be created in /proc, not even by root, so this fails whichever user
    // runs the test.
    const Outcome written =
        WriteShortcutFile(QStringLiteral("/proc/temper.url"), u"u", TextEncoding::Utf8);
    EXPECT_FALSE(written.ok);
    EXPECT_FALSE(written.error.isEmpty());
}

} // namespace
