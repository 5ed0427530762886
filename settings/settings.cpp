#include "settings/settings.h"

#include "inifile/profile.h"
#include "platform/savefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <sys/stat.h>
#include <unistd.h>

namespace corvana {

QString SettingsBaseName;
QString AppDir;
QString SettingsPath;
QString SettingsKey;
QString SettingsNotice;

namespace {
constexpr qsizetype kMaxKeys = 20;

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

namespace {

// A folder where users other than its owner may create files.
bool IsWritableByOthers(const QString& dir)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(dir).constData(), &st) != 0 ||
           (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

} // namespace

bool IsUsersOwnFolder(const QString& dir)
{
    // Where others may create files, sticky bit or not, one of them could have planted the
    // settings file or the shortcut before the user's first start.
    if (!IsUnsharedOwnFolder(dir))
        return false;
    if (::geteuid() != 0)
        return true;
    // Root owns every folder of the system; the program's files go beside it only outside
    // the folders that programs are installed in and the system runs from.
    const QString real = QFileInfo(dir).canonicalFilePath();
    if (real == QStringLiteral("/"))
        return false;
    for (const char* system : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32",
                               "/opt", "/etc", "/boot", "/snap", "/var/lib", "/var/opt"}) {
        const QString top = QLatin1String(system);
        if (real == top || real.startsWith(top + u'/'))
            return false;
    }
    return true;
}

QString WritableDir(const QString& dir, const QString& perUserDir)
{
    if (IsUsersOwnFolder(dir)) {
        QTemporaryFile probe(dir + QStringLiteral("/.corvana-probe-XXXXXX"));
        if (probe.open())
            return dir;
    }
    MakePrivateFolder(perUserDir);
    return perUserDir;
}

void InitSettingsPath(const QString& programDir)
{
    SettingsKey = QStringLiteral("LastFile");
    SettingsBaseName = QStringLiteral("Corvana");
    AppDir = programDir;
    SettingsNotice.clear();
    const QString name = SettingsBaseName + QStringLiteral(".ini");
    // Joined as is: a directory that already ends in a separator gives a doubled one.
    SettingsPath = WritableDir(AppDir, PerUserConfigDir()) + u'/' + name;
    // A settings file that cannot be used is left as it is; the per-user one serves instead.
    for (const QString& file : {AppDir + u'/' + name, SettingsPath}) {
        const auto problem = ProfileFileProblem(file);
        if (!problem)
            continue;
        const QString perUser = PerUserConfigDir() + u'/' + name;
        MakePrivateFolder(PerUserConfigDir());
        const QString instead = file == perUser
                                    ? QStringLiteral("The last document cannot be remembered.")
                                    : QStringLiteral("The settings are kept in \"%1\".")
                                          .arg(QDir::toNativeSeparators(perUser));
        SettingsNotice = QStringLiteral("The settings file \"%1\" is not used.\n%2\n%3")
                             .arg(QDir::toNativeSeparators(file), *problem, instead);
        if (file == SettingsPath)
            SettingsPath = perUser;
        break;
    }
}

void InitSettingsPath()
{
    InitSettingsPath(QCoreApplication::applicationDirPath());
}

QString SettingsFileToRead()
{
    if (QFileInfo::exists(SettingsPath))
        return SettingsPath;
    const QString name = u'/' + SettingsBaseName + QStringLiteral(".ini");
    for (const QString& older : {AppDir + name, OldPerUserDir() + name}) {
        // Any user could have planted one in a program folder that others can write.
        if (older == AppDir + name && IsWritableByOthers(AppDir))
            continue;
        if (QFileInfo::exists(older) && !ProfileFileProblem(older))
            return older;
    }
    return SettingsPath;
}

QString RememberDocument(const QString& name)
{
    // A settings file holds one line a value.
    if (name.contains(u'\n') || name.contains(u'\r'))
        return QStringLiteral("\"%1\" is listed, but it cannot be remembered for the next "
                              "start: its name holds a line break.")
            .arg(QDir::toNativeSeparators(name));
    // Stored as the key's value itself: a name holding "=" or ";" must read back whole.
    WriteProfileString(SettingsKey, SettingsKey, name, SettingsPath);
    return {};
}

QString ReadIni(const QString& file, const QString& section, const QString& key)
{
    const auto stored = GetProfileString(section, key, file);
    if (!stored || stored->isEmpty())
        return kNothingStored;
    return *stored;
}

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

int IniSettings::CheckConnections()
{
    bool ok = false;
    const int n = ReadIni(SettingsFileToRead(), SettingsKey, QStringLiteral("CheckConnections"))
                      .trimmed()
                      .toInt(&ok);
    return ok ? std::clamp(n, 1, 256) : SettingsStore::CheckConnections();
}

QString IniSettings::RememberDocument(const QString& name)
{
    return corvana::RememberDocument(name);
}

QString IniSettings::ShortcutFolder()
{
    return WritableDir(AppDir, PerUserCacheDir());
}

QString IniSettings::CacheFolder()
{
    return PerUserCacheDir();
}

// The window's own choices go in a section of their own, beside the document's.
const QString kWindowSection = QStringLiteral("Window");
const QString kFoldersKey = QStringLiteral("Folders");

bool IniSettings::ShowsFolders()
{
    return ReadIni(SettingsFileToRead(), kWindowSection, kFoldersKey) == u"1";
}

void IniSettings::SetShowsFolders(bool on)
{
    if (on == ShowsFolders())
        return;
    // The first value written makes SettingsPath the file read: the document remembered in
    // an older one goes along.
    if (const QString read = SettingsFileToRead(); read != SettingsPath) {
        if (const QString last = ReadIni(read, SettingsKey, SettingsKey); last != kNothingStored)
            WriteProfileString(SettingsKey, SettingsKey, last, SettingsPath);
    }
    WriteProfileString(kWindowSection, kFoldersKey, on ? QStringLiteral("1") : QStringLiteral("0"),
                       SettingsPath);
}

} // namespace corvana
