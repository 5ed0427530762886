/*
 * Shows one column of a shared table model and translates between rows as shown, table rows that
 * count hidden entries too, and the source numbers a restore reports. Qt's selection model holds
 * the selection; beside it, m_pendingRow marks a shown row that has the keyboard position but is
 * not selected yet. Fills and removals set it, the next key press uses it up, and the selecting
 * methods clear it.
 */
#include "widgets/listbox.h"

#include "platform/contrast.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <utility>

namespace corvana {

QString PlainTextMarkup(const QString& text)
{
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

ListBox::ListBox(int index, LinkTableModel& table, QWidget* parent)
    : QListView(parent), m_index(index), m_table(table)
{
    // Before the view's own connections: a selection is dropped before the rows move, so
    // a selection of 100,000 rows is not carried through each change row by row.
    connect(&m_table, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
        // There is no selection model until setModel has run, and this connection is made before
        // that.
        if (selectionModel())
            selectionModel()->clearSelection();
    });
    setModel(&m_table);
    connect(&m_table, &QAbstractItemModel::modelReset, this, [this] { m_pendingRow = 0; });
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);                    // keeps 100,000 entries quick to lay out
    setContextMenuPolicy(Qt::PreventContextMenu); // the window pops its own on a right press
}

void ListBox::FollowRemovals()
{
    // Passing false leaves the row pending, so a removal by itself selects nothing.
    connect(&m_table, &LinkTableModel::entriesRemoved, this,
            [this](qsizetype place) { GoOnAt(place, false); });
    connect(&m_table, &LinkTableModel::entriesRestored, this, &ListBox::selectRestored);
}

void ListBox::SetItems(TextList items)
{
    m_table.setColumn(m_index, std::move(items));
}

qsizetype ListBox::ListIndex() const
{
    const QModelIndex current = currentIndex();
    qsizetype shown = -1;
    // The current row can be unselected, as after GoOnAt with select false, so being current is
    // not enough.
    if (current.isValid() && selectionModel()->isSelected(current)) {
        shown = current.row();
    } else {
        // Ranges come in no fixed order, so the smallest top is sought: 7 to 9 and 2 to 3 give 2.
        for (const QItemSelectionRange& range : selectionModel()->selection())
            shown = shown < 0 ? range.top() : std::min<qsizetype>(shown, range.top());
    }
    return m_table.rowOfShown(shown);
}

void ListBox::SetListIndex(qsizetype index)
{
    m_pendingRow = -1;
    const qsizetype shown = m_table.shownRowOfRow(index);
    // An entry without a shown row cannot be selected; clear drops the current entry as well,
    // where clearSelection would keep it.
    if (shown < 0) {
        selectionModel()->clear();
        return;
    }
    SelectShownRow(shown);
}

std::vector<qsizetype> ListBox::SelectedRows() const
{
    std::vector<qsizetype> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(m_table.rowOfShown(r));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ListBox::SelectShownRow(qsizetype shownRow)
{
    m_pendingRow = -1;
    const QModelIndex item = m_table.index(static_cast<int>(shownRow));
    selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    scrollTo(item);
}

void ListBox::GoOnAt(qsizetype shownRow, bool select)
{
    const int count = m_table.rowCount();
    // A negative place changes nothing, not even a row already pending.
    if (shownRow < 0)
        return;
    if (count == 0) {
        m_pendingRow = -1;
        return;
    }
    // Removing the tail leaves the place past the end: place 9 with 5 rows left gives row 4.
    const qsizetype row = std::min<qsizetype>(shownRow, count - 1);
    if (select) {
        SelectShownRow(row);
        return;
    }
    // NoUpdate moves the current index without selecting it; keyPressEvent selects the pending row
    // later.
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(m_table.index(static_cast<int>(row)),
                                      QItemSelectionModel::NoUpdate);
    m_pendingRow = row;
}

// Gathers neighbouring rows into runs, so a large restore makes few selection ranges instead of
// one for each row. Shown rows 3, 4, 5 and 8 give the ranges 3 to 5 and 8 to 8, and row 3 becomes
// current.
void ListBox::selectRestored(const std::vector<qsizetype>& sources)
{
    QItemSelection selection;
    qsizetype first = -1;
    qsizetype runStart = -1;
    qsizetype runEnd = -1;
    auto flush = [&] {
        if (runStart >= 0)
            selection.select(m_table.index(static_cast<int>(runStart)),
                             m_table.index(static_cast<int>(runEnd)));
    };
    for (const qsizetype source : sources) {
        const qsizetype row = m_table.shownRowOfSource(source);
        if (row < 0)
            continue;
        if (first < 0)
            first = row;
        // runEnd starts at -1, so row 0 would pass for a continuation; the runStart test makes it
        // open a run instead.
        if (row == runEnd + 1 && runStart >= 0) {
            runEnd = row;
            continue;
        }
        flush();
        runStart = runEnd = row;
    }
    // The loop closes a run only when another begins, so the last one is added here.
    flush();
    // If none of the restored entries is shown, the selection and the pending row stay as they
    // were.
    if (first < 0)
        return;
    m_pendingRow = -1;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const QModelIndex current = m_table.index(static_cast<int>(first));
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    scrollTo(current);
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    // After a fill or a removal the next Down selects the entry at the keyboard position
    // itself, as a list box with no selection does.
    const qsizetype pending = std::exchange(m_pendingRow, -1);
    // The number pad's Down carries the keypad flag, which is masked out so that it counts as
    // plain. Other keys use up the pending row too, since it was exchanged for -1 above.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (pending >= 0 && pending < m_table.rowCount() && plain &&
        (event->key() == Qt::Key_Down || event->key() == Qt::Key_Space)) {
        SelectShownRow(pending);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ListBox::mousePressEvent(QMouseEvent* event)
{
    // Only the left button selects; a right press opens the context menu and must leave
    // the selection alone.
    if (event->button() == Qt::LeftButton) {
        m_pendingRow = -1;
        QListView::mousePressEvent(event);
    }
    // Sent after the base class has handled a left press, so receivers read the new selection.
    emit MouseDown(m_index, event->button());
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QListView::mouseDoubleClickEvent(event);
    emit DblClick(m_index);
}

bool ListBox::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    // Off the entries, or on one without a tip, a tooltip still showing from another entry is
    // taken down.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Given the entry's rectangle, Qt hides the tip once the mouse leaves it.
    QToolTip::showText(help->globalPos(), PlainTextMarkup(tip), viewport(), visualRect(index));
    return true;
}

void ListBox::SetEmptyHint(const QString& hint)
{
    m_emptyHint = hint;
    // The model does not change here, so the repaint has to be requested.
    viewport()->update();
}

void ListBox::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (m_emptyHint.isEmpty() || m_table.count() > 0)
        return;
    // Drawn after the base class has painted, so the hint lies on top of the empty list.
    QPainter painter(viewport());
    painter.setPen(SubduedText(palette()));
    const int margin = fontMetrics().averageCharWidth();
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_emptyHint);
}

} // namespace corvana
