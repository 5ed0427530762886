/*
 * Looks for browser profiles in a fixed list of places under the home folder. For each place that
 * exists, the browser's own profile list is read, or its folders are scanned when that list gives
 * nothing, and a profile is kept only if its bookmark file is there. Firefox and Chromium browsers
 * differ in list format and file name but end in the same MakeProfile. Nothing is remembered
 * between calls, so finding one profile by id repeats the whole search.
 */
#include "browser/profilefinder.h"

#include "browser/storefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace corvana::browser {

namespace {

struct Install
{
    // The first part of a profile's id, as in "brave:Default". It has to differ between installs,
    // and changing it makes ids that users have noted down stop working.
    const char* key;
    Family family;
    const char* browser;
    const char* location;
    const char* folder; // under the home folder
};

// The order here is the order in which the profiles are returned.
constexpr Install kInstalls[] = {
    {"firefox", Family::Firefox, "Firefox", "", ".mozilla/firefox"},
    {"firefox-snap", Family::Firefox, "Firefox", "snap", "snap/firefox/common/.mozilla/firefox"},
    {"firefox-flatpak", Family::Firefox, "Firefox", "Flatpak",
     ".var/app/org.mozilla.firefox/.mozilla/firefox"},
    {"chromium", Family::Chromium, "Chromium", "", ".config/chromium"},
    {"chromium-snap", Family::Chromium, "Chromium", "snap", "snap/chromium/common/chromium"},
    {"chromium-flatpak", Family::Chromium, "Chromium", "Flatpak",
     ".var/app/org.chromium.Chromium/config/chromium"},
    {"google-chrome", Family::Chromium, "Google Chrome", "", ".config/google-chrome"},
    {"brave", Family::Chromium, "Brave", "", ".config/BraveSoftware/Brave-Browser"},
    {"microsoft-edge", Family::Chromium, "Microsoft Edge", "", ".config/microsoft-edge"},
    {"vivaldi", Family::Chromium, "Vivaldi", "", ".config/vivaldi"},
};

// Profile lists are read whole; anything this big is not one.
constexpr qint64 kMaxListSize = 16 * 1024 * 1024;

// Empty bytes parse to an empty list, which sends both callers on to scanning folders.
QByteArray ReadSmallFile(const QString& path)
{
    QByteArray bytes;
    QString why;
    ReadRegularFile(path, bytes, why, kMaxListSize); // a list that cannot be read lists nothing
    return bytes;
}

// A folder name taken from a profile list must stay one folder below the list's own.
bool IsPlainFolderName(const QString& name)
{
    // The name is joined to a path, where "/" or ".." would lead elsewhere and a NUL would end the
    // path early for the system.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(QChar(0));
}

// "Profile 2" before "Profile 10": the trailing number counts as a number.
std::pair<QString, qulonglong> SortKey(const QString& name)
{
    // Splits "Profile 10" into "Profile " and 10. At most 18 digits are taken, which fit the
    // 64-bit number; in a longer run the leading digits stay with the text. Without digits the
    // number is 0.
    qsizetype digits = name.size();
    while (digits > 0 && name[digits - 1].isDigit() && name.size() - digits < 18)
        --digits;
    return {name.left(digits), name.mid(digits).toULongLong()};
}

void SortNaturally(QStringList& names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // Chromium's first profile is "Default"; it comes before "Profile 1".
        const bool aDefault = a == QLatin1String("Default");
        const bool bDefault = b == QLatin1String("Default");
        if (aDefault != bDefault)
            return aDefault;
        // The full name decides last: "Profile 1" and "Profile 01" have the same key, and would
        // otherwise come out in no fixed order.
        return std::pair(SortKey(a), a) < std::pair(SortKey(b), b);
    });
}

// The id is made from the folder and not from the display name, so renaming a profile in the
// browser does not change it. The folder also stands in for an empty name.
BrowserProfile MakeProfile(const Install& install, const QString& folder, const QString& name,
                           const QString& store)
{
    BrowserProfile profile;
    profile.id = QLatin1String(install.key) + u':' + folder;
    profile.family = install.family;
    profile.browser = QLatin1String(install.browser);
    profile.location = QLatin1String(install.location);
    profile.profile = name.isEmpty() ? folder : name;
    profile.store = store;
    return profile;
}

