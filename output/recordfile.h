#pragma once

#include "platform/progress.h"
#include "platform/savefile.h"

#include <QByteArray>
#include <functional>

namespace corvana {

// Writes head, then record(out, i) for i from 0 to count - 1, then tail(out), showing
// "Saving: N %" before each record. The file is replaced only when all of it was written.
// The display ends at rest either way.
Outcome SaveRecords(const QString& path, qsizetype count, ProgressDisplay& progress,
                    const QByteArray& head,
                    const std::function<void(QByteArray& out, qsizetype i)>& record,
                    const std::function<void(QByteArray& out)>& tail = {});

} // namespace corvana
