#pragma once

#include "platform/progress.h"
#include "platform/savefile.h"
#include "platform/textcodec.h"

#include <QStringList>

namespace corvana {

// One saved entry: <A HREF="url" > title</A><BR> CR LF, then the empty line CR LF.
QByteArray LinkRecord(QStringView url, QStringView title, TextEncoding encoding);

// Writes every entry in order, showing "Saving: N %" before each record. The file is
// replaced only when every record was written. The display ends at rest either way.
Outcome SaveLinkList(const QString& path, const QStringList& urls, const QStringList& titles,
                     TextEncoding encoding, ProgressDisplay& progress);

} // namespace corvana
