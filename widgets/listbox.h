#pragma once

#include <QListView>
#include <QStringList>
#include <utility>
#include <vector>

#include "linktable/linktablemodel.h"
#include "text/textlist.h"

namespace corvana {

// Text for a tooltip or label that Qt would otherwise render as rich text when it looks
// like markup: escaped and kept to its own line breaks, so it shows exactly as it stands.
QString PlainTextMarkup(const QString& text);

// A list box: one column of the link table (0 the URLs, 1 the titles), unsorted.
// Indexes count table rows from 0, whatever a filter hides; -1 means nothing is selected.
// Every row has the size of the last one, as QListView's uniform sizes have it, so a row's
// place is worked out when asked: a reset, a find or a removal lays out nothing, where
// QListView would visit each of 100,000 rows. No row is ever hidden (a find filters the model).
class ListBox final : public QListView
{
    Q_OBJECT
public:
    ListBox(int index, LinkTableModel& table, QWidget* parent);

    // The element's index within its control array, and the table column it shows.
    int Index() const { return m_index; }

    // Replaces this column at once (the other one follows to the same count).
    void SetItems(TextList items);
    void SetItems(const QStringList& items) { SetItems(TextList::FromStrings(items)); }

    qsizetype ListCount() const { return m_table.count(); }
    // The current entry when it is selected, else the first selected one.
    qsizetype ListIndex() const;
    void SetListIndex(qsizetype index);
    QString List(qsizetype index) const { return m_table.text(m_index, index); }
    QString Text() const { return List(ListIndex()); }
    TextList Items() const { return m_table.items(m_index); }
    LinkTableModel& table() { return m_table; }

    // Table rows of every selected entry, ascending.
    std::vector<qsizetype> SelectedRows() const;
    // Selects the shown row alone and makes it current.
    void SelectShownRow(qsizetype shownRow);
    // Goes on at a shown row after a removal: selects the entry there, or leaves it for
    // the next Down (or Space) to select.
    void GoOnAt(qsizetype shownRow, bool select);
    // Removals (an undo's, a redo's too) leave the keyboard position where the first removed
    // entry was; entries brought back are selected. For the list the user sees.
    void FollowRemovals();
    // A short grey hint shown while the table holds no entry at all (not while a find hides
    // them all); empty: none.
    void SetEmptyHint(const QString& hint);

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

signals:
    void DblClick(int index);
    void MouseDown(int index, Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tooltips show addresses, folder names and check results as the plain text they are.
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    void selectRestored(const std::vector<qsizetype>& sources);
    int rows() const;
    QModelIndex row(int r) const;
    // One of the rows this list shows: the model's, in its column, under its root.
    bool isRow(const QModelIndex& index) const;
    // The size of every row: the last row's, measured once until the rows change.
    QSize itemSize() const;
    // Every row is as wide as the view, or as the last row if that is wider.
    int rowWidth() const;
    // The row at a height of the contents, which may lie outside the rows.
    qint64 rowAt(qint64 contentY) const;
    // The first and last rows between two heights of the view; first > last when none is.
    std::pair<int, int> rowsBetween(int top, int bottom) const;
    void updateScrollRanges();

    mutable QSize m_itemSize;      // invalid: not measured since the rows changed
    QPersistentModelIndex m_hover; // the row under the mouse, as hover events tell it

    int m_index;
    LinkTableModel& m_table;
    qsizetype m_pendingRow = 0; // the shown row the next Down or Space selects itself
    QString m_emptyHint;
};

} // namespace corvana
