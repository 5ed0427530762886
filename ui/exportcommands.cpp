#include "ui/exportcommands.h"

#include <QDir>
#include <QFileInfo>

namespace corvana {

SaveOffer OfferBesideDocument(const ExportServices& services, const QString& title,
                              const QString& suffix)
{
    if (services.documentName.isEmpty())
        return {title, {}};
    const QFileInfo document(services.documentName);
    QString name = document.completeBaseName();
    if (name.isEmpty())
        name = document.fileName(); // ".html": no name before the extension
    const QString folder = services.lastSavedDir && !services.lastSavedDir->isEmpty()
                               ? *services.lastSavedDir
                               : document.absolutePath();
    return {title, QDir(folder).filePath(name + suffix)};
}

void SaveThroughDialog(
    const ExportServices& services, qsizetype count, const QString& defaultExt,
    const QString& filter,
    const std::function<Outcome(const QString& path, const CommonDialog& dialog)>& write,
    const SaveOffer& offer)
{
    if (count < 1) {
        services.messages.MsgBox(QStringLiteral("Nothing to Save."));
        return;
    }
    CommonDialog& dialog = services.dialog;
    dialog.DefaultExt = defaultExt;
    dialog.Flags = 1030;
    dialog.FileName = offer.fileName;
    dialog.Filter = filter;
    dialog.FilterIndex = 1;
    dialog.DialogTitle = offer.title;
    const bool chosen = dialog.ShowSave();
    dialog.DialogTitle.clear(); // the Open dialog that shares it keeps its own title
    if (!chosen)
        return;
    if (services.afterDialog)
        services.afterDialog();
    const QString path = dialog.FileName;
    const Outcome saved = write(path, dialog);
    if (saved.ok && services.lastSavedDir)
        *services.lastSavedDir = QFileInfo(path).absolutePath();
    if (!saved.ok) {
        services.messages.MsgBox(QStringLiteral("Unable to save the links to \"%1\".\n%2")
                                     .arg(QDir::toNativeSeparators(path), saved.error));
    }
}

void SaveAsBookmarkFileCommand(const ExportServices& services, const ExportEntries& entries)
{
    SaveThroughDialog(
        services, entries.titles.size(), QStringLiteral(".html"), kBookmarkFilter,
        [&](const QString& path, const CommonDialog&) {
            return SaveBookmarkFile(path, entries, services.progress);
        },
        OfferBesideDocument(services, QStringLiteral("Save as Bookmark File"),
                            QStringLiteral("-pruned.html")));
}

void ExportCommand(const ExportServices& services, const ExportEntries& entries)
{
    SaveThroughDialog(
        services, entries.titles.size(), QStringLiteral(".txt"), kExportFilter,
        [&](const QString& path, const CommonDialog& dialog) {
            const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ||
                             (!path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) &&
                              dialog.FilterIndex == 2);
            return csv ? SaveCsv(path, entries, services.progress)
                       : SaveUrlList(path, entries, services.progress);
        },
        OfferBesideDocument(services, QStringLiteral("Export Links"), QStringLiteral(".txt")));
}

} // namespace corvana
