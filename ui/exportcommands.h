#pragma once

#include "extract/bookmarkstructure.h"
#include "output/bookmarkexport.h"
#include "platform/progress.h"
#include "platform/services.h"
#include "platform/textlist.h"

#include <functional>

namespace corvana {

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
// own title); then write(path, dialog as answered), and a message when that fails.
void SaveThroughDialog(
    const ExportServices& services, qsizetype count, const QString& defaultExt,
    const QString& filter,
    const std::function<Outcome(const QString& path, const CommonDialog& dialog)>& write,
    const SaveOffer& offer = {});

// Links, Save as Bookmark File: the Save dialog for an .html file, then the bookmark file.
void SaveAsBookmarkFileCommand(const ExportServices& services, const ExportEntries& entries);

// Links, Export: a URL list or a CSV file, as the name's extension or else the chosen
// file type says.
void ExportCommand(const ExportServices& services, const ExportEntries& entries);

} // namespace corvana
