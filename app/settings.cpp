#include "app/settings.h"

#include "platform/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <array>

namespace corvana {

QString SettingsBaseName;
QString AppDir;
QString SettingsPath;
QString SettingsKey;

namespace {
constexpr qsizetype kMaxKeys = 20;
constexpr qsizetype kReadBufferChars = 255; // includes the terminating NUL
} // namespace

QString PerUserDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString WritableDir(const QString& dir)
{
    QTemporaryFile probe(dir + QStringLiteral("/.corvana-probe-XXXXXX"));
    if (probe.open())
        return dir;
    const QString fallback = PerUserDir();
    QDir().mkpath(fallback);
    return fallback;
}

void InitSettingsPath(const QString& programDir)
{
    SettingsKey = QStringLiteral("LastFile");
    SettingsBaseName = QStringLiteral("Corvana");
    AppDir = programDir;
    // Joined as is: a directory that already ends in a separator gives a doubled one.
    SettingsPath = WritableDir(AppDir) + u'/' + SettingsBaseName + QStringLiteral(".ini");
}

void InitSettingsPath()
{
    InitSettingsPath(QCoreApplication::applicationDirPath());
}

QString ReadIni(const QString& file, const QString& section, const QString& key)
{
    const auto stored = GetProfileString(section, key, file);
    if (!stored || stored->isEmpty())
        return kNothingStored;
    qsizetype keep = std::min(stored->size(), kReadBufferChars - 1);
    if (keep < stored->size() && keep > 0 && stored->at(keep - 1).isHighSurrogate())
        --keep; // never leave half a character
    return stored->left(keep);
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

} // namespace corvana
