/*
 * Checks where the program keeps its settings, how they are written and read, and which files it
 * refuses. InitSettingsPath fills the global paths from the program folder, falling back to a
 * per-user folder if that one is unsuitable; SettingsFileToRead then picks the file to read, which
 * can differ from SettingsPath, the one written. WriteIni parses a list of keys and values into a
 * section, and ReadIni gets one value back or an error text. The globals outlive a test, so the
 * tests that use them call InitSettingsPath first, with a Sandbox that also holds the per-user
 * folders.
 */
#include "inifile/profile.h"
#include "settings/settings.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvana;
using namespace corvana::test;

namespace {

struct Entry
{
    const char* key;
    const char* value;
};

// One list given to WriteIni with the result it must return and the keys to look up afterwards. An
// entry in stored with an empty value differs from a key in absent: the first exists in the file,
// the second does not.
struct WriteIniCase
{
    const char* name;
    QString list;
    bool flag;
    std::vector<Entry> stored;       // read back afterwards
    std::vector<const char*> absent; // keys that must not be stored
};

class WriteIniList : public ::testing::TestWithParam<WriteIniCase>
{
};

TEST_P(WriteIniList, WritesTheKeysOfTheList)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("Corvana.ini"));
    const WriteIniCase& c = GetParam();
    EXPECT_EQ(WriteIni(QStringLiteral("LastFile"), file, c.list), c.flag);
    for (const Entry& e : c.stored) {
        // GetProfileString returns an optional, so a missing key fails this comparison even where
        // the expected value is empty.
        EXPECT_EQ(GetProfileString(QStringLiteral("LastFile"), QLatin1String(e.key), file),
                  QString::fromUtf8(e.value))
            << e.key;
    }
    for (const char* key : c.absent)
        EXPECT_FALSE(GetProfileString(QStringLiteral("LastFile"), QLatin1String(key), file)) << key;
}

// Numbers run from 1 to n: Entries(2) gives "k1=v1;k2=v2;".
QString Entries(int n)
{
    QString list;
    for (int i = 1; i <= n; ++i)
        list += QStringLiteral("k%1=v%1;").arg(i);
    return list;
}

// An equals sign ends a key and a semicolon ends a value. In "a=1;2;" no new key follows, so 2 is
// written to a as well and replaces 1; text before the first key is dropped. In "a=1;b=tail" the
// key b is complete but its value is not closed, so b is stored empty. Twenty keys are the limit:
// with 21, not even the first is written. The returned flag tells only of the last write, so a
// value refused for its line break goes unreported when a good one follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteIniList,
    ::testing::Values(
        WriteIniCase{"one_entry",
                     QStringLiteral("LastFile=/home/u/b.htm;"),
                     true,
                     {{"LastFile", "/home/u/b.htm"}},
                     {}},
        WriteIniCase{"two_entries", QStringLiteral("a=1;b=2;"), true, {{"a", "1"}, {"b", "2"}}, {}},
        WriteIniCase{
            "second_value_replaces_first", QStringLiteral("a=1;2;"), true, {{"a", "2"}}, {}},
        WriteIniCase{
            "value_before_any_key_dropped", QStringLiteral("x;a=1;"), true, {{"a", "1"}}, {"x"}},
        WriteIniCase{
            "trailing_text_dropped", QStringLiteral("a=1;tail"), true, {{"a", "1"}}, {"tail"}},
        WriteIniCase{
            "same_key_twice_last_wins", QStringLiteral("a=1;a=2;"), true, {{"a", "2"}}, {}},
        WriteIniCase{"unclosed_value_writes_empty",
                     QStringLiteral("a=1;b=tail"),
                     true,
                     {{"a", "1"}, {"b", ""}},
                     {"tail"}},
        WriteIniCase{"twenty_keys", Entries(20), true, {{"k1", "v1"}, {"k20", "v20"}}, {}},
        WriteIniCase{"twenty_one_keys_write_none", Entries(21), false, {}, {"k1", "k20", "k21"}},
        WriteIniCase{
            "no_equals_writes_nothing", QStringLiteral("LastFile;"), false, {}, {"LastFile"}},
        WriteIniCase{"empty_list", QString(), false, {}, {}},
        WriteIniCase{
            "flag_is_last_write", QStringLiteral("a=1;b=line\nbreak;"), false, {{"a", "1"}}, {"b"}},
        WriteIniCase{"earlier_failure_not_reported",
                     QStringLiteral("a=line\nbreak;b=2;"),
                     true,
                     {{"b", "2"}},
                     {"a"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteIni, NoEqualsLeavesAnExistingFileUntouched)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("Corvana.ini"));
    // Both refused lists name the section that is already there, so a write that cleared or
    // rewrote it before parsing would change these bytes.
    WriteBytes(file, "[LastFile]\r\nLastFile=/keep.htm\r\n");
    EXPECT_FALSE(WriteIni(QStringLiteral("LastFile"), file, QStringLiteral("nothing here;")));
    EXPECT_FALSE(WriteIni(QStringLiteral("LastFile"), file, Entries(21)));
    EXPECT_EQ(ReadBytes(file), "[LastFile]\r\nLastFile=/keep.htm\r\n");
}

