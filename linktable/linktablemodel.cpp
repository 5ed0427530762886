/*
 * Presents a table of links as a one-column list from which entries can be removed and put back
 * without touching the stored texts. An entry keeps its source index, its place in m_urls and
 * m_titles, until the next setTable. Its row is its place in m_present, the sources not removed,
 * and its shown row its place among those that also pass the filter. Removals are undo commands
 * that call takeOut and putBack, which build a new present list and hand it to change() to swap in
 * and announce. The source lists stay ascending, since the lookups and set operations depend on
 * it.
 */
#include "linktable/linktablemodel.h"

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

// The place of value, or -1, by binary search: in {2, 5, 9}, 5 gives 1 and 6 gives -1. An unsorted
// list would give wrong answers.
qsizetype Find(const std::vector<qsizetype>& sorted, qsizetype value)
{
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), value);
    return it != sorted.end() && *it == value ? static_cast<qsizetype>(it - sorted.begin()) : -1;
}

} // namespace

// The indexes 0 to n - 1, which stand for a table with nothing removed, or for the first n items
// when a list is cut.
std::vector<qsizetype> LinkTableModel::allSources(qsizetype n)
{
    std::vector<qsizetype> all(static_cast<std::size_t>(n));
    std::iota(all.begin(), all.end(), qsizetype{0});
    return all;
}

// Keeps source indexes rather than rows, because rows shift with every removal. The list must be
// ascending, free of repeats and made of entries present at the time, which removeSources sees to;
// otherwise undo would put back entries this command hadn't taken out.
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

LinkTableModel::LinkTableModel(QObject* parent) : QAbstractListModel(parent) {}

LinkTableModel::~LinkTableModel()
{
    m_undo.clear(); // its commands refer to this model
}

int LinkTableModel::rowCount(const QModelIndex& parent) const
{
    // Entries of a list have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(shown().size());
}

QModelIndex LinkTableModel::index(int row, int column, const QModelIndex& parent) const
{
    // The list model's, without its two virtual calls: a view lays out every row through it.
    if (row < 0 || column != 0 || parent.isValid() || row >= static_cast<int>(shown().size()))
        return {};
    return createIndex(row, column);
}

bool LinkTableModel::isUntitled(qsizetype source) const
{
    // Looks at the stored bytes alone, so nothing is decoded. A title made of blanks still counts
    // as a title.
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

QVariant LinkTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The view's row counts shown entries, while the texts, notes and updates are looked up by
    // source index.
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
        // One line for each thing known: the present address, the one it moved from, the note, the
        // copies. Parts with nothing to say add no empty line.
        QString tip = shownAddress(source);
        if (isUpdated(source))
            tip += QStringLiteral("\nMoved from ") + originalAddress(source).left(kShownBytes);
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
            // data() runs for each row painted, so the brush is kept and worked out again only
            // when the palette's key differs, as after a change of colour scheme.
            if (palette.cacheKey() != m_subduedPalette) {
                m_subdued = QBrush(SubduedText(palette));
                m_subduedPalette = palette.cacheKey();
            }
            return m_subdued;
        }
        return {};
    case Qt::FontRole: {
        const bool italic = m_notes && m_notes(source).italic;
        // An entry given a new address stands out in the list.
        const bool updated = isUpdated(source);
        // An empty answer leaves the view's own font in use.
        if (!italic && !updated)
            return {};
        QFont font;
        font.setItalic(italic);
        font.setBold(updated);
        return font;
    }
    case SourceIndexRole:
        return source;
    case UntitledRole:
        return isUntitled(source);
    default:
        return {};
    }
}

// Both lists need the same number of items, because one source index reads both; setColumn evens
// them out first.
void LinkTableModel::setTable(TextList urls, TextList titles)
{
    // The commands hold source indexes of the old table, which would name other entries in the new
    // one.
    m_undo.clear();
    beginResetModel();
    m_urls = std::move(urls);
    m_titles = std::move(titles);
    m_present = allSources(m_urls.size());
    m_find.reset();
    forgetCopies();
    m_dropped.clear();
    m_updated.clear();
    m_written.reset();
    m_matches.clear();
    m_shown.clear();
    endResetModel();
    // m_filtered is not reset above, while the matches were emptied, so a filter still on has to
    // be applied to the new texts.
    refilter(std::nullopt);
    emit countsChanged();
}

