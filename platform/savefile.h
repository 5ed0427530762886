#pragma once

#include <QByteArray>
#include <QString>

namespace corvana {

// Success, or the reason for a failure in words for the user.
struct Outcome
{
    bool ok = true;
    QString error;
    static Outcome Failure(QString why) { return {false, std::move(why)}; }
};

// Replaces path with bytes, whole or not at all.
Outcome WriteWholeFile(const QString& path, const QByteArray& bytes);

} // namespace corvana
