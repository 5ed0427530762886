#pragma once

#include "services/services.h"
#include "session/documentsession.h"
#include "ui/documentview.h"
#include "widgets/listbox.h"
#include "widgets/progressbar.h"

#include <QMainWindow>
#include <array>
#include <memory>

class QLabel;

namespace corvana {

class AddressLabel;
class FindBar;
class ProgressDisplay;
class VexilPOPUP;
class WindowKeys;
class LinkCheckUi;
class StatusLine;
class BrowserCommands;
class DocumentCommands;
class CrashRecovery;
class FolderPane;

inline const QString kCaptionPrefix = QStringLiteral("Corvana-");

class VEXILfrm final : public QMainWindow, private DocumentView
{
    Q_OBJECT
public:
    explicit VEXILfrm(Services services, QWidget* parent = nullptr);
    ~VEXILfrm() override;

    // Shows the window; the first time, this runs the load sequence, or opens document
    // instead of the remembered one when it is given.
    void Show(const QString& document = {}, bool reloadLast = true);

    // The link table: List1(0) holds the URLs (never shown), List1(1) the titles.
    ListBox& List1(int index) { return *m_lists.at(static_cast<std::size_t>(index)); }
    const TextBuffer& Text1() const { return m_session->text(); }
    CommonDialog& CMD1() { return m_services.dialog; }
    OleContainer& OLE1() { return m_services.ole; }
    ProgressBar& ProgressBar1() { return *m_progressBar; }
    QLabel& Label1() { return *m_label1; }
    QString Caption() const { return m_caption; }
    DocumentSession& Session() { return *m_session; }
    // The hidden popup form, created on first use.
    VexilPOPUP& Popup();

    // The handlers of the window's events and menu items; the popup form calls
    // List1_DblClick.
    void Form_Load();
    void Form_Resize();
    void Form_Activate();
    void mnu_open_Click();
    void mnuExit_Click();
    void mnu_connect_Click();
    void mnuSaveSelectedLinks_Click();
    void mnuAlwaysontop_Click();
    void List1_DblClick(int Index);
    void List1_MouseDown(int Index, Qt::MouseButton Button);

    // Removes every selected entry as one step; then selects the entry that took the first
    // one's place, or leaves it for the next Down. The popup form's Remove Link.
    void RemoveSelectedLinks(bool selectNext);
    LinkTableModel& Links() { return m_session->table(); }
    FindBar& FindField() { return *m_findBar; }
    StatusLine& LinkCount() { return *m_linkCount; }
    AddressLabel& AddressLine() { return *m_addressLine; }
    QLabel& SelectionCount() { return *m_selectionCount; }

    // The Open command after its dialog: back up, remember, name, load and list a document.
    void OpenDocument(const QString& name);
    BrowserCommands& Browsers() { return *m_browsers; }
    CrashRecovery& Recovery() { return *m_recovery; }
    // Window, Folders and the folder tree beside the list.
    FolderPane& Folders() { return *m_folders; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class CrashRecovery; // logout asks the question that Exit asks
    // The view the commands show the user through.
    QString CaptionName() const override;
    void SetCaption(const QString& documentName) override;
    std::unique_ptr<ProgressDisplay> windowProgress() override;
    void ShowStatus(const QString& message, int timeoutMs) override;
    void RepaintNow() override;

    // Asks before a changed list would be dropped ("before <doing>"): true when it may go
    // (saved, or discarded), false when the user cancelled.
    bool MayDropChanges(const QString& doing);
    // The Edit menu (ui/linkedit.cpp).
    void mnuUndo_Click();
    void mnuRedo_Click();
    void mnuFind_Click();
    void mnuRemoveDuplicates_Click();
    void mnuRemoveEmptyFolders_Click();
    void mnuCopyAddress_Click();
    void mnuSelectAll_Click();

    void createControls();
    void createActions();
    // The menu bar, after the commands have made their items.
    void createMenus();
    QAction* action(const char* name) const;
    void createEditing();
    void updateCounts();
    void updateSelection();
    void closeFind();

    Services m_services;
    DocumentSession* m_session;
    FindBar* m_findBar = nullptr;
    StatusLine* m_linkCount = nullptr;
    AddressLabel* m_addressLine = nullptr;
    QLabel* m_selectionCount = nullptr;
    std::array<ListBox*, 2> m_lists{};
    ProgressBar* m_progressBar = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QWidget* m_client = nullptr;
    VexilPOPUP* m_popup = nullptr;
    WindowKeys* m_keys = nullptr;
    LinkCheckUi* m_linkCheck = nullptr;
    BrowserCommands* m_browsers = nullptr;
    CrashRecovery* m_recovery = nullptr;
    FolderPane* m_folders = nullptr;
    DuplicateRule m_duplicateRule; // as last chosen, offered again
    std::unique_ptr<DocumentCommands> m_documents;
    QString m_caption;
    bool m_loaded = false;
    bool m_activated = false;
};

} // namespace corvana
