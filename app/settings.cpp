/*
 * Chooses where the settings file lives and keeps the last document in it. InitSettingsPath has to
 * run before IniSettings is used, as it fills the shared path and key strings that those methods
 * read. Writes of the document go to SettingsPath, while reads may fall back to a file in an older
 * place until SettingsPath exists.
 */
#include "app/settings.h"

#include "platform/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <array>

namespace corvana {

QString SettingsBaseName;
QString AppDir;
QString SettingsPath;
QString SettingsKey;

namespace {
constexpr qsizetype kMaxKeys = 20;

// The generic locations carry no application name, so the folder is added here and the result does
// not depend on setApplicationName.
QString ProgramFolder(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location) + QStringLiteral("/corvana");
}
} // namespace

QString PerUserConfigDir()
{
    return ProgramFolder(QStandardPaths::GenericConfigLocation);
}

QString PerUserCacheDir()
{
    return ProgramFolder(QStandardPaths::GenericCacheLocation);
}

QString OldPerUserDir()
{
    return ProgramFolder(QStandardPaths::GenericDataLocation);
}

QString WritableDir(const QString& dir, const QString& perUserDir)
{
    // Creating a file is the test itself, not a look at permission bits. QTemporaryFile replaces
    // the X's to get a unique name and deletes the file when probe goes out of scope.
    QTemporaryFile probe(dir + QStringLiteral("/.corvana-probe-XXXXXX"));
    if (probe.open())
        return dir;
    QDir().mkpath(perUserDir);
    return perUserDir;
}

void InitSettingsPath(const QString& programDir)
{
    SettingsKey = QStringLiteral("LastFile");
    SettingsBaseName = QStringLiteral("Corvana");
    AppDir = programDir;
    // Joined as is: a directory that already ends in a separator gives a doubled one.
    SettingsPath =
        WritableDir(AppDir, PerUserConfigDir()) + u'/' + SettingsBaseName + QStringLiteral(".ini");
}

void InitSettingsPath()
{
    // applicationDirPath needs the QCoreApplication to exist already.
    InitSettingsPath(QCoreApplication::applicationDirPath());
}

QString SettingsFileToRead()
{
    if (QFileInfo::exists(SettingsPath))
        return SettingsPath;
    const QString name = u'/' + SettingsBaseName + QStringLiteral(".ini");
    for (const QString& older : {AppDir + name, OldPerUserDir() + name}) {
        if (QFileInfo::exists(older))
            return older;
    }
    return SettingsPath;
}

QString ReadIni(const QString& file, const QString& section, const QString& key)
{
    const auto stored = GetProfileString(section, key, file);
    if (!stored || stored->isEmpty())
        return kNothingStored;
    return *stored;
}

// In "A=1;B=2;" each '=' ends a key and each ';' ends the value of the latest key, giving A the
// value 1 and B the value 2. The last value needs its ';' too, as text left in collected is
// dropped.
bool WriteIni(const QString& section, const QString& file, const QString& list)
{
    // Slot 0 takes a value closed before any key; it is never written.
    std::array<QString, kMaxKeys + 1> keys;
    std::array<QString, kMaxKeys + 1> values;
    qsizetype count = 0;
    QString collected;
    for (const QChar c : list) {
        if (c == u'=') {
            if (count == kMaxKeys)
                return false; // too many keys: write none of them
            keys[++count] = collected;
            collected.clear();
        } else if (c == u';') {
            values[count] = collected;
            collected.clear();
        } else {
            collected.append(c);
        }
    }
    // Stays false for a list without keys.
    bool ok = false;
    for (qsizetype i = 1; i <= count; ++i)
        ok = WriteProfileString(section, keys[i], values[i], file);
    return ok;
}

QString IniSettings::LastDocument()
{
    const QString name = ReadIni(SettingsFileToRead(), SettingsKey, SettingsKey);
    return name == kNothingStored ? QString() : name;
}

void IniSettings::RememberDocument(const QString& name)
{
    // Stored as the key's value itself: a name holding "=" or ";" must read back whole.
    WriteProfileString(SettingsKey, SettingsKey, name, SettingsPath);
}

QString IniSettings::ShortcutFolder()
{
    return WritableDir(AppDir, PerUserCacheDir());
}

} // namespace corvana
