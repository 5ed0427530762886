#include "linktable/linktablemodel.h"

#include "linktable/duplicates.h"
#include "platform/contrast.h"
#include "platform/numbers.h"

#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <numeric>

namespace corvana {

namespace {

// A row shows the start of a very long item: laying out megabytes of text for one row
// would stall the window. The find searches the same start.
constexpr qsizetype kShownBytes = 2048;

std::vector<qsizetype> Iota(qsizetype n)
{
    std::vector<qsizetype> all(static_cast<std::size_t>(n));
    std::iota(all.begin(), all.end(), qsizetype{0});
    return all;
}

qsizetype Find(const std::vector<qsizetype>& sorted, qsizetype value)
{
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), value);
    return it != sorted.end() && *it == value ? static_cast<qsizetype>(it - sorted.begin()) : -1;
}

} // namespace

class LinkTableModel::RemoveCommand final : public QUndoCommand
{
public:
    RemoveCommand(LinkTableModel& model, std::vector<qsizetype> sources, const QString& label)
        : QUndoCommand(label), m_model(model), m_sources(std::move(sources))
    {
    }
    void redo() override { m_model.takeOut(m_sources); }
    void undo() override { m_model.putBack(m_sources); }

private:
    LinkTableModel& m_model;
    std::vector<qsizetype> m_sources;
};

class LinkTableModel::DropFoldersCommand final : public QUndoCommand
{
public:
    DropFoldersCommand(LinkTableModel& model, std::vector<int> folders, const QString& label)
        : QUndoCommand(label), m_model(model), m_folders(std::move(folders))
    {
    }
    void redo() override { mark(true); }
    void undo() override { mark(false); }

private:
    void mark(bool dropped)
    {
        for (const int f : m_folders) {
            if (static_cast<std::size_t>(f) >= m_model.m_dropped.size())
                m_model.m_dropped.resize(static_cast<std::size_t>(f) + 1, false);
            m_model.m_dropped[static_cast<std::size_t>(f)] = dropped;
        }
        emit m_model.droppedFoldersChanged();
    }
    LinkTableModel& m_model;
    std::vector<int> m_folders;
};

LinkTableModel::LinkTableModel(QObject* parent) : QAbstractListModel(parent) {}

LinkTableModel::~LinkTableModel()
{
    m_undo.clear(); // its commands refer to this model
}

int LinkTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown().size());
}

bool LinkTableModel::isUntitled(qsizetype source) const
{
    return m_titles.bytesAt(source).empty();
}

QString LinkTableModel::shownTitle(qsizetype source) const
{
    if (isUntitled(source))
        return shownAddress(source);
    // Decoded only when asked, for the rows on screen, so a long list opens no slower.
    const QString title = m_titles.shortened(source, kShownBytes);
    return m_decoder ? m_decoder(title) : title;
}

QString LinkTableModel::shownAddress(qsizetype source) const
{
    const QString url = m_urls.shortened(source, kShownBytes);
    return addressDecoder() ? addressDecoder()(url) : url;
}

QString LinkTableModel::address(qsizetype source) const
{
    const QString url = m_urls.at(source);
    return addressDecoder() ? addressDecoder()(url) : url;
}

QVariant LinkTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const qsizetype source = shown()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: {
        const QString title = shownTitle(source);
        if (m_notes) {
            if (const QString mark = m_notes(source).mark; !mark.isEmpty())
                return mark + u' ' + title;
        }
        return title;
    }
    case Qt::ToolTipRole: {
        QString tip = shownAddress(source);
        if (m_notes) {
            if (const QString more = m_notes(source).toolTip; !more.isEmpty())
                tip += u'\n' + more;
        }
        if (const QString copies = copiesNote(source); !copies.isEmpty())
            tip += u'\n' + copies;
        return tip;
    }
    case Qt::ForegroundRole:
        if (isUntitled(source)) {
            const QPalette palette = QGuiApplication::palette();
            if (palette.cacheKey() != m_subduedPalette) {
                m_subdued = QBrush(SubduedText(palette));
                m_subduedPalette = palette.cacheKey();
            }
            return m_subdued;
        }
        return {};
    case Qt::FontRole:
        if (m_notes && m_notes(source).italic) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    case SourceIndexRole:
        return source;
    case UntitledRole:
        return isUntitled(source);
    default:
        return {};
    }
}

