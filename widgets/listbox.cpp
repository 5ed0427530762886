/*
 * Shows one column of a shared link table as a list whose rows all have the same height, so a
 * row's place is a multiplication and a point's row a division, with no layout kept per row.
 * Scroll bar values become pixel offsets, and painting, hit testing, selection and scrolling all
 * go through that same arithmetic. The measured row size is cached and dropped when the table's
 * rows change or a layout is asked for. Beside the view's own current entry and selection runs a
 * pending row: the place where the list goes on after a fill or a removal, used up by the next
 * key.
 */
#include "widgets/listbox.h"

#include "platform/contrast.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace corvana {

// Escaping makes a title such as "<b>x" show its own characters, and the pre style keeps its
// spaces and line breaks as they are.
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
        if (selectionModel())
            selectionModel()->clearSelection();
    });
    setModel(&m_table);
    // Zero arms the first row: Down or Space right after a fill selects row 0 instead of stepping
    // on from it.
    connect(&m_table, &QAbstractItemModel::modelReset, this, [this] { m_pendingRow = 0; });
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true); // what the row geometry below assumes
    // The last row, whose size every row takes, may be another one now.
    const auto remeasure = [this] { m_itemSize = QSize(); };
    connect(&m_table, &QAbstractItemModel::modelReset, this, remeasure);
    connect(&m_table, &QAbstractItemModel::layoutChanged, this, remeasure);
    connect(&m_table, &QAbstractItemModel::rowsInserted, this, remeasure);
    connect(&m_table, &QAbstractItemModel::rowsRemoved, this, remeasure);
    setContextMenuPolicy(Qt::PreventContextMenu); // the window pops its own on a right press
}

// A removal only moves the keyboard position and leaves nothing selected, while restored entries
// come back selected. A list that never calls this reacts to neither signal.
void ListBox::FollowRemovals()
{
    connect(&m_table, &LinkTableModel::entriesRemoved, this,
            [this](qsizetype place) { GoOnAt(place, false); });
    connect(&m_table, &LinkTableModel::entriesRestored, this, &ListBox::selectRestored);
}

void ListBox::SetItems(TextList items)
{
    // The list's own number is also the table column it fills, which is how several lists can
    // share one table.
    m_table.setColumn(m_index, std::move(items));
}

// Gives a row of the table, not a position on screen. The current entry counts only while it is
// selected; otherwise the topmost selected row does. With the current entry on unselected row 4
// and ranges starting at 7 and 2, shown becomes 2; with no selection, -1 is what gets translated.
qsizetype ListBox::ListIndex() const
{
    const QModelIndex current = currentIndex();
    qsizetype shown = -1;
    if (current.isValid() && selectionModel()->isSelected(current)) {
        shown = current.row();
    } else {
        for (const QItemSelectionRange& range : selectionModel()->selection())
            shown = shown < 0 ? range.top() : std::min<qsizetype>(shown, range.top());
    }
    return m_table.rowOfShown(shown);
}

void ListBox::SetListIndex(qsizetype index)
{
    m_pendingRow = -1;
    // A row that is not shown has a negative position. clear() then drops the current entry too,
    // not just the selection, so no old entry stays behind as the keyboard position.
    const qsizetype shown = m_table.shownRowOfRow(index);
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
    // Ranges come in the order they were selected, and the order on screen need not be the
    // table's, so the translated rows are sorted for the caller.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ListBox::SelectShownRow(qsizetype shownRow)
{
    // A real selection replaces the pending row; left armed, the next Down would jump back to it.
    m_pendingRow = -1;
    const QModelIndex item = m_table.index(static_cast<int>(shownRow));
    selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    scrollTo(item);
}

// Takes a position on screen. A negative one changes nothing, not even the pending row. One past
// the end falls back to the last row: place 9 with 9 rows left becomes 8.
void ListBox::GoOnAt(qsizetype shownRow, bool select)
{
    const int count = m_table.rowCount();
    if (shownRow < 0)
        return;
    if (count == 0) {
        m_pendingRow = -1;
        return;
    }
    const qsizetype row = std::min<qsizetype>(shownRow, count - 1);
    if (select) {
        SelectShownRow(row);
        return;
    }
    // The current entry moves without being selected, and the pending row remembers that the next
    // Down should select this entry and not the one below it.
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(m_table.index(static_cast<int>(row)),
                                      QItemSelectionModel::NoUpdate);
    m_pendingRow = row;
}

// Gathers the restored entries into runs of neighbouring rows, so that shown rows 3, 4, 5, 9
// become the two ranges 3 to 5 and 9. Sources in another order still give the right selection,
// just in more ranges. Entries not shown now are passed over, and if none is shown the old
// selection stays.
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
        // runEnd starts at -1, so row 0 would look like the continuation of a run that was never
        // begun; the test of runStart prevents that.
        if (row == runEnd + 1 && runStart >= 0) {
            runEnd = row;
            continue;
        }
        flush();
        runStart = runEnd = row;
    }
    // The loop closes a run only when the next one starts, so the last is still open here.
    flush();
    if (first < 0)
        return;
    m_pendingRow = -1;
    // All ranges go in with one call, since ClearAndSelect for each would keep just the last. The
    // single selection mode limits what the user's input selects, not what the selection model
    // accepts.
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
    // Arrows on the numeric keypad carry the keypad modifier and still count as plain keys.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // The row is checked against the present count because the table may have shrunk since it was
    // armed. Whatever the key, the pending row is already used up.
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
    // Emitted for every button, and for the left one after the view has selected, so a handler
    // finds the new selection in place.
    emit MouseDown(m_index, event->button());
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QListView::mouseDoubleClickEvent(event);
    // Carries the list's number, not a row, and is emitted wherever in the view the double click
    // lands, the empty space below the last row included.
    emit DblClick(m_index);
}

