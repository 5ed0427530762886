#pragma once

#include "text/textbuffer.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace corvana {

inline const QString kNotEnoughMemory = QStringLiteral("There is not enough memory to read it.");

struct DocumentFile
{
    std::optional<QByteArray> bytes; // empty when the file could not be read
    QString error;                   // why, for the user
};

// Reads a whole document. Folders, devices and pipes are refused rather than read.
DocumentFile ReadDocumentFile(const QString& name);

// The loading steps: the document's text with its line ends (CR LF, CR, LF) and the blanks
// that begin each line dropped, the lines joined with nothing between them. Everything
// else is kept as it stands. Replaces the buffer's whole text, shown in the document's
// encoding (DocumentEncoding).
void LoadDocument(QByteArray bytes, TextBuffer& buffer);

} // namespace corvana
