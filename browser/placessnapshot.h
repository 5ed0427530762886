#pragma once

#include <QString>

namespace corvana::browser {

// A steady private copy of a places database and its write-ahead log, taken while Firefox may
// be writing them: the pair is copied again until neither file moved during the copy.
struct PlacesSnapshot
{
    enum class Problem {
        None,
        Unreadable, // file could not be read: why
        NotCopied,  // file could not be copied into the temporary folder: why
        Unsteady,   // Firefox kept writing
    };
    Problem problem = Problem::None;
    QString file; // the profile's file concerned
    QString why;
    QString copy; // the copied database
};

PlacesSnapshot TakePlacesSnapshot(const QString& database, const QString& tempFolder);

} // namespace corvana::browser