// Replaces one column and fits the other to its length: with three new URLs, five titles are cut
// to the first three, and two titles get an empty third. It pairs the full source lists, and
// setTable then makes all entries present and clears the undo history.
void LinkTableModel::setColumn(int column, TextList items)
{
    const qsizetype n = items.size();
    TextList other = column == Urls ? m_titles : m_urls;
    if (other.size() > n) {
        other = other.subset(allSources(n));
    } else {
        while (other.size() < n)
            other.appendSpan(0, 0);
    }
    if (column == Urls)
        setTable(std::move(items), std::move(other));
    else
        setTable(std::move(other), std::move(items));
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
    // Removed entries are left out, but those a filter hides are included.
    return scanned(column).subset(m_present);
}

qsizetype LinkTableModel::rowOfShown(qsizetype shownRow) const
{
    if (shownRow < 0 || shownRow >= shownCount())
        return -1;
    // Without a filter the two numberings are the same and no search is needed. With sources {0,
    // 2, 5, 7} present and {2, 7} shown, shown row 1 is source 7, which is row 3.
    return m_filtered ? rowOfSource(m_shown[static_cast<std::size_t>(shownRow)]) : shownRow;
}

qsizetype LinkTableModel::shownRowOfRow(qsizetype row) const
{
    if (row < 0 || row >= count())
        return -1;
    // The way back can fail: in the same example row 2, source 5, is hidden by the filter and
    // gives -1.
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
    // Rows are turned into sources before anything is removed, while they still mean what the
    // caller meant. Those out of range are skipped.
    for (const qsizetype row : rows) {
        if (row >= 0 && row < count())
            sources.push_back(sourceIndex(row));
    }
    return removeSources(std::move(sources), label);
}

bool LinkTableModel::removeSources(std::vector<qsizetype> sources, const QString& label)
{
    // Brings the list into the form RemoveCommand needs. Given {5, 2, 5} with 2 already removed,
    // {5} is left and the label reads "Remove Link". If nothing is left, no command is pushed, so
    // the undo history gets no empty step.
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    std::erase_if(sources, [this](qsizetype s) { return rowOfSource(s) < 0; });
    if (sources.empty())
        return false;
    // Made before the push, which moves the list away and with it the count.
    const QString text =
        label.isEmpty() ? removalLabel(static_cast<qsizetype>(sources.size())) : label;
    m_undo.push(new RemoveCommand(*this, std::move(sources), text)); // runs the removal
    return true;
}

void LinkTableModel::takeOut(const std::vector<qsizetype>& sources)
{
    // The shown row of the first removed entry that is on view, or -1 if the filter hides them
    // all. It must be found before change() renumbers the rows: removing {5, 7} from the shown {2,
    // 5, 7, 9} gives 1, where 9 then stands.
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
    // m_matches goes along unchanged and may still name removed sources. change() intersects it
    // with the present ones, so undoing brings a matching entry back into view.
    change(std::move(present), m_filtered, m_matches);
    emit entriesRemoved(place);
}

void LinkTableModel::putBack(const std::vector<qsizetype>& sources)
{
    std::vector<qsizetype> present;
    present.reserve(m_present.size() + sources.size());
    // merge keeps repeats, so this relies on the sources being absent from m_present, as they are
    // after takeOut.
    std::merge(m_present.begin(), m_present.end(), sources.begin(), sources.end(),
               std::back_inserter(present));
    forgetCopies();
    change(std::move(present), m_filtered, m_matches);
    if (findsCopies()) // the copies put back are copies again
        refilter(std::nullopt);
    emit entriesRestored(sources);
}

// Both lists must be ascending. With a filter, present {0, 2, 5} and matches {2, 3, 5} show {2,
// 5}; without one, m_shown is left empty.
void LinkTableModel::change(std::vector<qsizetype> present, bool filtered,
                            std::vector<qsizetype> matches)
{
    std::vector<qsizetype> newShown;
    if (filtered) {
        std::set_intersection(present.begin(), present.end(), matches.begin(), matches.end(),
                              std::back_inserter(newShown));
    }
    // Refers to one of the two lists moved into members further down, so it must not be used after
    // that.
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

void LinkTableModel::setNoteProvider(NoteProvider provider)
{
    // An empty provider turns notes off: data() tests m_notes before each call.
    m_notes = std::move(provider);
    notesChanged();
}

void LinkTableModel::notesChanged()
{
    // Names no roles, which in Qt means all of them, as a note can alter the text, the tool tip
    // and the font. An empty list has no first or last index to name.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

} // namespace corvana
