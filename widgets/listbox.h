#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>
#include <functional>

#include "platform/textlist.h"

namespace corvana {

class ListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const TextList& items() const { return m_items; }
    void setItems(TextList items);
    bool removeAt(qsizetype row);

    // Rows show their items with character references decoded; the items stay as they are.
    void setDecodeReferences(bool decode) { m_decode = decode; }
    // Each row's tooltip is the item of the same row in another list.
    void setToolTipSource(const ListModel* source) { m_toolTips = source; }
    // A line shown under a row's tooltip when it gives one, such as the entry's folder.
    void setToolTipDetail(std::function<QString(qsizetype row)> detail)
    {
        m_toolTipDetail = std::move(detail);
    }

private:
    TextList m_items;
    bool m_decode = false;
    const ListModel* m_toolTips = nullptr;
    std::function<QString(qsizetype row)> m_toolTipDetail;
};

// A list box: an unsorted list of texts with at most one selected item.
// Indexes count from 0; -1 means nothing is selected.
class ListBox final : public QListView
{
    Q_OBJECT
public:
    ListBox(int index, QWidget* parent);

    // The element's index within its control array.
    int Index() const { return m_index; }

    void Clear();
    // Replaces every item at once: a list is filled whole, never one item at a time.
    void SetItems(TextList items);
    void SetItems(const QStringList& items) { SetItems(TextList::FromStrings(items)); }
    // False (and nothing changes) when there is no such item.
    bool RemoveItem(qsizetype index);

    qsizetype ListCount() const { return m_model.items().size(); }
    qsizetype ListIndex() const;
    void SetListIndex(qsizetype index);
    QString List(qsizetype index) const { return m_model.items().at(index); }
    QString Text() const { return List(ListIndex()); }
    const TextList& Items() const { return m_model.items(); }
    ListModel& listModel() { return m_model; }

signals:
    void DblClick(int index);
    void MouseDown(int index, Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_index;
    ListModel m_model;
};

} // namespace corvana
