// The main window's menu bar: the window's own items, then the whole bar in the order shown.
#include "ui/browsercommands.h"
#include "ui/documentcommands.h"
#include "ui/folderpane.h"
#include "ui/helpmenu.h"
#include "ui/linkcheckui.h"
#include "ui/vexilfrm.h"
#include "ui/windowkeys.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace corvana {

void VEXILfrm::createActions()
{
    auto make = [this](const char* name, const QString& caption, auto handler) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    make("mnu_open", QStringLiteral("&Open"), &VEXILfrm::mnu_open_Click);
    make("mnuExit", QStringLiteral("E&xit"), &VEXILfrm::mnuExit_Click);
    make("mnu_connect", QStringLiteral("&Connect"), &VEXILfrm::mnu_connect_Click);
    QAction* hidden = make("mnu_downSelLinks", QStringLiteral("&Download Selected Links"), [] {});
    hidden->setVisible(false);
    make("mnuSaveSelectedLinks", QStringLiteral("&Save Links"),
         &VEXILfrm::mnuSaveSelectedLinks_Click);
    make("mnuSaveBookmarks", QStringLiteral("Save as &Bookmark File..."), [this] {
        m_documents->Save(&SaveBookmarksCommand);
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    make("mnuExport", QStringLiteral("E&xport"),
         [this] { m_documents->Save(&ExportLinksCommand); });

    auto* onTop = new QAction(QStringLiteral("&Always On Top"), this);
    onTop->setObjectName(QStringLiteral("mnuAlwaysontop"));
    onTop->setCheckable(true);
    // QAction flips its check mark before it reports the click; the handler reads the
    // mark as it was and sets it itself.
    connect(onTop, &QAction::triggered, this, [this, onTop] {
        onTop->setChecked(!onTop->isChecked());
        mnuAlwaysontop_Click();
    });
}

QAction* VEXILfrm::action(const char* name) const
{
    return findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

void VEXILfrm::createMenus()
{
    // The whole menu bar in the order shown. The window and the command objects make the
    // items; a new one is one line here.
    menuBar()->setObjectName(QStringLiteral("MenuBar"));
    menuBar()->installEventFilter(m_keys);
    auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = menuBar()->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->installEventFilter(m_keys); // F1 on its items opens the help
        return m;
    };

    QMenu* file = menu("mnu_file1", QStringLiteral("&File"));
    file->addAction(action("mnu_open"));
    file->addMenu(&m_browsers->ProfilesMenu());
    file->addAction(action("mnuExit"));
    // Filled as the File menu opens, not at start-up: profiles come and go while we run.
    connect(file, &QMenu::aboutToShow, m_browsers, &BrowserCommands::FillProfilesMenu);

    QMenu* edit = menu("mnuEdit", QStringLiteral("&Edit"));
    edit->addAction(action("mnuUndo"));
    edit->addAction(action("mnuRedo"));
    edit->addSeparator();
    edit->addAction(action("mnuCopyAddress"));
    edit->addAction(action("mnuSelectAll"));
    edit->addSeparator();
    edit->addAction(action("mnuFind"));
    edit->addAction(action("mnuRemoveDuplicates"));
    edit->addAction(action("mnuRemoveEmptyFolders"));
    edit->addSeparator();
    edit->addAction(&m_linkCheck->ShowDeadOnlyAction());
    edit->addAction(&m_linkCheck->RemoveDeadAction());

    QMenu* links = menu("mnlinks", QStringLiteral("&Links"));
    links->addAction(action("mnu_connect"));
    links->addAction(action("mnu_downSelLinks"));
    links->addAction(action("mnuSaveSelectedLinks"));
    links->addAction(action("mnuSaveBookmarks"));
    links->addAction(action("mnuExport"));
    links->addAction(&m_linkCheck->CheckLinksAction());
    links->addAction(&m_linkCheck->CheckAllAgainAction());
    links->addAction(&m_linkCheck->CheckUnreachableAction());
    links->addAction(&m_linkCheck->UpdateMovedAction());
    links->addAction(&m_browsers->WriteBackAction());

    QMenu* window = menu("mnuWindow", QStringLiteral("&Window"));
    window->addAction(action("mnuAlwaysontop"));
    window->addAction(&m_folders->action());

    QMenu* help = menu("mnuHelp", QStringLiteral("&Help"));
    help->addActions(HelpActions(*this, m_services.help, m_services.messages));
}

} // namespace corvana