bool ListBox::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Kept here because paintEvent draws the mouse-over state from it; the event still goes on
        // to the view below.
        m_hover = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
        m_hover = QModelIndex();
        break;
    default:
        break;
    }
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    // Without a tip for this place, the one still showing for another row has to go.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // The row's rectangle ties the tip to the row: it disappears once the mouse leaves it.
    QToolTip::showText(help->globalPos(), PlainTextMarkup(tip), viewport(), visualRect(index));
    return true;
}

void ListBox::SetEmptyHint(const QString& hint)
{
    m_emptyHint = hint;
    viewport()->update();
}

namespace {

int ClampToInt(qint64 v)
{
    // Far enough out that no rectangle built from it overflows.
    constexpr qint64 kFar = qint64(1) << 30;
    // With rows 20 pixels high, row 200,000,000 lies at 4,000,000,000, beyond an int; it comes out
    // as 1,073,741,824.
    return static_cast<int>(std::clamp(v, -kFar, kFar));
}

} // namespace

int ListBox::rows() const
{
    return m_table.rowCount(rootIndex());
}

QModelIndex ListBox::row(int r) const
{
    return m_table.index(r, modelColumn(), rootIndex());
}

// Indexes of another model, parent or column have no place in this list; visualRect and scrollTo
// turn them away here.
bool ListBox::isRow(const QModelIndex& index) const
{
    return index.isValid() && index.model() == &m_table && index.parent() == rootIndex() &&
           index.column() == modelColumn();
}

QSize ListBox::itemSize() const
{
    if (m_itemSize.isValid())
        return m_itemSize;
    const int count = rows();
    // Not cached: the first row to arrive must still be measured.
    if (count == 0)
        return {0, 0};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex last = row(count - 1);
    m_itemSize = itemDelegateForIndex(last)->sizeHint(option, last);
    // A height of at least 1 keeps the divisions by it defined, and a width of at least 0 keeps
    // the size valid, as an invalid one means "not measured yet".
    m_itemSize.setHeight(std::max(1, m_itemSize.height()));
    m_itemSize.setWidth(std::max(0, m_itemSize.width()));
    return m_itemSize;
}

int ListBox::rowWidth() const
{
    // At least as wide as the view, so a click to the right of a short title still hits its row.
    return std::max(itemSize().width(), viewport()->width());
}

qint64 ListBox::rowAt(qint64 contentY) const
{
    const qint64 h = itemSize().height();
    if (h <= 0)
        return -1;
    // Rounds down on both sides of zero. With h = 20, 45 gives 2, -1 gives -20 / 20 = -1 and -21
    // gives -40 / 20 = -2; plain division would put -1 in row 0.
    return contentY >= 0 ? contentY / h : (contentY - h + 1) / h;
}

// The rows touched by a band of the view, both ends included. With rows of 20 and an offset of 40,
// the band 0 to 59 gives 2 to 4. No rows come back as 0 and -1, so a test of first <= last covers
// the empty list too.
std::pair<int, int> ListBox::rowsBetween(int top, int bottom) const
{
    const qint64 first = std::max<qint64>(0, rowAt(qint64(top) + verticalOffset()));
    const qint64 last = std::min<qint64>(rows() - 1, rowAt(qint64(bottom) + verticalOffset()));
    return first <= last ? std::pair{static_cast<int>(first), static_cast<int>(last)}
                         : std::pair{0, -1};
}

int ListBox::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int ListBox::verticalOffset() const
{
    const int value = verticalScrollBar()->value();
    if (verticalScrollMode() == ScrollPerPixel)
        return value;
    // In this mode the bar counts rows: value 7 with rows of 20 is 140 pixels.
    return ClampToInt(qint64(value) * itemSize().height());
}