TEST(ReadIni, NothingStoredReadsAsTheErrorText)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("Corvana.ini"));
    const QString k = QStringLiteral("LastFile");
    // A missing file, a key with an empty value and a missing key all read as the same text, so a
    // caller cannot tell them apart by the result.
    EXPECT_EQ(ReadIni(file, k, k), QStringLiteral("ERROR-Check Input"));
    WriteBytes(file, "[LastFile]\r\nLastFile=\r\n");
    EXPECT_EQ(ReadIni(file, k, k), QStringLiteral("ERROR-Check Input"));
    WriteBytes(file, "[LastFile]\r\nOther=1\r\n");
    EXPECT_EQ(ReadIni(file, k, k), QStringLiteral("ERROR-Check Input"));
}

// Names are stored whole, so they are read whole: a cut would open a different file.
TEST(ReadIni, LongValueIsReadWhole)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("Corvana.ini"));
    const QString k = QStringLiteral("LastFile");
    // 311 characters in all: the slash, 300 letters and the 10 of "/name.html". This is longer
    // than a 255-character buffer would hold.
    const QString value = u'/' + QString(300, u'd') + QStringLiteral("/name.html");
    ASSERT_TRUE(WriteProfileString(k, k, value, file));
    EXPECT_EQ(ReadIni(file, k, k), value);
}

TEST(InitSettingsPath, SetsTheFourGlobals)
{
    Sandbox box;
    InitSettingsPath(box.path());
    EXPECT_EQ(SettingsKey, QStringLiteral("LastFile"));
    EXPECT_EQ(SettingsBaseName, QStringLiteral("Corvana"));
    EXPECT_EQ(AppDir, box.path());
    EXPECT_EQ(SettingsPath, box.path() + QStringLiteral("/Corvana.ini"));
}

// The separator is added without looking at the end of the folder, so a folder given with a slash
// yields two. POSIX systems treat the doubled slash inside a path as one, so the same file is
// reached.
TEST(InitSettingsPath, TrailingSeparatorIsNotTested)
{
    Sandbox box;
    InitSettingsPath(box.path() + u'/');
    EXPECT_EQ(SettingsPath, box.path() + QStringLiteral("//Corvana.ini"));
}

TEST(InitSettingsPath, UnwritableProgramDirectoryFallsBackToTheConfigFolder)
{
    Sandbox box;
    InitSettingsPath(QStringLiteral("/proc")); // not writable, even for root
    EXPECT_EQ(AppDir, QStringLiteral("/proc"));
    EXPECT_EQ(SettingsPath, box.path(QStringLiteral("userconfig/corvana/Corvana.ini")));
    // The per-user folder has to exist by now, because the WriteIni below creates the file but is
    // given no chance to report a missing folder other than by returning false.
    EXPECT_TRUE(QFileInfo(PerUserConfigDir()).isDir());
    EXPECT_TRUE(WriteIni(SettingsKey, SettingsPath, QStringLiteral("LastFile=/x.htm;")));
    EXPECT_EQ(SettingsFileToRead(), SettingsPath);
    EXPECT_EQ(ReadIni(SettingsFileToRead(), SettingsKey, SettingsKey), QStringLiteral("/x.htm"));
}

