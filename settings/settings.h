#pragma once

#include "services/services.h"

#include <QString>

namespace corvana {

// Set once by InitSettingsPath before any window exists; nothing changes them afterwards.
extern QString SettingsBaseName;
extern QString AppDir;
extern QString SettingsPath;
extern QString SettingsKey;

// The settings globals for the program's own directory.
void InitSettingsPath();
// The same for a given program directory (tests use throwaway directories).
void InitSettingsPath(const QString& programDir);

// True when dir is the running user's own: owned by them, writable by no group or other user,
// and, for root, who owns the whole system, not one of the system's folders (/usr/bin, /opt, ...).
bool IsUsersOwnFolder(const QString& dir);

// dir when it is the user's own and files can be created in it; otherwise the per-user
// folder given (created when missing), where the program's files go when it is installed
// in a place that is not the user's.
QString WritableDir(const QString& dir, const QString& perUserDir);
// The per-user folders: $XDG_CONFIG_HOME/corvana for the settings file, $XDG_CACHE_HOME/corvana
// for the shortcut file, and $XDG_DATA_HOME/corvana, where older versions kept both.
QString PerUserConfigDir();
QString PerUserCacheDir();
QString OldPerUserDir();

// Set by InitSettingsPath when a settings file could not be used (a pipe, a link to a
// device, one larger than 1 MB): what the user is told once at start-up; empty otherwise.
extern QString SettingsNotice;

// The settings file to read: SettingsPath once it exists; before that, a settings file that
// the program's own folder (unwritable, or SettingsPath would be there) or the old per-user
// folder already holds, where no other user could have put it.
QString SettingsFileToRead();

// Stores name in SettingsPath as the document to list at the next start. Empty when done;
// otherwise why it cannot be remembered, for the user.
QString RememberDocument(const QString& name);

inline const QString kNothingStored = QStringLiteral("ERROR-Check Input");

// The stored value, whole, or "ERROR-Check Input" when nothing is stored.
QString ReadIni(const QString& file, const QString& section, const QString& key);

// Writes the entries of a list "key=value;key=value;..." (at most 20 keys) to section.
// Returns the outcome of the last write; false when nothing was written.
bool WriteIni(const QString& section, const QString& file, const QString& list);

// The settings file of the settings globals, for the windows.
class IniSettings final : public SettingsStore
{
public:
    QString LastDocument() override;
    QString RememberDocument(const QString& name) override;
    QString ShortcutFolder() override;
    QString CacheFolder() override;
    int CheckConnections() override;
    bool ShowsFolders() override;
    void SetShowsFolders(bool on) override;
};

} // namespace corvana