void LinkTableModel::setTable(TextList urls, TextList titles)
{
    m_undo.clear();
    beginResetModel();
    m_urls = std::move(urls);
    m_titles = std::move(titles);
    m_present = Iota(m_urls.size());
    m_find.reset();
    forgetCopies();
    m_dropped.clear();
    m_matches.clear();
    m_shown.clear();
    endResetModel();
    refilter(std::nullopt);
    emit countsChanged();
}

void LinkTableModel::setColumn(int column, TextList items)
{
    const qsizetype n = items.size();
    TextList other = column == Urls ? m_titles : m_urls;
    if (other.size() > n) {
        other = other.subset(Iota(n));
    } else {
        while (other.size() < n)
            other.appendSpan(0, 0);
    }
    if (column == Urls)
        setTable(std::move(items), std::move(other));
    else
        setTable(std::move(other), std::move(items));
}

void LinkTableModel::setDecoder(Decoder decoder)
{
    m_decoder = std::move(decoder);
    m_find.reset();
    forgetCopies();
}

void LinkTableModel::setAddressDecoder(Decoder decoder)
{
    m_addressDecoder = std::move(decoder);
    m_find.reset();
}

qsizetype LinkTableModel::rowOfSource(qsizetype source) const
{
    return Find(m_present, source);
}

QString LinkTableModel::text(int column, qsizetype row) const
{
    if (row < 0 || row >= count())
        return {};
    return scanned(column).at(sourceIndex(row));
}

TextList LinkTableModel::items(int column) const
{
    return scanned(column).subset(m_present);
}

qsizetype LinkTableModel::rowOfShown(qsizetype shownRow) const
{
    if (shownRow < 0 || shownRow >= shownCount())
        return -1;
    return m_filtered ? rowOfSource(m_shown[static_cast<std::size_t>(shownRow)]) : shownRow;
}

qsizetype LinkTableModel::shownRowOfRow(qsizetype row) const
{
    if (row < 0 || row >= count())
        return -1;
    return m_filtered ? shownRowOfSource(sourceIndex(row)) : row;
}

qsizetype LinkTableModel::shownRowOfSource(qsizetype source) const
{
    return Find(shown(), source);
}

QString LinkTableModel::removalLabel(qsizetype count)
{
    return count == 1 ? QStringLiteral("Remove Link")
                      : QStringLiteral("Remove %1 Links").arg(GroupedNumber(count));
}

bool LinkTableModel::removeTableRows(const std::vector<qsizetype>& rows, const QString& label)
{
    std::vector<qsizetype> sources;
    sources.reserve(rows.size());
    for (const qsizetype row : rows) {
        if (row >= 0 && row < count())
            sources.push_back(sourceIndex(row));
    }
    return removeSources(std::move(sources), label);
}

bool LinkTableModel::removeSources(std::vector<qsizetype> sources, const QString& label)
{
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    std::erase_if(sources, [this](qsizetype s) { return rowOfSource(s) < 0; });
    if (sources.empty())
        return false;
    const QString text =
        label.isEmpty() ? removalLabel(static_cast<qsizetype>(sources.size())) : label;
    m_undo.push(new RemoveCommand(*this, std::move(sources), text)); // runs the removal
    return true;
}

bool LinkTableModel::dropFolders(const std::vector<int>& folders, const QString& label)
{
    std::vector<int> newly;
    for (const int f : folders) {
        if (f >= 0 && !(static_cast<std::size_t>(f) < m_dropped.size() &&
                        m_dropped[static_cast<std::size_t>(f)]))
            newly.push_back(f);
    }
    if (newly.empty())
        return false;
    m_undo.push(new DropFoldersCommand(*this, std::move(newly), label));
    return true;
}

