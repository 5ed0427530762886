/*
 * Pins down how WriteProfileString and GetProfileString treat an INI file, down to its exact
 * bytes. Two parameterised suites cover values that must survive a write followed by a read, and
 * raw file contents that must read as a given value or as nothing. The plain tests after them
 * mostly start from known bytes, write an entry and compare the whole file or its end, so a change
 * to a line the write had no business with shows up. Each test names its files inside a Sandbox of
 * its own, so the tests share nothing but the constant kCrOnly.
 */
#include "inifile/profile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace corvana;
using namespace corvana::test;

namespace {

struct RoundTrip
{
    const char* name;
    QString value;
};

class ProfileRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(ProfileRoundTrip, ValueReadsBackExactlyAsWritten)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("x.ini"));
    ASSERT_TRUE(
        WriteProfileString(QStringLiteral("S"), QStringLiteral("k"), GetParam().value, file));
    // An optional is compared with a plain string here, so a key that is not found fails even in
    // the "empty" case: nothing and a present empty value differ, while a null and an empty
    // QString compare equal.
    EXPECT_EQ(GetProfileString(QStringLiteral("S"), QStringLiteral("k"), file), GetParam().value);
}

// These are values a line-based format could easily lose: outer blanks that a reader might trim, a
// quote pair it might strip, and characters that also serve as syntax. "/a=b;c/d.htm", for
// example, must not be cut at its equals sign or its semicolon. The names end up in the test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, ProfileRoundTrip,
    ::testing::Values(RoundTrip{"plain", QStringLiteral("/home/u/bookmarks.html")},
                      RoundTrip{"equals_and_semicolon", QStringLiteral("/a=b;c/d.htm")},
                      RoundTrip{"padded", QStringLiteral("  two spaces each side  ")},
                      RoundTrip{"tab_padded", QStringLiteral("\tx\t")},
                      RoundTrip{"double_quoted", QStringLiteral("\"quoted\"")},
                      RoundTrip{"single_quoted", QStringLiteral("'q'")},
                      RoundTrip{"lone_quote", QStringLiteral("\"")},
                      RoundTrip{"comment_char", QStringLiteral(";not a comment")},
                      RoundTrip{"brackets", QStringLiteral("[Other]")},
                      RoundTrip{"non_ascii", QStringLiteral("/home/zoë/Lesezeichen – 書签.html")},
                      RoundTrip{"empty", QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// A reader that splits at LF alone would see one single line here and find neither section. The
// read cases ask for the first and the last section, and a write test further down starts from the
// same bytes.
const QByteArray kCrOnly = "[Other]\rk=1\r[LastFile]\rLastFile=/a.htm\r";

// What one key of a file reads as.
struct ReadCase
{
    const char* name;
    std::optional<QByteArray> bytes; // nothing: there is no file
    const char* section;
    const char* key;
    std::optional<QString> expected; // nothing: reads as nothing
};

class ProfileRead : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(ProfileRead, KeyReadsAsExpected)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("x.ini"));
    if (GetParam().bytes)
        WriteBytes(file, *GetParam().bytes);
    EXPECT_EQ(GetProfileString(QString::fromLatin1(GetParam().section),
                               QString::fromLatin1(GetParam().key), file),
              GetParam().expected);
}

// In latin1_byte_for_byte the byte EB is followed by a slash, which is not valid UTF-8, so the
// value has to be taken as Latin-1, where EB is U+00EB. In first_section_and_key_win the first
// entry beats both a repeated key and a repeated section.
INSTANTIATE_TEST_SUITE_P(
    Files, ProfileRead,
    ::testing::Values(
        ReadCase{"missing_file", std::nullopt, "S", "k", std::nullopt},
        ReadCase{"missing_section", "[S]\r\nk=1\r\n", "T", "k", std::nullopt},
        ReadCase{"missing_key", "[S]\r\nk=1\r\n", "S", "j", std::nullopt},
        // Names match without regard to case and blanks.
        ReadCase{"names_any_case_and_padded", "[ lastfile ]\r\n  LASTFILE = /a/b.html\r\n",
                 "LastFile", "LastFile", QStringLiteral("/a/b.html")},
        ReadCase{"first_section_and_key_win", "[S]\nk=first\nk=second\n[S]\nk=third\n", "S", "k",
                 QStringLiteral("first")},
        ReadCase{"latin1_byte_for_byte", "[S]\r\nk=/home/zo\xEB/a.htm\r\n", "S", "k",
                 QStringLiteral("/home/zo\u00EB/a.htm")},
        ReadCase{"cr_only_last_section", kCrOnly, "LastFile", "LastFile", QStringLiteral("/a.htm")},
        ReadCase{"cr_only_first_section", kCrOnly, "Other", "k", QStringLiteral("1")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Profile, WriteFindsItsKeyWithoutRegardToCaseAndBlanks)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("x.ini"));
    WriteBytes(file, "[ lastfile ]\r\n  LASTFILE = /a/b.html\r\n");
    ASSERT_TRUE(WriteProfileString(QStringLiteral("LastFile"), QStringLiteral("LastFile"),
                                   QStringLiteral("/c.html"), file));
    // The section line stays as it was, blanks included, while the key's line is replaced whole:
    // it takes the caller's spelling and loses its indent and the blanks around the equals sign.
    EXPECT_EQ(ReadBytes(file), "[ lastfile ]\r\nLastFile=/c.html\r\n");
}

