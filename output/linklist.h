#pragma once

#include "platform/progress.h"
#include "platform/savefile.h"
#include "text/textlist.h"

namespace corvana {

// One saved entry: <A HREF="url" > title</A><BR> CR LF, then the empty line CR LF.
// The URL and title bytes are written as the document held them, except that a double
// quote in the URL is written as &quot; so that the attribute stays whole.
void AppendLinkRecord(QByteArray& out, std::string_view url, std::string_view title);

// Writes every entry in order, showing "Saving: N %" before each record. The file is
// replaced only when every record was written. The display ends at rest either way.
Outcome SaveLinkList(const QString& path, const TextList& urls, const TextList& titles,
                     ProgressDisplay& progress);

} // namespace corvana
