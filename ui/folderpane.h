#pragma once

#include "extract/foldertree.h"

#include <QObject>
#include <optional>
#include <vector>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace corvana {

class DocumentSession;
class SettingsStore;

// Window, Folders: the document's folders as a tree beside the list, each with its count of
// entries, "All links" at the top. Choosing a folder shows the entries of it and its
// subfolders, together with any find. Also what "folder:NAME" terms and the duplicates'
// keep rule ask of the folders. Off at first; the choice is remembered per user.
class FolderPane final : public QObject
{
    Q_OBJECT
public:
    FolderPane(QWidget& window, QWidget& client, DocumentSession& session, SettingsStore& settings);
    ~FolderPane() override;

    // "mnuFolders", checkable; a child of the window.
    QAction& action() { return *m_action; }
    QTreeWidget& tree() { return *m_tree; }
    bool isOn() const;
    // The folder chosen in the tree; -1 for "All links" or while the tree is off.
    int chosenFolder() const;
    // The folders of the listed document.
    const FolderTree& folders() const;

signals:
    // The tree was turned on or off: the window lays out again.
    void shownChanged();

private:
    void setOn(bool on);
    void rebuild();
    void updateCounts();
    void choose(QTreeWidgetItem* item);
    QString name(int folder) const;

    QWidget& m_window;
    DocumentSession& m_session;
    SettingsStore& m_settings;
    QAction* m_action;
    QTreeWidget* m_tree;
    mutable std::optional<FolderTree> m_folders; // built when first asked for
    std::vector<QTreeWidgetItem*> m_items;       // by folder number; null: not in the tree
    std::vector<bool> m_shownFolders;            // the folders the tree was built with
    qsizetype m_countedEntries = -1;
    bool m_stale = true;
};

} // namespace corvana
