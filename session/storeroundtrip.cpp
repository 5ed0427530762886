/*
 * Turns a browser's bookmark store into a bookmark document and carries removals from that
 * document back. StoreRoundTrip::read fills a BrowserOrigin whose places line up with the
 * document's entries by scan index; RemovedPlaces later turns the indexes no longer present into
 * nodes of the set, and writeBack hands those to the writer for the browser's family. Both
 * directions share one backups folder, where the file names themselves tell whose backup a file is
 * and how old.
 */
#include "session/storeroundtrip.h"

#include "browser/chromiumbookmarks.h"
#include "browser/firefoxbackup.h"
#include "browser/firefoxstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

namespace corvana {

namespace {

QString BackupPrefix(const browser::BrowserProfile& profile)
{
    return FileNamePart(profile.browser) + u'-' + FileNamePart(profile.profile) + u'-';
}

// A file of the backups folder, named after the browser, the profile and the time.
QString BackupName(const QString& folder, const browser::BrowserProfile& profile,
                   const QString& suffix)
{
    // The digits have a fixed width and run from year to second, so for one prefix the order of
    // names is the order of time. DropOldBackups relies on this pattern; change both together.
    return folder + u'/' + BackupPrefix(profile) +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + suffix;
}

// The profile's backups beyond the newest kKeptBackups (by the time in their names) go, so
// that they do not pile up; only files named as ours, of this profile, and never keep, the
// set as the listed document read it.
constexpr int kKeptBackups = 10;

void DropOldBackups(const QString& folder, const browser::BrowserProfile& profile,
                    const QString& keep)
{
    // FileNamePart lets '.' through, so the prefix has to be escaped. Requiring the time right
    // after it keeps similar profiles apart: "Chromium-Work-" does not match a backup that starts
    // with "Chromium-Work-2-".
    const QRegularExpression ours(QStringLiteral("^%1[0-9]{8}-[0-9]{6}\\.(html|json)$")
                                      .arg(QRegularExpression::escape(BackupPrefix(profile))));
    QList<QFileInfo> backups;
    // A browser's name that starts with '.' gives hidden backups, which would otherwise never be
    // counted.
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!file.isSymLink() && ours.match(file.fileName()).hasMatch())
            backups.append(file);
    }
    std::sort(backups.begin(), backups.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileName() > b.fileName(); // newest first
    });
    const QString kept = QFileInfo(keep).absoluteFilePath();
    // With 12 backups, indexes 10 and 11 go. If one of them is keep it stays, so 11 files can
    // remain.
    for (qsizetype i = kKeptBackups; i < backups.size(); ++i) {
        if (backups[i].absoluteFilePath() != kept)
            QFile::remove(backups[i].absoluteFilePath());
    }
}

} // namespace

QString FileNamePart(const QString& text)
{
    // A whole run becomes one '-', so "Default (2)" gives "Default-2-". Path separators are
    // replaced too, so the result cannot lead into another folder.
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString part = text;
    part.replace(other, QStringLiteral("-"));
    return part.isEmpty() ? QStringLiteral("profile") : part;
}

std::optional<browser::BrowserProfile> StoreProfileOf(const QString& path, const QByteArray& bytes)
{
    using browser::Family;
    browser::BrowserProfile profile;
    profile.store = QFileInfo(path).absoluteFilePath();
    profile.profile = QFileInfo(profile.store).absoluteDir().dirName();
    // The header only shows an SQLite file, which many programs write; IsPlacesDatabase then
    // decides whether it is a bookmark store.
    if (bytes.startsWith(QByteArrayLiteral("SQLite format 3")) && browser::IsPlacesDatabase(path)) {
        profile.family = Family::Firefox;
        profile.browser = QStringLiteral("Firefox");
        return profile;
    }
    if (browser::IsChromiumBookmarks(bytes)) {
        profile.family = Family::Chromium;
        profile.browser = QStringLiteral("Chromium");
        return profile;
    }
    return std::nullopt;
}

QString StoreRoundTrip::backupFolder() const
{
    if (!m_backupFolder.isEmpty())
        return m_backupFolder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/corvana/backups");
}

// html and origin are assigned only at the very end, so after a failure the caller still holds
// what it had before.
Outcome StoreRoundTrip::read(const browser::BrowserProfile& profile, QByteArray& html,
                             std::unique_ptr<BrowserOrigin>& origin) const
{
    auto made = std::make_unique<BrowserOrigin>();
    made->profile = profile;
    if (profile.family == browser::Family::Firefox) {
        browser::PlacesRead read = browser::ReadFirefoxPlaces(profile.store);
        if (!read.ok())
            return Outcome::Failure(read.message);
        made->set = std::move(read.bookmarks);
    } else {
        browser::RemoveStaleTemporaries(profile.store);
        browser::ReadResult read = browser::ReadChromiumBookmarks(profile.store);
        if (!read.ok())
            return Outcome::Failure(read.error);
        made->set = std::move(read.set);
    }
    browser::BookmarkDocument document = browser::ToBookmarkFile(made->set);
    made->places = std::move(document.places);
    made->folderPlaces = std::move(document.folderPlaces);
    // The whole set as it was read is kept before anything can be removed from it.
    const QString folder = backupFolder();
    MakePrivateFolder(folder);
    made->backup = BackupName(folder, profile, QStringLiteral(".html"));
    const Outcome kept = WritePrivateFile(made->backup, document.html);
    // Without its backup the store is not listed at all.
    if (!kept.ok) {
        return Outcome::Failure(QStringLiteral("The backup copy \"%1\" could not be written: %2")
                                    .arg(QDir::toNativeSeparators(made->backup), kept.error));
    }
    // Runs after the write so that the new backup counts among the ten. It is also named as keep,
    // since a clock set back could make it sort as the oldest.
    DropOldBackups(folder, profile, made->backup);
    html = std::move(document.html);
    origin = std::move(made);
    return {};
}

browser::RemovedPlaces StoreRoundTrip::RemovedPlaces(const BrowserOrigin& origin,
                                                     const std::vector<qsizetype>& present)
{
    browser::RemovedPlaces removed;
    auto it = present.begin();
    const auto count = static_cast<qsizetype>(origin.places.size());
    for (qsizetype s = 0; s < count; ++s) {
        // The search resumes where the last one ended, which works because s only grows and
        // present is ascending. With five places and present {0, 2, 3}, places 1 and 4 are
        // returned; an empty present returns them all.
        it = std::lower_bound(it, present.end(), s);
        if (it == present.end() || *it != s)
            removed.push_back(origin.places[static_cast<std::size_t>(s)]);
    }
    return removed;
}

browser::WriteBackResult StoreRoundTrip::writeBack(const BrowserOrigin& origin,
                                                   const browser::RemovedPlaces& removed,
                                                   const QString& path,
                                                   const browser::MovedPlaces& moved) const
{
    const browser::BrowserProfile& profile = origin.profile;
    if (profile.family == browser::Family::Chromium) {
        const QString folder = backupFolder();
        MakePrivateFolder(folder);
        browser::WriteBackResult written =
            browser::WriteBackChromium(profile.store, origin.set, removed, profile.browser,
                                       BackupName(folder, profile, QStringLiteral(".json")),
                                       browser::ThisHostName(), moved);
        // The .json backups count towards the same ten as the .html ones, so repeated write-backs
        // could push out the set this document was read from; passing origin.backup prevents that.
        DropOldBackups(folder, profile, origin.backup);
        return written;
    }
    return browser::WriteBackFirefox(profile.store, origin.set, removed, path, moved);
}

} // namespace corvana