TEST(Profile, WriteKeepsEverythingElseInTheFile)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("x.ini"));
    const QByteArray before = "; written by hand\n[Other]\nkey=keep me\n\n[LastFile]\n"
                              "; a comment inside\nLastFile=/old.html\nExtra=1\n[Tail]\nz=9\n";
    WriteBytes(file, before);
    ASSERT_TRUE(WriteProfileString(QStringLiteral("LastFile"), QStringLiteral("LastFile"),
                                   QStringLiteral("/new.html"), file));
    // /old.html occurs once in the original, so this replacement gives the one permitted
    // difference; a lost comment or blank line would show.
    QByteArray expected = before;
    expected.replace("/old.html", "/new.html");
    EXPECT_EQ(ReadBytes(file), expected); // LF line ends kept too

    // A new key in an existing section goes after that section's last entry, and a section that
    // does not exist yet is added at the end of the file. Both take the LF of the lines around
    // them.
    ASSERT_TRUE(WriteProfileString(QStringLiteral("Tail"), QStringLiteral("added"),
                                   QStringLiteral("v"), file));
    EXPECT_TRUE(ReadBytes(file).endsWith("[Tail]\nz=9\nadded=v\n"));
    ASSERT_TRUE(
        WriteProfileString(QStringLiteral("New"), QStringLiteral("n"), QStringLiteral("1"), file));
    EXPECT_TRUE(ReadBytes(file).endsWith("added=v\n[New]\nn=1\n"));
    EXPECT_EQ(GetProfileString(QStringLiteral("Other"), QStringLiteral("key"), file),
              QStringLiteral("keep me"));
}

// Each Open writes the document's name; the same name again must not replace the file.
TEST(Profile, AValueStoredSoAlreadyLeavesTheFileInPlace)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("x.ini"));
    WriteBytes(file, "[S]\r\nk = /a.htm\r\n");
    // Gives the file's inode number, or 0 when stat fails. A writer that renames a new file over
    // the old one leaves another inode under the name, so an equal number means the file was not
    // replaced.
    const auto inode = [&] {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    const QString s = QStringLiteral("S");
    const QString k = QStringLiteral("k");
    // Stored with blanks: written once in the writer's own form, then left alone.
    ASSERT_TRUE(WriteProfileString(s, k, QStringLiteral("/a.htm"), file));
    EXPECT_EQ(ReadBytes(file), "[S]\r\nk=/a.htm\r\n");
    const ino_t first = inode();
    // Two failed calls would both give 0 and pass the equality check below, so a missing file is
    // ruled out first.
    ASSERT_NE(first, ino_t{0});
    ASSERT_TRUE(WriteProfileString(s, k, QStringLiteral("/a.htm"), file));
    EXPECT_EQ(inode(), first);
    // A value differing only in letter case is a different value.
    ASSERT_TRUE(WriteProfileString(s, k, QStringLiteral("/A.htm"), file));
    // This also gives the equality above its meaning: a real change does put a new file under the
    // name.
    EXPECT_NE(inode(), first);
    EXPECT_EQ(ReadBytes(file), "[S]\r\nk=/A.htm\r\n");
}

// A line break in a section, key or value would spread one entry over several lines; the section
// "S\r\n[T]" would even bring in a second header. The comparison at the end covers all the refused
// calls at once.
TEST(Profile, LineBreaksAndEmptyKeysAreRefusedAndLeaveTheFileAlone)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("x.ini"));
    WriteBytes(file, "[S]\r\nk=1\r\n");
    const QString s = QStringLiteral("S");
    EXPECT_FALSE(WriteProfileString(s, QStringLiteral("k"), QStringLiteral("a\nb"), file));
    EXPECT_FALSE(WriteProfileString(s, QStringLiteral("k"), QStringLiteral("a\rb"), file));
    EXPECT_FALSE(WriteProfileString(s, QStringLiteral("k\n"), QStringLiteral("1"), file));
    EXPECT_FALSE(WriteProfileString(QStringLiteral("S\r\n[T]"), QStringLiteral("k"),
                                    QStringLiteral("1"), file));
    EXPECT_FALSE(WriteProfileString(s, QString(), QStringLiteral("1"), file));
    EXPECT_EQ(ReadBytes(file), "[S]\r\nk=1\r\n");
}