void AddChromiumProfiles(const Install& install, const QString& base,
                         std::vector<BrowserProfile>& out)
{
    const QJsonDocument state =
        QJsonDocument::fromJson(ReadSmallFile(base + QLatin1String("/Local State")));
    // A missing key or a value of the wrong type gives an empty object at each step, so a damaged
    // file needs no checks of its own and ends as an empty cache.
    const QJsonObject cache = state.object()
                                  .value(QLatin1String("profile"))
                                  .toObject()
                                  .value(QLatin1String("info_cache"))
                                  .toObject();
    // The keys of info_cache are the profiles' folder names.
    QStringList folders = cache.keys();
    if (folders.isEmpty()) {
        // No usable Local State: the folders Chromium itself makes for profiles.
        const QStringList entries = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            if (entry == QLatin1String("Default") || entry.startsWith(QLatin1String("Profile ")))
                folders.append(entry);
        }
    }
    SortNaturally(folders);
    for (const QString& folder : folders) {
        if (!IsPlainFolderName(folder))
            continue;
        const QString store = base + u'/' + folder + QLatin1String("/Bookmarks");
        // A profile without a Bookmarks file has nothing to read and is not listed.
        if (!QFileInfo(store).isFile())
            continue;
        // Empty for folders found by scanning, as the cache has no entry for them; MakeProfile
        // then shows the folder name.
        const QString name =
            cache.value(folder).toObject().value(QLatin1String("name")).toString().trimmed();
        out.push_back(MakeProfile(install, folder, name, store));
    }
}

struct IniProfile
{
    QString name;
    QString path;
    // Holds when the section has no IsRelative line; only the value "0" makes the path absolute.
    bool relative = true;
};

// profiles.ini: [ProfileN] sections with Name=, Path= and IsRelative=.
std::vector<IniProfile> ReadProfilesIni(const QByteArray& bytes)
{
    std::vector<IniProfile> profiles;
    bool inProfile = false;
    for (QByteArray line : bytes.split('\n')) {
        // Trimming also removes the carriage return of files with Windows line ends.
        line = line.trimmed();
        if (line.startsWith('[')) {
            // Any other section, such as [General], switches this off, so its keys are not added
            // to the profile before it.
            inProfile = line.startsWith("[Profile") && line.endsWith(']');
            if (inProfile)
                profiles.emplace_back();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // inProfile is set only together with a new entry, so back() below has something to refer
        // to. Lines without "=" or without a key are passed over.
        if (!inProfile || equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        // Cut at the first "=", so a value may itself contain that sign.
        const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        if (key == "Name")
            profiles.back().name = value;
        else if (key == "Path")
            profiles.back().path = value;
        else if (key == "IsRelative")
            profiles.back().relative = value != QLatin1String("0");
    }
    return profiles;
}

void AddFirefoxProfiles(const Install& install, const QString& base,
                        std::vector<BrowserProfile>& out)
{
    std::vector<IniProfile> listed =
        ReadProfilesIni(ReadSmallFile(base + QLatin1String("/profiles.ini")));
    // An empty path would resolve to the folder of profiles.ini itself.
    std::erase_if(listed, [](const IniProfile& p) { return p.path.isEmpty(); });
    if (listed.empty()) {
        // No usable profiles.ini: every folder that holds a bookmark database.
        const QStringList entries = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Every folder is taken at first; the test for places.sqlite below drops those that are no
        // profiles.
        for (const QString& entry : entries)
            listed.push_back({{}, entry, true});
    }
    QStringList seen;
    for (const IniProfile& p : listed) {
        // Cleaned so that one folder written in two ways, "a/../b" and "b", is seen as the same
        // and listed once. An absolute path is used as it stands.
        const QString folder = QDir::cleanPath(p.relative ? base + u'/' + p.path : p.path);
        const QString store = folder + QLatin1String("/places.sqlite");
        if (seen.contains(folder) || !QFileInfo(store).isFile())
            continue;
        seen.append(folder);
        // The folder's name is unique in the list; the display name need not be.
        BrowserProfile profile = MakeProfile(install, QFileInfo(folder).fileName(), p.name, store);
        // The id ends with the folder's name, so this tests the folder: "ab12cd.default-esr" is
        // shown as Firefox ESR, whatever name the user gave the profile.
        if (profile.id.endsWith(QLatin1String("-esr")))
            profile.browser = QStringLiteral("Firefox ESR");
        out.push_back(std::move(profile));
    }
}

} // namespace

QString BrowserProfile::displayName() const
{
    QString name = browser;
    if (!location.isEmpty())
        name += QStringLiteral(" (%1)").arg(location);
    return name + QStringLiteral(" — ") + profile;
}

std::vector<BrowserProfile> FindProfiles(const QString& home)
{
    std::vector<BrowserProfile> profiles;
    for (const Install& install : kInstalls) {
        const QString base = home + u'/' + QLatin1String(install.folder);
        // Browsers that are not installed drop out here, before any list is read.
        if (!QFileInfo(base).isDir())
            continue;
        if (install.family == Family::Firefox)
            AddFirefoxProfiles(install, base, profiles);
        else
            AddChromiumProfiles(install, base, profiles);
    }
    return profiles;
}

std::optional<BrowserProfile> FindProfile(const QString& home, const QString& id)
{
    // The comparison is exact, and the first match wins. The list is a temporary that lives until
    // the loop ends, so the profile can be moved out of it.
    for (BrowserProfile& profile : FindProfiles(home)) {
        if (profile.id == id)
            return std::move(profile);
    }
    return std::nullopt;
}

} // namespace corvana::browser