std::vector<qsizetype> LinkTableModel::duplicateSources() const
{
    return DuplicateEntries(m_urls, m_present, addressDecoder());
}

const CopyGroups& LinkTableModel::copies(Likeness likeness) const
{
    auto& copies = m_copies[likeness == Likeness::Same ? 0 : 1];
    if (!copies)
        copies = std::make_unique<CopyGroups>(m_urls, m_present, likeness, m_decoder);
    return *copies;
}

void LinkTableModel::forgetCopies()
{
    for (auto& copies : m_copies)
        copies.reset();
}

bool LinkTableModel::findsCopies() const
{
    return std::any_of(m_query.terms.begin(), m_query.terms.end(), [](const FindTerm& t) {
        return t.field == FindTerm::Field::Is && (t.text == u"duplicate" || t.text == u"similar");
    });
}

QString LinkTableModel::copiesNote(qsizetype source) const
{
    // Worked out only for a tooltip, so painting rows never waits for the grouping.
    const CopyGroups& same = copies(Likeness::Same);
    const qsizetype g = same.groupOf(source);
    if (g < 0)
        return {};
    const std::vector<qsizetype> group = same.group(g);
    const auto place = std::find(group.begin(), group.end(), source) - group.begin();
    QString note = QStringLiteral("%1 of %2 copies")
                       .arg(GroupedNumber(place + 1), GroupedNumber(group.size()));
    if (!m_folderNamer)
        return note;
    QStringList folders;
    for (const qsizetype other : group) {
        if (other == source)
            continue;
        QString folder = m_folderNamer(other);
        if (folder.isEmpty())
            folder = QStringLiteral("no folder");
        if (!folders.contains(folder))
            folders.append(folder);
    }
    if (folders.size() == 1 && folders.front() == u"no folder" && m_folderNamer(source).isEmpty())
        return note; // a document without folders: nothing to tell apart
    return note + QStringLiteral("; the others are in ") + folders.join(QStringLiteral(", "));
}

void LinkTableModel::takeOut(const std::vector<qsizetype>& sources)
{
    qsizetype place = -1;
    for (const qsizetype s : sources) {
        if ((place = shownRowOfSource(s)) >= 0)
            break;
    }
    std::vector<qsizetype> present;
    present.reserve(m_present.size());
    std::set_difference(m_present.begin(), m_present.end(), sources.begin(), sources.end(),
                        std::back_inserter(present));
    forgetCopies();
    change(std::move(present), m_filtered, m_matches);
    emit entriesRemoved(place);
}

void LinkTableModel::putBack(const std::vector<qsizetype>& sources)
{
    std::vector<qsizetype> present;
    present.reserve(m_present.size() + sources.size());
    std::merge(m_present.begin(), m_present.end(), sources.begin(), sources.end(),
               std::back_inserter(present));
    forgetCopies();
    change(std::move(present), m_filtered, m_matches);
    if (findsCopies()) // the copies put back are copies again
        refilter(std::nullopt);
    emit entriesRestored(sources);
}

void LinkTableModel::change(std::vector<qsizetype> present, bool filtered,
                            std::vector<qsizetype> matches)
{
    std::vector<qsizetype> newShown;
    if (filtered) {
        std::set_intersection(present.begin(), present.end(), matches.begin(), matches.end(),
                              std::back_inserter(newShown));
    }
    const std::vector<qsizetype>& next = filtered ? newShown : present;
    emit layoutAboutToBeChanged();
    // The views' current rows and selections follow their entries, or go with them.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& old : from) {
        const qsizetype row =
            old.row() < rowCount() ? Find(next, shown()[static_cast<std::size_t>(old.row())]) : -1;
        to.append(row >= 0 ? index(static_cast<int>(row)) : QModelIndex());
    }
    m_present = std::move(present);
    m_filtered = filtered;
    m_matches = std::move(matches);
    m_shown = std::move(newShown);
    changePersistentIndexList(from, to);
    emit layoutChanged();
    emit countsChanged();
}

