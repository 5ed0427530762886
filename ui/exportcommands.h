#pragma once

#include "platform/progress.h"
#include "services/services.h"
#include "session/documentsession.h"

#include <functional>
#include <optional>

namespace corvana {

inline const QString kSaveFilter = QStringLiteral("Text (*.txt)|*.txt");
inline const QString kBookmarkFilter = QStringLiteral("Bookmark files (*.html)|*.html");
inline const QString kExportFilter = QStringLiteral("URL list (*.txt)|*.txt|CSV (*.csv)|*.csv");

struct ExportServices
{
    CommonDialog& dialog;
    MessageBoxes& messages;
    ProgressDisplay& progress;
    // Runs once the dialog has closed, before the file is written (a repaint of the window).
    std::function<void()> afterDialog = {};
    // The listed document: the bookmark file and the export are offered beside it, named
    // after it.
    QString documentName = {};
    // The folder saved to last, kept by the caller; it wins over the document's folder.
    QString* lastSavedDir = nullptr;
};

// The save commands on a session's list; each marks the list saved when it wrote the file.
using SaveCommand = std::optional<QString> (*)(const ExportServices& services,
                                               DocumentSession& session);
std::optional<QString> SaveLinksCommand(const ExportServices& services, DocumentSession& session);
std::optional<QString> SaveBookmarksCommand(const ExportServices& services,
                                            DocumentSession& session);
std::optional<QString> ExportLinksCommand(const ExportServices& services, DocumentSession& session);

} // namespace corvana
