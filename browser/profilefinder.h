#pragma once

#include "browser/browsertree.h"

#include <QString>
#include <optional>
#include <vector>

namespace corvana::browser {

// One browser profile of the current user whose bookmark store exists.
struct BrowserProfile
{
    QString id; // for the command line: "chromium:Default", "firefox:ab12cd.default-release"
    Family family = Family::Firefox;
    QString browser;  // "Chromium", "Google Chrome", "Firefox ESR", ...: the name in messages
    QString location; // "" for the ordinary install, "snap" or "Flatpak"
    QString profile;  // the profile's own display name
    QString store;    // places.sqlite or Bookmarks

    // "BROWSER — PROFILE"; a snap or Flatpak install says so after the browser's name.
    QString displayName() const;
};

// Every profile under home, browser by browser in a fixed order, each browser's profiles in
// its own order. Missing, unreadable or damaged profile lists give fewer profiles, never a
// failure.
std::vector<BrowserProfile> FindProfiles(const QString& home);

std::optional<BrowserProfile> FindProfile(const QString& home, const QString& id);

} // namespace corvana::browser