const FindCache& LinkTableModel::findIndex() const
{
    if (!m_find) {
        m_find = std::make_unique<FindCache>(
            m_urls.size(), [this](qsizetype i) { return shownTitle(i); },
            [this](qsizetype i) { return shownAddress(i); });
    }
    return *m_find;
}

std::vector<qsizetype> LinkTableModel::queryMatches(const std::vector<qsizetype>* among) const
{
    if (m_query.isEmpty())
        return among ? *among : Iota(m_urls.size());
    std::vector<qsizetype> matches = findIndex().matches(m_query, among);
    for (const FindTerm& term : m_query.terms) {
        if (term.field == FindTerm::Field::Folder) {
            const Predicate inFolder = m_folderTest ? m_folderTest(term.text) : Predicate();
            std::erase_if(matches, [&](qsizetype s) { return !inFolder || !inFolder(s); });
        } else if (term.field == FindTerm::Field::Is && term.text == u"duplicate") {
            const CopyGroups& same = copies(Likeness::Same);
            std::erase_if(matches, [&](qsizetype s) { return same.groupOf(s) < 0; });
        } else if (term.field == FindTerm::Field::Is && term.text == u"similar") {
            const CopyGroups& similar = copies(Likeness::Similar);
            std::erase_if(matches, [&](qsizetype s) {
                const qsizetype g = similar.groupOf(s);
                return g < 0 || !similar.mixed(g);
            });
        } else if (term.field == FindTerm::Field::Is) {
            std::erase_if(matches, [&](qsizetype s) {
                return !m_verdictTest || !m_verdictTest(s, term.text);
            });
        }
    }
    return matches;
}

std::vector<qsizetype> LinkTableModel::findMatches() const
{
    std::vector<qsizetype> present;
    const std::vector<qsizetype> matches = queryMatches(nullptr);
    std::set_intersection(m_present.begin(), m_present.end(), matches.begin(), matches.end(),
                          std::back_inserter(present));
    return present;
}

void LinkTableModel::refilter(std::optional<std::vector<qsizetype>> narrowed)
{
    const bool filtered = !m_query.isEmpty() || m_predicate || m_scope;
    std::vector<qsizetype> matches;
    if (filtered) {
        matches = queryMatches(narrowed ? &*narrowed : nullptr);
        if (m_predicate)
            std::erase_if(matches, [this](qsizetype s) { return !m_predicate(s); });
        if (m_scope)
            std::erase_if(matches, [this](qsizetype s) { return !m_scope(s); });
    }
    if (!filtered && !m_filtered)
        return;
    change(m_present, filtered, std::move(matches));
}

void LinkTableModel::setFindText(const QString& text)
{
    if (text == m_findText)
        return;
    FindQuery query = FindQuery::Parse(text);
    // Typing on only narrows: search just the entries that matched before.
    const bool narrows = m_filtered && !m_predicate && !m_scope && query.narrows(m_query);
    m_findText = text;
    m_query = std::move(query);
    refilter(narrows ? std::optional(m_matches) : std::nullopt);
}

void LinkTableModel::verdictsChanged()
{
    const auto& terms = m_query.terms;
    if (std::any_of(terms.begin(), terms.end(),
                    [](const FindTerm& t) { return t.field == FindTerm::Field::Is; }))
        refilter(std::nullopt);
}

void LinkTableModel::setPredicate(Predicate predicate)
{
    m_predicate = std::move(predicate);
    refilter(std::nullopt);
}

void LinkTableModel::setScope(Predicate scope)
{
    m_scope = std::move(scope);
    refilter(std::nullopt);
}

void LinkTableModel::setNoteProvider(NoteProvider provider)
{
    m_notes = std::move(provider);
    notesChanged();
}

void LinkTableModel::notesChanged()
{
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

} // namespace corvana