QRect ListBox::visualRect(const QModelIndex& index) const
{
    if (!isRow(index))
        return {};
    const int height = itemSize().height();
    // Multiplied in 64 bits, then clamped. Row 10 of height 20 at offset 140 has its top at 60; a
    // row out of view still gets a rectangle, just outside the viewport.
    const qint64 top = qint64(index.row()) * height - verticalOffset();
    return {-horizontalOffset(), ClampToInt(top), rowWidth(), height};
}

QModelIndex ListBox::indexAt(const QPoint& point) const
{
    const qint64 r = rowAt(qint64(point.y()) + verticalOffset());
    if (r < 0 || r >= rows())
        return {};
    const int x = point.x() + horizontalOffset();
    if (x < 0 || x >= rowWidth())
        return {};
    return row(static_cast<int>(r));
}

void ListBox::doItemsLayout()
{
    m_itemSize = QSize();
    // The view's own, without QListView's pass over every row.
    QAbstractItemView::doItemsLayout();
}

void ListBox::updateScrollRanges()
{
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const int count = rows();
    if (geometry().isEmpty() || count <= 0) {
        horizontal->setRange(0, 0);
        vertical->setRange(0, 0);
        return;
    }
    const QSize item = itemSize();
    const QSize area = viewport()->size();
    const qint64 contentHeight = qint64(count) * item.height();

    horizontal->setSingleStep(std::max(1, item.width()));
    horizontal->setPageStep(area.width());
    // With both bars shown as needed, one bar's room can make the other appear and vanish by
    // turns: the horizontal one stays off unless the rows are wider than the whole frame.
    const bool bothAsNeeded = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                              horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    const QSize frame = contentsRect().size();
    // Measured against the frame, which stays the same whichever bars show. In a frame 200 wide
    // with a bar of 17, a row of 190 is wide when the list is tall (190 > 183) and not otherwise.
    const bool tall = contentHeight > frame.height();
    const bool wide = item.width() > frame.width() - (tall ? vertical->width() : 0);
    horizontal->setRange(0, bothAsNeeded && !wide ? 0 : std::max(0, item.width() - area.width()));

    if (verticalScrollMode() == ScrollPerPixel) {
        vertical->setSingleStep(item.height());
        vertical->setPageStep(area.height());
        vertical->setRange(0, ClampToInt(std::max<qint64>(0, contentHeight - area.height())));
        return;
    }
    // A step a row; a page the rows that fit whole, or one more than there are.
    const int page = contentHeight <= area.height() ? count + 1 : area.height() / item.height();
    vertical->setSingleStep(1);
    vertical->setPageStep(page);
    // With room for 5 of 30 rows the range ends at 25, which shows rows 25 to 29. If all 3 of 3
    // fit, the page is 4 and the range stays at 0.
    vertical->setRange(0, std::max(0, count - page));
}

void ListBox::updateGeometries()
{
    updateScrollRanges();
    // QListView's own version is skipped, as it would set the ranges again from its layout.
    QAbstractItemView::updateGeometries();
}

void ListBox::scrollContentsBy(int dx, int dy)
{
    // QListView's stops the scroll back to a clicked row that a click starts; what it would
    // move besides needs its own layout, so it moves nothing.
    QListView::scrollContentsBy(dx, dy);
    const qint64 pixels =
        verticalScrollMode() == ScrollPerPixel ? dy : qint64(dy) * itemSize().height();
    // Compared in 64 bits before the cast below: a jump through a long list can be more pixels
    // than an int holds.
    if (pixels > viewport()->height() || -pixels > viewport()->height() ||
        std::abs(dx) > viewport()->width()) {
        viewport()->update(); // nothing on screen stays on screen
        return;
    }
    viewport()->scroll(dx, static_cast<int>(pixels));
}

// QListView tells assistive technology which row changed by its own layout, which is never
// made: told here by the row itself.
void ListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(current.row());
        QAccessible::updateAccessibility(&focus);
    }
#endif
    QAbstractItemView::currentChanged(current, previous);
}

void ListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        // The first row of each, as QListView tells it.
        for (const auto& [ranges, kind] : {std::pair{&selected, QAccessible::SelectionAdd},
                                           std::pair{&deselected, QAccessible::SelectionRemove}}) {
            if (ranges->isEmpty() || !ranges->first().isValid())
                continue;
            QAccessibleEvent event(this, kind);
            event.setChild(ranges->first().top());
            QAccessible::updateAccessibility(&event);
        }
    }
#endif
    QAbstractItemView::selectionChanged(selected, deselected);
}

