/*
 * Keeps a tree of the document's folders in step with the link table and narrows the table to the
 * folder picked in it. A folder's number ties everything together: it is stored in the tree item
 * and indexes the item, shown and count vectors. The session's signals discard the folders before
 * a new document and rebuild the tree after it, while the table's signals lead to updateCounts(),
 * which rewrites the labels or rebuilds. A pick goes through choose(), which gives the table a
 * scope predicate that refers to the folders held here, so that scope has to go before they do.
 */
#include "ui/folderpane.h"

#include "extract/charrefs.h"
#include "platform/numbers.h"
#include "services/services.h"
#include "session/documentsession.h"

#include <QAction>
#include <QHeaderView>
#include <QTreeWidget>

namespace corvana {

namespace {

// Where an item keeps its folder number; "All links" holds -1.
constexpr int kFolderRole = Qt::UserRole + 1;

} // namespace

FolderPane::FolderPane(QWidget& window, QWidget& client, DocumentSession& session,
                       SettingsStore& settings)
    : QObject(&window), m_window(window), m_session(session), m_settings(settings),
      m_action(new QAction(QStringLiteral("&Folders"), &window)), m_tree(new QTreeWidget(&client))
{
    m_action->setObjectName(QStringLiteral("mnuFolders"));
    m_action->setCheckable(true);
    m_tree->setObjectName(QStringLiteral("FolderTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->hide();
    LinkTableModel& table = m_session.table();
    table.setFolderTest([this](const QString& name) -> LinkTableModel::Predicate {
        const FolderTree& tree = folders();
        // The name is matched against the folders once for each predicate made; testing an entry
        // is then only a lookup. An entry in no folder has a negative number and never matches.
        auto in = std::make_shared<std::vector<bool>>(tree.named(name, m_session.structure()));
        return [&tree, in](qsizetype source) {
            const int f = tree.folderOf(source);
            return f >= 0 && (*in)[static_cast<std::size_t>(f)];
        };
    });
    // The old tree goes before the new table is set, the new one is built once it is listed.
    connect(&m_session, &DocumentSession::replacing, this, [this] {
        // The scope from choose() refers to *m_folders, so it is taken off before reset() destroys
        // them.
        m_session.table().setScope({});
        m_folders.reset();
        m_stale = true;
    });
    connect(&m_session, &DocumentSession::opened, this, [this] {
        if (isOn())
            rebuild();
    });
    connect(&table, &LinkTableModel::countsChanged, this, &FolderPane::updateCounts);
    connect(&table, &LinkTableModel::droppedFoldersChanged, this, [this] {
        // No table has -1 entries, so updateCounts() gets past its check for an unchanged count. A
        // dropped folder can change the tree while the number of entries stays the same.
        m_countedEntries = -1;
        updateCounts();
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { choose(item); });
    connect(m_action, &QAction::toggled, this, &FolderPane::setOn);
    // Comes after the connection to toggled, so a remembered "on" runs setOn() and builds the
    // tree. A remembered "off" changes nothing and emits nothing.
    m_action->setChecked(m_settings.ShowsFolders());
}

FolderPane::~FolderPane() = default;

bool FolderPane::isOn() const
{
    return m_action->isChecked();
}

int FolderPane::chosenFolder() const
{
    const QTreeWidgetItem* item = isOn() ? m_tree->currentItem() : nullptr;
    return item ? item->data(0, kFolderRole).toInt() : -1;
}

const FolderTree& FolderPane::folders() const
{
    // Built on demand, so folder terms in a find work even while the tree is off.
    if (!m_folders)
        m_folders.emplace(m_session.structure());
    return *m_folders;
}

void FolderPane::setOn(bool on)
{
    m_settings.SetShowsFolders(on);
    if (on) {
        if (m_stale)
            rebuild();
        m_tree->show();
    } else {
        // The whole list again: a folder hidden from sight no longer limits it.
        m_session.table().setScope({});
        m_tree->hide();
        // updateCounts() does nothing while the tree is off, so the labels may fall behind; the
        // next switch on builds them anew.
        m_stale = true;
    }
    emit shownChanged();
}

QString FolderPane::name(int folder) const
{
    const BookmarkStructure& structure = m_session.structure();
    const BookmarkFolder& node = structure.folders()[static_cast<std::size_t>(folder)];
    // The bytes become text first, then character references are resolved, then white space is
    // trimmed and runs of it joined: "R&amp;D  notes" reads "R&D notes".
    return DecodeCharacterReferences(DecodeText(structure.bytes(node.name), structure.encoding()))
        .simplified();
}

void FolderPane::rebuild()
{
    m_stale = false;
    const FolderTree& tree = folders();
    const LinkTableModel& table = m_session.table();
    m_shownFolders =
        KeptFolders(tree, table.presentSources(), table.droppedFolders(), m_session.topFolders());
    const std::vector<qsizetype> counts = tree.counts(table.presentSources());
    m_countedEntries = table.count();
    // Keeps clear() and setCurrentItem() from reaching choose() halfway through; the scope is
    // therefore reset by hand at the end.
    const QSignalBlocker quiet(m_tree);
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    auto* all = new QTreeWidgetItem(QStringList{QStringLiteral("All links")});
    all->setData(0, kFolderRole, -1);
    m_items.assign(static_cast<std::size_t>(tree.folderCount()), nullptr);
    QList<QTreeWidgetItem*> top{all};
    for (int f = 0; f < tree.folderCount(); ++f) {
        if (!m_shownFolders[static_cast<std::size_t>(f)])
            continue;
        const int parent = tree.parent(f);
        // A parent needs a lower number than its subfolders, as its item must exist by now. For
        // folder 3 in folder 1, m_items[1] is looked up; if that is null, folder 3 goes to the top
        // level.
        QTreeWidgetItem* above = parent >= 0 ? m_items[static_cast<std::size_t>(parent)] : nullptr;
        auto* item = new QTreeWidgetItem(QStringList{QStringLiteral("%1 (%2)").arg(
            name(f), GroupedNumber(counts[static_cast<std::size_t>(f)]))});
        item->setData(0, kFolderRole, f);
        if (above)
            above->addChild(item);
        else
            top.append(item);
        m_items[static_cast<std::size_t>(f)] = item;
    }
    m_tree->addTopLevelItems(top);
    // An item can be expanded only once it is in the tree, so this follows addTopLevelItems().
    for (QTreeWidgetItem* item : top)
        item->setExpanded(true);
    m_tree->setCurrentItem(all);
    m_tree->setUpdatesEnabled(true);
    m_session.table().setScope({});
}

void FolderPane::updateCounts()
{
    const LinkTableModel& table = m_session.table();
    if (!isOn() || m_stale || table.count() == m_countedEntries)
        return; // only the shown entries changed, or the tree is not in sight
    const FolderTree& tree = folders();
    const std::vector<bool> shown =
        KeptFolders(tree, table.presentSources(), table.droppedFolders(), m_session.topFolders());
    // The choice is read before rebuild() deletes the items. Signals are no longer blocked when it
    // is set again, so choose() restores the scope; if the folder is gone, "All links" stays
    // current.
    if (shown != m_shownFolders) {
        // A folder came or went: built again, the choice kept where it still is.
        const int chosen = chosenFolder();
        rebuild();
        if (chosen >= 0 && m_items[static_cast<std::size_t>(chosen)])
            m_tree->setCurrentItem(m_items[static_cast<std::size_t>(chosen)]);
        return;
    }
    m_countedEntries = table.count();
    const std::vector<qsizetype> counts = tree.counts(table.presentSources());
    for (std::size_t f = 0; f < m_items.size(); ++f) {
        if (m_items[f]) {
            m_items[f]->setText(0, QStringLiteral("%1 (%2)").arg(name(static_cast<int>(f)),
                                                                 GroupedNumber(counts[f])));
        }
    }
}

void FolderPane::choose(QTreeWidgetItem* item)
{
    const int folder = item ? item->data(0, kFolderRole).toInt() : -1;
    if (folder < 0) {
        m_session.table().setScope({});
        return;
    }
    const FolderTree& tree = folders();
    // Marks the folder and those below it: with folder 5 inside folder 2, choosing 2 lets through
    // entries whose folder is 2 or 5.
    auto in = std::make_shared<std::vector<bool>>(tree.subtree(folder));
    m_session.table().setScope([&tree, in](qsizetype source) {
        const int f = tree.folderOf(source);
        return f >= 0 && (*in)[static_cast<std::size_t>(f)];
    });
}

} // namespace corvana
