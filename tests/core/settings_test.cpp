#include "app/settings.h"
#include "platform/profile.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace corvana;
using namespace corvana::test;

namespace {

struct Entry
{
    const char* key;
    const char* value;
};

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
        EXPECT_EQ(GetProfileString(QStringLiteral("LastFile"), QLatin1String(e.key), file),
                  QString::fromUtf8(e.value))
            << e.key;
    }
    for (const char* key : c.absent)
        EXPECT_FALSE(GetProfileString(QStringLiteral("LastFile"), QLatin1String(key), file)) << key;
}

QString Entries(int n)
{
    QString list;
    for (int i = 1; i <= n; ++i)
        list += QStringLiteral("k%1=v%1;").arg(i);
    return list;
}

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
    EXPECT_EQ(ReadIni(file, k, k), QStringLiteral("ERROR-Check Input"));
    WriteBytes(file, "[LastFile]\r\nLastFile=\r\n");
    EXPECT_EQ(ReadIni(file, k, k), QStringLiteral("ERROR-Check Input"));
    WriteBytes(file, "[LastFile]\r\nOther=1\r\n");
    EXPECT_EQ(ReadIni(file, k, k), QStringLiteral("ERROR-Check Input"));
}

TEST(ReadIni, LongValueIsCutTo254Characters)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("Corvana.ini"));
    const QString k = QStringLiteral("LastFile");
    const QString value = QString(100, u'a') + QString(200, u'b');
    ASSERT_TRUE(WriteProfileString(k, k, value, file));
    EXPECT_EQ(ReadIni(file, k, k), value.left(254));
    ASSERT_TRUE(WriteProfileString(k, k, QString(254, u'c'), file));
    EXPECT_EQ(ReadIni(file, k, k), QString(254, u'c'));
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

TEST(InitSettingsPath, TrailingSeparatorIsNotTested)
{
    Sandbox box;
    InitSettingsPath(box.path() + u'/');
    EXPECT_EQ(SettingsPath, box.path() + QStringLiteral("//Corvana.ini"));
}

TEST(InitSettingsPath, UnwritableProgramDirectoryFallsBackToPerUserDirectory)
{
    Sandbox box;
    InitSettingsPath(QStringLiteral("/proc")); // not writable, even for root
    EXPECT_EQ(AppDir, QStringLiteral("/proc"));
    EXPECT_EQ(SettingsPath, PerUserDir() + QStringLiteral("/Corvana.ini"));
    EXPECT_TRUE(SettingsPath.startsWith(box.path(QStringLiteral("userdata"))));
    EXPECT_TRUE(QFileInfo(PerUserDir()).isDir());
    EXPECT_TRUE(WriteIni(SettingsKey, SettingsPath, QStringLiteral("LastFile=/x.htm;")));
    EXPECT_EQ(ReadIni(SettingsPath, SettingsKey, SettingsKey), QStringLiteral("/x.htm"));
}

} // namespace
