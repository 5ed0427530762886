#pragma once

#include "linktable/linktablemodel.h"

namespace corvana {

class DocumentSession;

// What a row shows besides its title and URL: its folder, why it is no link to a browser (set
// in italics), then what a link check found (checked).
LinkTableModel::Note RowNote(const DocumentSession& session, qsizetype source,
                             LinkTableModel::Note checked);

} // namespace corvana
