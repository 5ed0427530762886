#include "platform/savefile.h"

#include <QSaveFile>

namespace corvana {

Outcome WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Outcome::Failure(file.errorString());
    if (file.write(bytes) != bytes.size())
        return Outcome::Failure(file.errorString());
    if (!file.commit())
        return Outcome::Failure(file.errorString());
    return {};
}

} // namespace corvana