TEST(Profile, LinesKeepTheirOwnLineEnds)
{
    // Found by fuzzing: a last line ending in a lone CR gained an LF and lost its CR.
    Sandbox box;
    const QString file = box.path(QStringLiteral("x.ini"));
    // Three kinds of line end meet in this file: LF after the first line and after the entry, CRLF
    // after the header, and a lone CR at the end. The byte 8B is not valid UTF-8 either, so the
    // first line has to be carried over as bytes.
    WriteBytes(file, " \x8b\n[LastFile]\r\nLastFile=/o\n \r");
    ASSERT_TRUE(WriteProfileString(QStringLiteral("LastFile"), QStringLiteral("LastFile"),
                                   QStringLiteral("\"  @"), file));
    // The rewritten line keeps its own LF although the header above it ends in CRLF, and the
    // unpaired quote in the value is stored as given.
    EXPECT_EQ(ReadBytes(file), " \x8B\n[LastFile]\r\nLastFile=\"  @\n \r");
    ASSERT_TRUE(
        WriteProfileString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v"), file));
    // The lone CR already ends the last line, so the new header follows it directly. The added
    // lines take LF, here both the first and the most frequent line end.
    EXPECT_TRUE(ReadBytes(file).endsWith("@\n \r[New]\nk=v\n"));
    EXPECT_EQ(GetProfileString(QStringLiteral("New"), QStringLiteral("k"), file),
              QStringLiteral("v"));
}

TEST(Profile, NewFileUsesCrLfLines)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("Corvana.ini"));
    ASSERT_TRUE(WriteProfileString(QStringLiteral("LastFile"), QStringLiteral("LastFile"),
                                   QStringLiteral("/x.htm"), file));
    EXPECT_EQ(ReadBytes(file), "[LastFile]\r\nLastFile=/x.htm\r\n");
}

// Another program's section in Latin-1 stays Latin-1 when our entry is written in UTF-8.
TEST(Profile, LinesTheWriterDoesNotChangeKeepTheirBytes)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("Corvana.ini"));
    const QByteArray other = "[Other]\r\nname=Zo\xEB M\xFCller\r\n; caf\xE9\r\n";
    WriteBytes(file, other + "[LastFile]\r\nLastFile=/old.htm\r\n");
    ASSERT_TRUE(WriteProfileString(QStringLiteral("LastFile"), QStringLiteral("LastFile"),
                                   QStringLiteral("/home/zo\u00EB/a.htm"), file));
    // The same letter is now the single byte EB in one section and the pair C3 AB in the other.
    // The reads below want U+00EB from both, so one decoding chosen for the whole file would not
    // do.
    EXPECT_EQ(ReadBytes(file), other + "[LastFile]\r\nLastFile=/home/zo\xC3\xAB/a.htm\r\n");
    EXPECT_EQ(GetProfileString(QStringLiteral("Other"), QStringLiteral("name"), file),
              QStringLiteral("Zo\u00EB M\u00FCller"));
    EXPECT_EQ(GetProfileString(QStringLiteral("LastFile"), QStringLiteral("LastFile"), file),
              QStringLiteral("/home/zo\u00EB/a.htm"));
}

// Files written on old Macs end their lines with a CR alone; a write keeps them so.
TEST(Profile, CrOnlyLineEndsStayCrOnlyOnWrite)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("Corvana.ini"));
    WriteBytes(file, kCrOnly);
    ASSERT_TRUE(WriteProfileString(QStringLiteral("LastFile"), QStringLiteral("LastFile"),
                                   QStringLiteral("/b.htm"), file));
    ASSERT_TRUE(
        WriteProfileString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v"), file));
    EXPECT_EQ(ReadBytes(file), "[Other]\rk=1\r[LastFile]\rLastFile=/b.htm\r[New]\rk=v\r");
}

TEST(Profile, AFileThatCannotBeReadIsNotReplaced)
{
    Sandbox box;
    const QString notAFile = box.path(QStringLiteral("dir.ini"));
    ASSERT_TRUE(QDir().mkpath(notAFile));
    // Taking the unreadable path for an empty file would mean starting afresh over whatever lies
    // there, so the write has to fail instead.
    EXPECT_FALSE(WriteProfileString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"),
                                    notAFile));
    EXPECT_TRUE(QFileInfo(notAFile).isDir());
    // Here the path does not exist, and it is creating a file under /proc that fails; that must be
    // reported as well.
    EXPECT_FALSE(WriteProfileString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"),
                                    QStringLiteral("/proc/corvana-test.ini")));
}

} // namespace