// Until the new per-user file exists, the one that older versions kept in the data folder
// is read; once written, the new one wins.
TEST(SettingsFileToRead, OldPerUserFileIsReadUntilTheNewOneExists)
{
    Sandbox box;
    InitSettingsPath(QStringLiteral("/proc"));
    ASSERT_TRUE(QDir().mkpath(OldPerUserDir()));
    const QString old = OldPerUserDir() + QStringLiteral("/Corvana.ini");
    EXPECT_EQ(old, box.path(QStringLiteral("userdata/corvana/Corvana.ini")));
    // The old file appears only after InitSettingsPath has run and is still found, so the choice
    // is made when SettingsFileToRead is called, not when the paths are set.
    WriteBytes(old, "[LastFile]\r\nLastFile=/old.htm\r\n");
    EXPECT_EQ(ReadIni(SettingsFileToRead(), SettingsKey, SettingsKey), QStringLiteral("/old.htm"));
    EXPECT_TRUE(WriteIni(SettingsKey, SettingsPath, QStringLiteral("LastFile=/new.htm;")));
    EXPECT_EQ(ReadIni(SettingsFileToRead(), SettingsKey, SettingsKey), QStringLiteral("/new.htm"));
    // Writing the new file neither moves nor changes the old one.
    EXPECT_EQ(ReadBytes(old), "[LastFile]\r\nLastFile=/old.htm\r\n");
}

// An installation whose folder users cannot write may still ship or keep a Corvana.ini there.
TEST(SettingsFileToRead, ReadOnlyProgramFolderFileIsReadUntilThePerUserOneExists)
{
    Sandbox box;
    const QString program = box.path(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(program));
    WriteBytes(program + QStringLiteral("/Corvana.ini"), "[LastFile]\r\nLastFile=/shipped.htm\r\n");
    // Takes write permission from the folder while leaving it readable, so its file can be read
    // but no new one made beside it.
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::ExeOther));
    // The checks inside return their failures as text, which is compared with an empty string
    // afterwards. ObeyFilePermissions has to come before InitSettingsPath, since root ignores
    // permission bits and the folder would otherwise look writable.
    const std::string report = InChild([&] {
        ObeyFilePermissions();
        InitSettingsPath(program);
        std::string failures;
        if (SettingsPath != box.path(QStringLiteral("userconfig/corvana/Corvana.ini")))
            failures += "writes go to " + SettingsPath.toStdString() + "; ";
        if (ReadIni(SettingsFileToRead(), SettingsKey, SettingsKey) !=
            QStringLiteral("/shipped.htm"))
            failures += "the program folder's file was not read; ";
        WriteIni(SettingsKey, SettingsPath, QStringLiteral("LastFile=/mine.htm;"));
        if (ReadIni(SettingsFileToRead(), SettingsKey, SettingsKey) != QStringLiteral("/mine.htm"))
            failures += "the per-user file does not win; ";
        return failures;
    });
    // Removing entries from a folder needs write permission on it, so the owner gets it back
    // before the sandbox goes out of scope.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(report, "");
    EXPECT_EQ(ReadBytes(program + QStringLiteral("/Corvana.ini")),
              "[LastFile]\r\nLastFile=/shipped.htm\r\n");
}

// Settings files that would hang the start, read without end or cost seconds at each Open.
struct OddSettingsCase
{
    const char* name;
    // Creates the odd object at the path given. An ASSERT that fails inside it returns from the
    // function only, not from the test that calls it.
    std::function<void(const QString& file)> make;
};

class OddSettingsFile : public ::testing::TestWithParam<OddSettingsCase>
{
};

// First the profile functions are tried on the odd file directly: a problem is reported, a read
// yields nothing and a write is refused. Then InitSettingsPath meets the same file in the program
// folder and must move to the per-user file.
TEST_P(OddSettingsFile, IsNeitherReadNorWrittenAndThePerUserFileServes)
{
    Sandbox box;
    const QString program = box.path(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(program));
    const QString odd = program + QStringLiteral("/Corvana.ini");
    GetParam().make(odd);
    const QFileInfo before(odd);

    EXPECT_TRUE(ProfileFileProblem(odd).has_value());
    EXPECT_EQ(GetProfileString(QStringLiteral("LastFile"), QStringLiteral("LastFile"), odd),
              std::nullopt);
    EXPECT_FALSE(WriteProfileString(QStringLiteral("LastFile"), QStringLiteral("LastFile"),
                                    QStringLiteral("/x.htm"), odd));

    InitSettingsPath(program);
    EXPECT_EQ(SettingsPath, box.path(QStringLiteral("userconfig/corvana/Corvana.ini")));
    // The notice names both the file passed over and the one used instead, so the user can find
    // either.
    EXPECT_TRUE(SettingsNotice.contains(odd)) << SettingsNotice.toStdString();
    EXPECT_TRUE(SettingsNotice.contains(SettingsPath)) << SettingsNotice.toStdString();
    // Nothing is stored yet in the per-user file, and the odd file must not be consulted in its
    // place.
    EXPECT_EQ(ReadIni(SettingsFileToRead(), SettingsKey, SettingsKey), kNothingStored);
    // An empty text from RememberDocument means success; otherwise it holds the reason.
    EXPECT_EQ(RememberDocument(QStringLiteral("/docs/a.htm")), QString());
    EXPECT_EQ(ReadIni(SettingsFileToRead(), SettingsKey, SettingsKey),
              QStringLiteral("/docs/a.htm"));

    const QFileInfo after(odd);
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.lastModified(), before.lastModified());
}

