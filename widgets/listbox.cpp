#include "widgets/listbox.h"

#include "extract/charrefs.h"

#include <QMouseEvent>

namespace corvana {

int ListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    // A row shows the start of a very long item: laying out megabytes of text for one row
    // would stall the window.
    constexpr qsizetype kShownBytes = 2048;
    if (role == Qt::DisplayRole) {
        // Decoded only here, for the rows on screen, so a long list opens no slower.
        const QString shown = m_items.shortened(index.row(), kShownBytes);
        return m_decode ? DecodeCharacterReferences(shown) : shown;
    }
    if (role == Qt::ToolTipRole && m_toolTips && index.row() < m_toolTips->m_items.size()) {
        QString tip = m_toolTips->m_items.shortened(index.row(), kShownBytes);
        if (m_toolTipDetail) {
            if (const QString detail = m_toolTipDetail(index.row()); !detail.isEmpty())
                tip += u'\n' + detail.left(kShownBytes);
        }
        return tip;
    }
    return {};
}

void ListModel::setItems(TextList items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

bool ListModel::removeAt(qsizetype row)
{
    if (row < 0 || row >= m_items.size())
        return false;
    beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
    m_items.removeAt(row);
    endRemoveRows();
    return true;
}

ListBox::ListBox(int index, QWidget* parent) : QListView(parent), m_index(index)
{
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);                    // keeps 100,000 entries quick to lay out
    setContextMenuPolicy(Qt::PreventContextMenu); // the window pops its own on a right press
}

void ListBox::Clear()
{
    m_model.setItems({});
}

void ListBox::SetItems(TextList items)
{
    m_model.setItems(std::move(items));
}

bool ListBox::RemoveItem(qsizetype index)
{
    if (!m_model.removeAt(index))
        return false;
    // The view would move its current item to a neighbour; a removal leaves no selection.
    selectionModel()->clear();
    return true;
}

qsizetype ListBox::ListIndex() const
{
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void ListBox::SetListIndex(qsizetype index)
{
    if (index < 0 || index >= ListCount()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex item = m_model.index(static_cast<int>(index));
    selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    scrollTo(item);
}

void ListBox::mousePressEvent(QMouseEvent* event)
{
    // Only the left button selects; a right press opens the context menu and must leave
    // the selection alone.
    if (event->button() == Qt::LeftButton)
        QListView::mousePressEvent(event);
    emit MouseDown(m_index, event->button());
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QListView::mouseDoubleClickEvent(event);
    emit DblClick(m_index);
}

} // namespace corvana
