#pragma once

#include "extract/bookmarkstructure.h"
#include "output/bookmarkexport.h"
#include "platform/progress.h"
#include "platform/services.h"
#include "platform/textlist.h"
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
    // The folder saved to last, kept by the window; it wins over the document's folder.
    QString* lastSavedDir = nullptr;
};

// What a save dialog shows besides its file types: its title and the name it offers.
struct SaveOffer
{
    QString title;
    QString fileName; // with its folder; empty offers nothing
};

// The offer of a command titled title for a file named after the document with suffix
// ("-pruned.html", ".csv"), in the folder saved to last or else the document's folder.
SaveOffer OfferBesideDocument(const ExportServices& services, const QString& title,
                              const QString& suffix);

// The steps of every save command: "Nothing to Save." when the table is empty; else the Save
// dialog, set up for defaultExt, filter and offer (by default an empty name and the dialog's
// own title); then write(path, dialog as answered), and a message when that fails, running
// out of memory included. The path written, or nothing when cancelled or failed.
std::optional<QString> SaveThroughDialog(
    const ExportServices& services, qsizetype count, const QString& defaultExt,
    const QString& filter,
    const std::function<Outcome(const QString& path, const CommonDialog& dialog)>& write,
    const SaveOffer& offer = {});

// The link table that a save command writes. Its columns are taken only once the file is
// named: with millions of entries that takes memory, and running short is then reported
// for that file.
struct TableSource
{
    qsizetype count;
    std::function<TextList(int column)> items; // 0 the URLs, 1 the titles
    const BookmarkStructure& structure;
};

// Links, Save as Bookmark File: the Save dialog for an .html file, then the bookmark file.
std::optional<QString> SaveAsBookmarkFileCommand(const ExportServices& services,
                                                 const TableSource& table);

// Links, Export: a URL list or a CSV file, as the name's extension or else the chosen
// file type says.
std::optional<QString> ExportCommand(const ExportServices& services, const TableSource& table);

// The save commands on a session's list; each marks the list saved when it wrote the file.
using SaveCommand = std::optional<QString> (*)(const ExportServices& services,
                                               DocumentSession& session);
std::optional<QString> SaveLinksCommand(const ExportServices& services, DocumentSession& session);
std::optional<QString> SaveBookmarksCommand(const ExportServices& services,
                                            DocumentSession& session);
std::optional<QString> ExportLinksCommand(const ExportServices& services, DocumentSession& session);

} // namespace corvana