// Opening a FIFO for reading blocks until a writer appears, and /dev/zero never reaches an end, so
// these files must be recognised before any read is tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, OddSettingsFile,
    ::testing::Values(
        OddSettingsCase{"fifo",
                        [](const QString& file) {
                            ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
                        }},
        OddSettingsCase{"link_to_dev_zero",
                        [](const QString& file) {
                            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), file));
                        }},
        OddSettingsCase{"folder", [](const QString& file) { ASSERT_TRUE(QDir().mkpath(file)); }},
        OddSettingsCase{"over_1_mb",
                        [](const QString& file) {
                            // The padding alone has the full permitted size, so the file exceeds
                            // the limit by the length of the header. The valid entry at the front
                            // shows that size alone is enough for refusal.
                            WriteBytes(file, "[LastFile]\r\nLastFile=/big.htm\r\n" +
                                                 QByteArray(kMaxProfileSize, ';'));
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

// Up to the limit, a settings file is read as ever.
TEST(ProfileFile, OneMegabyteIsStillRead)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("Corvana.ini"));
    const QByteArray head = "[LastFile]\r\nLastFile=/kept.htm\r\n";
    // The header's length is taken off the padding, so the file has exactly kMaxProfileSize bytes:
    // the limit itself is still allowed.
    WriteBytes(file, head + QByteArray(kMaxProfileSize - head.size(), ';'));
    EXPECT_EQ(ProfileFileProblem(file), std::nullopt);
    EXPECT_EQ(ReadIni(file, QStringLiteral("LastFile"), QStringLiteral("LastFile")),
              QStringLiteral("/kept.htm"));
}

// Folders the running user does not own take none of the program's files, even when the
// user can write them: root running the program from /usr/bin must not leave its last
// document there for every other user.
TEST(InitSettingsPath, ForeignOrSystemProgramFolderUsesThePerUserFolders)
{
    Sandbox box;
    const QString perUser = box.path(QStringLiteral("userconfig/corvana/Corvana.ini"));
    InitSettingsPath(QStringLiteral("/usr/bin"));
    EXPECT_EQ(SettingsPath, perUser);
    // WritableDir returns its first folder if that is the user's own and the second otherwise; the
    // call on own below shows the other outcome.
    EXPECT_EQ(WritableDir(AppDir, PerUserCacheDir()), PerUserCacheDir());
    EXPECT_FALSE(IsUsersOwnFolder(QStringLiteral("/usr/bin")));
    EXPECT_FALSE(IsUsersOwnFolder(QStringLiteral("/")));

    const QString own = box.path(QStringLiteral("own"));
    ASSERT_TRUE(QDir().mkpath(own));
    EXPECT_TRUE(IsUsersOwnFolder(own));
    EXPECT_EQ(WritableDir(own, PerUserCacheDir()), own);

    if (::geteuid() != 0)
        return; // only root can give a folder away
    const QString foreign = box.path(QStringLiteral("foreign"));
    ASSERT_TRUE(QDir().mkpath(foreign));
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    // With 0755 neither group nor others may write, so ownership alone is what disqualifies this
    // folder.
    ASSERT_EQ(::chmod(QFile::encodeName(foreign).constData(), 0755), 0);
    // Its settings file is still read, as one in a folder the user cannot write.
    WriteBytes(foreign + QStringLiteral("/Corvana.ini"), "[LastFile]\r\nLastFile=/theirs.htm\r\n");
    InitSettingsPath(foreign);
    EXPECT_EQ(SettingsPath, perUser);
    EXPECT_EQ(WritableDir(foreign, PerUserCacheDir()), PerUserCacheDir());
    EXPECT_EQ(ReadIni(SettingsFileToRead(), SettingsKey, SettingsKey),
              QStringLiteral("/theirs.htm"));
    // Falling back because of ownership is silent, unlike the fallback caused by an odd settings
    // file.
    EXPECT_EQ(SettingsNotice, QString());
}

