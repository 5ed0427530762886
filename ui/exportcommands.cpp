#include "ui/exportcommands.h"

#include "output/linklist.h"

#include <QDir>

namespace corvana {

std::optional<QString> SaveThroughDialog(
    const ExportServices& services, qsizetype count, const QString& defaultExt,
    const QString& filter,
    const std::function<Outcome(const QString& path, const CommonDialog& dialog)>& write)
{
    if (count < 1) {
        services.messages.MsgBox(QStringLiteral("Nothing to Save."));
        return std::nullopt;
    }
    CommonDialog& dialog = services.dialog;
    dialog.DefaultExt = defaultExt;
    dialog.Flags = 1030;
    dialog.FileName = QString();
    dialog.Filter = filter;
    dialog.FilterIndex = 1;
    if (!dialog.ShowSave())
        return std::nullopt;
    if (services.afterDialog)
        services.afterDialog();
    const QString path = dialog.FileName;
    const Outcome saved = write(path, dialog);
    if (!saved.ok) {
        services.messages.MsgBox(QStringLiteral("Unable to save the links to \"%1\".\n%2")
                                     .arg(QDir::toNativeSeparators(path), saved.error));
        return std::nullopt;
    }
    return path;
}

std::optional<QString> SaveAsBookmarkFileCommand(const ExportServices& services,
                                                 const ExportEntries& entries)
{
    return SaveThroughDialog(services, entries.titles.size(), QStringLiteral(".html"),
                             kBookmarkFilter, [&](const QString& path, const CommonDialog&) {
                                 return SaveBookmarkFile(path, entries, services.progress);
                             });
}

std::optional<QString> ExportCommand(const ExportServices& services, const ExportEntries& entries)
{
    return SaveThroughDialog(services, entries.titles.size(), QStringLiteral(".txt"), kExportFilter,
                             [&](const QString& path, const CommonDialog& dialog) {
                                 const bool csv =
                                     path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ||
                                     (!path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) &&
                                      dialog.FilterIndex == 2);
                                 return csv ? SaveCsv(path, entries, services.progress)
                                            : SaveUrlList(path, entries, services.progress);
                             });
}

namespace {

std::optional<QString> MarkSaved(std::optional<QString> path, DocumentSession& session)
{
    if (path)
        session.markSaved();
    return path;
}

ExportEntries Entries(const DocumentSession& session, const TextList& urls, const TextList& titles)
{
    return TableEntries(urls, titles, session.structure());
}

} // namespace

std::optional<QString> SaveLinksCommand(const ExportServices& services, DocumentSession& session)
{
    const LinkTableModel& table = session.table();
    return MarkSaved(SaveThroughDialog(services, table.count(), QStringLiteral(".txt"), kSaveFilter,
                                       [&](const QString& path, const CommonDialog&) {
                                           return SaveLinkList(path,
                                                               table.items(LinkTableModel::Urls),
                                                               table.items(LinkTableModel::Titles),
                                                               services.progress);
                                       }),
                     session);
}

std::optional<QString> SaveBookmarksCommand(const ExportServices& services,
                                            DocumentSession& session)
{
    const LinkTableModel& table = session.table();
    const TextList urls = table.items(LinkTableModel::Urls);
    const TextList titles = table.items(LinkTableModel::Titles);
    return MarkSaved(SaveAsBookmarkFileCommand(services, Entries(session, urls, titles)), session);
}

std::optional<QString> ExportLinksCommand(const ExportServices& services, DocumentSession& session)
{
    const LinkTableModel& table = session.table();
    const TextList urls = table.items(LinkTableModel::Urls);
    const TextList titles = table.items(LinkTableModel::Titles);
    return MarkSaved(ExportCommand(services, Entries(session, urls, titles)), session);
}

} // namespace corvana
