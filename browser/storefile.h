#pragma once

#include <QByteArray>
#include <QString>

namespace corvana::browser {

// The files of a browser's profile are opened without blocking and used only when they are
// regular files: a FIFO or a device planted at a store's name would otherwise hang the
// window for ever in open() or read().

// A descriptor of the regular file at path, open for reading (blocking again once it is known
// to be a file), or -1 with the reason in why.
int OpenRegularFile(const QString& path, QString& why);

// The whole regular file at path, or false with the reason in why. A file over limit bytes
// (when one is given) is refused.
bool ReadRegularFile(const QString& path, QByteArray& bytes, QString& why, qint64 limit = -1);

} // namespace corvana::browser