// A program folder that others may write is not the user's own, sticky bit or not: a settings
// file planted there is neither read nor replaced, and the shortcut goes to the user's folder.
TEST(InitSettingsPath, ProgramFolderWritableByOthersIsNotTheUsersOwn)
{
    // Group write, write by others, or both are enough to disqualify the folder, and the sticky
    // bit in 01777 and 01770 does not make up for it. The user owns the folder in every case.
    for (const mode_t mode : {01777, 0777, 0775, 0757, 01770}) {
        // The mode is an integer and is printed in decimal in a failure message: 0777 shows as 511
        // and 0775 as 509.
        SCOPED_TRACE(mode);
        Sandbox box;
        const QString program = box.path(QStringLiteral("program"));
        ASSERT_TRUE(QDir().mkpath(program));
        const QByteArray planted = "[LastFile]\r\nLastFile=/planted.htm\r\n";
        WriteBytes(program + QStringLiteral("/Corvana.ini"), planted);
        ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), mode), 0);

        EXPECT_FALSE(IsUsersOwnFolder(program));
        InitSettingsPath(program);
        EXPECT_EQ(SettingsPath, box.path(QStringLiteral("userconfig/corvana/Corvana.ini")));
        EXPECT_EQ(IniSettings().ShortcutFolder(), PerUserCacheDir());
        // LastDocument gives an empty string when nothing is stored, where ReadIni would give its
        // error text.
        EXPECT_EQ(IniSettings().LastDocument(), QString());
        EXPECT_EQ(RememberDocument(QStringLiteral("/docs/mine.htm")), QString());
        EXPECT_EQ(IniSettings().LastDocument(), QStringLiteral("/docs/mine.htm"));
        EXPECT_EQ(ReadBytes(program + QStringLiteral("/Corvana.ini")), planted);
    }
    // Kept to its owner, the same folder is the user's own again.
    Sandbox box;
    const QString program = box.path(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(program));
    // Set explicitly because a new folder's mode depends on the umask: with 002 it would be 0775,
    // which the loop above expects to be refused.
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
    WriteBytes(program + QStringLiteral("/Corvana.ini"), "[LastFile]\r\nLastFile=/own.htm\r\n");
    EXPECT_TRUE(IsUsersOwnFolder(program));
    InitSettingsPath(program);
    EXPECT_EQ(SettingsPath, program + QStringLiteral("/Corvana.ini"));
    EXPECT_EQ(IniSettings().ShortcutFolder(), program);
    EXPECT_EQ(IniSettings().LastDocument(), QStringLiteral("/own.htm"));
}

// The settings file is made of lines, so a name with a break in it could not be read back whole.
// Both a line feed and a carriage return are refused, and the name remembered earlier has to
// survive each attempt.
TEST(RememberDocument, NameWithALineBreakIsRefusedInWords)
{
    Sandbox box;
    InitSettingsPath(box.path());
    ASSERT_EQ(RememberDocument(QStringLiteral("/docs/a.htm")), QString());
    for (const QString& name : {QStringLiteral("/docs/b\n.htm"), QStringLiteral("/docs/c\r.htm")}) {
        const QString why = RememberDocument(name);
        EXPECT_TRUE(why.contains(QStringLiteral("line break"))) << why.toStdString();
        EXPECT_EQ(ReadIni(SettingsPath, SettingsKey, SettingsKey), QStringLiteral("/docs/a.htm"));
    }
}

// Numbers are limited to 1 to 256, so 0 becomes 1 and 100000 becomes 256. Text that is not a
// number, an empty value and a missing one give 64.
TEST(CheckConnectionsSetting, ReadFromTheSettingsFileWithinItsRange)
{
    const struct
    {
        const char* stored; // nullptr: none
        int expected;
    } cases[] = {{nullptr, 64}, {"16", 16},      {"1", 1},     {"256", 256},
                 {"0", 1},      {"100000", 256}, {"many", 64}, {"", 64}};
    for (const auto& c : cases) {
        Sandbox box;
        InitSettingsPath(box.path());
        // With nullptr no file is written at all, while an empty string stores the key with an
        // empty value, so the two reach the default by different routes.
        if (c.stored) {
            ASSERT_TRUE(WriteIni(SettingsKey, SettingsPath,
                                 QStringLiteral("CheckConnections=%1;").arg(c.stored)));
        }
        IniSettings settings;
        EXPECT_EQ(settings.CheckConnections(), c.expected) << (c.stored ? c.stored : "none");
    }
}

} // namespace