void ListBox::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!isRow(index))
        return;
    // verticalOffset and the bar's limits must fit the present rows, or setValue would be cut off
    // at an old maximum.
    updateScrollRanges(); // the rows may have changed since the last layout
    const QRect rect = visualRect(index);
    const QRect area = viewport()->rect();
    if (rect.isEmpty())
        return;
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    if (hint == EnsureVisible) {
        // A row wider than the view is never inside it: only its height counts.
        if (rect.top() < area.top())
            hint = PositionAtTop;
        else if (rect.bottom() > area.bottom())
            hint = PositionAtBottom;
        else
            return;
    }
    QScrollBar* bar = verticalScrollBar();
    // The rectangle is relative to the view, so distances are added to the present value. For a
    // view of 100 and a row from 120 to 139, the bottom case adds 139 - 100 + 1 = 40, which puts
    // the row's last pixel at 99; the minimum keeps the top of a row taller than the view in
    // sight.
    if (verticalScrollMode() == ScrollPerPixel) {
        int value = bar->value();
        if (hint == PositionAtTop)
            value += rect.top();
        else if (hint == PositionAtBottom)
            value += std::min(rect.top(), rect.bottom() - area.height() + 1);
        else
            value += rect.top() - (area.height() - rect.height()) / 2;
        bar->setValue(value);
        return;
    }
    // The rows that fit whole, ending with this one.
    const int fit = std::min(index.row() + 1, std::max(1, area.height() / rect.height()));
    if (hint == PositionAtTop)
        bar->setValue(index.row());
    else if (hint == PositionAtBottom)
        bar->setValue(index.row() - fit + 1);
    else
        bar->setValue(index.row() - fit / 2);
}

QModelIndex ListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers /*modifiers*/)
{
    const int count = rows();
    const QModelIndex current = currentIndex();
    // With no current entry, any move goes to the first row, or nowhere in an empty list.
    if (!current.isValid())
        return count > 0 ? row(0) : QModelIndex();
    const int at = current.row();
    const int h = itemSize().height();
    // A page moves by the rows that fit, less one, as QListView's does.
    const int page = std::max(1, (viewport()->height() - h) / std::max(1, h));
    switch (action) {
    case MoveUp:
    case MovePrevious:
        return at > 0 ? row(at - 1) : current;
    case MoveDown:
    case MoveNext:
        return at + 1 < count ? row(at + 1) : current;
    case MovePageUp:
        return row(std::max(0, at - page));
    case MovePageDown:
        return row(std::min(count - 1, at + page));
    case MoveHome:
        return row(0);
    case MoveEnd:
        return row(count - 1);
    case MoveLeft:
    case MoveRight:
        break;
    }
    return current;
}

void ListBox::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    QItemSelection selection;
    const QRect area = rect.normalized();
    const int left = area.left() + horizontalOffset();
    const int right = area.right() + horizontalOffset();
    if (right >= 0 && left < rowWidth()) {
        if (const auto [first, last] = rowsBetween(area.top(), area.bottom()); first <= last)
            selection.select(row(first), row(last));
    }
    // Done even when the rectangle touched no row: a command that clears must still drop the old
    // selection.
    selectionModel()->select(selection, command);
}

QRegion ListBox::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex() || range.left() > modelColumn() ||
            range.right() < modelColumn())
            continue;
        // Rows of a range lie one below the other, so its first and last row give the whole
        // rectangle, however many are between.
        const QRect rect(visualRect(row(range.top())).topLeft(),
                         visualRect(row(range.bottom())).bottomRight());
        region += rect.intersected(area);
    }
    return region;
}

void ListBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // Only rows in the exposed strip are painted, so the cost does not grow with the length of the
    // list.
    const auto [first, last] = rowsBetween(event->rect().top(), event->rect().bottom());
    if (first <= last) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QStyle::State state = option.state;
        const bool enabled = state & QStyle::State_Enabled;
        const QModelIndex current = currentIndex();
        const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
        const QModelIndex hover = m_hover;
        for (int r = first; r <= last; ++r) {
            const QModelIndex index = row(r);
            option.rect = visualRect(index);
            // Each row starts from the view's own state; otherwise the selected or focus flag of
            // the row before would carry over.
            option.state = state;
            if (selectionModel() && selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (enabled) {
                const bool on = m_table.flags(index) & Qt::ItemIsEnabled;
                option.state.setFlag(QStyle::State_Enabled, on);
                option.palette.setCurrentColorGroup(on ? QPalette::Normal : QPalette::Disabled);
            }
            if (focus && index == current)
                option.state |= QStyle::State_HasFocus;
            option.state.setFlag(QStyle::State_MouseOver, index == hover);
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
    if (m_emptyHint.isEmpty() || m_table.count() > 0)
        return;
    painter.setPen(SubduedText(palette()));
    const int margin = fontMetrics().averageCharWidth();
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_emptyHint);
}

} // namespace corvana
