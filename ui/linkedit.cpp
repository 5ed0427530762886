// The main window's pruning commands: the Edit menu, the find field and the link count.
#include "ui/linkcheckui.h"
#include "ui/vexilfrm.h"
#include "ui/vexilpopup.h"
#include "widgets/findbar.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace corvana {

void VEXILfrm::createEditing()
{
    QUndoStack& history = m_table->undoStack();
    auto make = [this](const char* name, const QString& caption, QList<QKeySequence> keys,
                       auto handler) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcuts(keys);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QAction* undo = make("mnuUndo", QStringLiteral("&Undo"), {QKeySequence(Qt::CTRL | Qt::Key_Z)},
                         &VEXILfrm::mnuUndo_Click);
    QAction* redo =
        make("mnuRedo", QStringLiteral("&Redo"),
             {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
             &VEXILfrm::mnuRedo_Click);
    QAction* find = make("mnuFind", QStringLiteral("&Find..."),
                         {QKeySequence(Qt::CTRL | Qt::Key_F)}, &VEXILfrm::mnuFind_Click);
    QAction* duplicates = make("mnuRemoveDuplicates", QStringLiteral("Remove &Duplicate Links"), {},
                               &VEXILfrm::mnuRemoveDuplicates_Click);
    QAction* deadOnly = make("mnuShowDeadOnly", QStringLiteral("Show Dead Links &Only"), {},
                             &VEXILfrm::mnuShowDeadOnly_Click);
    deadOnly->setCheckable(true);
    QAction* removeDead = make("mnuRemoveDead", QStringLiteral("Remove D&ead Links"), {},
                               &VEXILfrm::mnuRemoveDead_Click);
    // The items say what they would take back: "Undo Remove 3 Links".
    auto caption = [](const QString& verb, const QString& what) {
        return what.isEmpty() ? verb : verb + u' ' + what;
    };
    connect(&history, &QUndoStack::undoTextChanged, undo,
            [=](const QString& what) { undo->setText(caption(QStringLiteral("&Undo"), what)); });
    connect(&history, &QUndoStack::redoTextChanged, redo,
            [=](const QString& what) { redo->setText(caption(QStringLiteral("&Redo"), what)); });
    connect(&history, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(&history, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    undo->setEnabled(false);
    redo->setEnabled(false);

    auto* edit = new QMenu(QStringLiteral("&Edit"), menuBar());
    edit->setObjectName(QStringLiteral("mnuEdit"));
    edit->installEventFilter(this); // F1 on its items opens the help, as on the others
    edit->addActions({undo, redo});
    edit->addSeparator();
    edit->addActions({find, duplicates});
    edit->addSeparator();
    edit->addActions({deadOnly, removeDead});
    QMenu* links = menuBar()->findChild<QMenu*>(QStringLiteral("mnlinks"));
    menuBar()->insertMenu(links->menuAction(), edit);
    m_linkCheck->addCommands(*links, *deadOnly, *removeDead);

    m_findBar = new FindBar(m_client);
    m_findBar->installEventFilter(this); // F1 there too
    connect(m_findBar, &QLineEdit::textChanged, m_table, &LinkTableModel::setFindText);
    connect(m_findBar, &FindBar::closeRequested, this, &VEXILfrm::closeFind);
    connect(m_findBar, &FindBar::downPressed, this, [this] {
        if (m_table->rowCount() == 0)
            return;
        List1(1).setFocus();
        List1(1).SelectShownRow(0);
    });

    m_linkCount = new QLabel(statusBar());
    m_linkCount->setObjectName(QStringLiteral("LinkCount"));
    m_filterNote = new QLabel(statusBar());
    m_filterNote->setObjectName(QStringLiteral("FilterNote"));
    statusBar()->addWidget(m_linkCount);
    statusBar()->addWidget(m_filterNote);
    m_checkSummary = new QLabel(statusBar());
    m_checkSummary->setObjectName(QStringLiteral("CheckSummary"));
    statusBar()->addWidget(m_checkSummary);
    connect(m_linkCheck, &LinkCheckUi::resultsChanged, this, &VEXILfrm::updateCheckSummary);
    // Removals and undo change what is counted.
    connect(m_table, &LinkTableModel::countsChanged, this, &VEXILfrm::updateCheckSummary);
    statusBar()->setSizeGripEnabled(false);
    connect(m_table, &LinkTableModel::countsChanged, this, &VEXILfrm::updateCounts);
    updateCounts();
}

void VEXILfrm::updateCounts()
{
    const qsizetype all = m_table->count();
    const QString links = all == 1 ? QStringLiteral("link") : QStringLiteral("links");
    if (!m_table->isFiltered()) {
        m_linkCount->setText(QStringLiteral("%1 %2").arg(all).arg(links));
        m_filterNote->hide();
        return;
    }
    m_linkCount->setText(
        QStringLiteral("%1 of %2 %3").arg(m_table->shownCount()).arg(all).arg(links));
    m_filterNote->setText(QStringLiteral("(filtered: Save Links saves all %1)").arg(all));
    m_filterNote->show();
}

void VEXILfrm::RemoveSelectedLinks(bool selectNext)
{
    ListBox& titles = List1(1);
    const std::vector<qsizetype> rows = titles.SelectedRows();
    if (rows.empty())
        return;
    const qsizetype place = m_table->shownRowOfRow(rows.front());
    m_table->removeTableRows(rows);
    titles.GoOnAt(place, selectNext);
}

void VEXILfrm::mnuUndo_Click()
{
    m_table->undoStack().undo();
}

void VEXILfrm::mnuRedo_Click()
{
    m_table->undoStack().redo();
}

void VEXILfrm::mnuRemoveDuplicates_Click()
{
    const std::vector<qsizetype> duplicates = m_table->duplicateSources();
    if (duplicates.empty()) {
        m_services.messages.MsgBox(QStringLiteral("No duplicate links."));
        return;
    }
    const auto n = static_cast<qsizetype>(duplicates.size());
    m_table->removeSources(duplicates, QStringLiteral("Remove Duplicate Links"));
    m_services.messages.MsgBox(n == 1 ? QStringLiteral("Removed 1 duplicate link.")
                                      : QStringLiteral("Removed %1 duplicate links.").arg(n));
}

void VEXILfrm::updateCheckSummary()
{
    const QString summary = m_linkCheck->summary();
    m_checkSummary->setText(summary);
    m_checkSummary->setVisible(!summary.isEmpty());
}

void VEXILfrm::mnuShowDeadOnly_Click()
{
    // The action has flipped its check mark already.
    m_linkCheck->showDeadOnly(action("mnuShowDeadOnly")->isChecked());
}

void VEXILfrm::mnuRemoveDead_Click()
{
    m_linkCheck->removeDead();
}

void VEXILfrm::clearLinkCheck()
{
    m_linkCheck->clear();
}

void VEXILfrm::mnuFind_Click()
{
    if (!m_findBar->isVisible()) {
        m_table->prepareFind(); // so that the first key is as quick as the next
        m_findBar->show();
        Form_Resize();
    }
    m_findBar->setFocus();
    m_findBar->selectAll();
}

void VEXILfrm::closeFind()
{
    if (!m_findBar)
        return;
    m_findBar->clear(); // the filter goes with the text
    if (m_findBar->isVisible()) {
        m_findBar->hide();
        Form_Resize();
        List1(1).setFocus();
    }
}

void VEXILfrm::showContextMenuAtCurrent()
{
    ListBox& titles = List1(1);
    QModelIndex at = titles.currentIndex();
    QPoint point = titles.viewport()->rect().topLeft();
    if (at.isValid())
        point = titles.visualRect(at).bottomLeft();
    ShowPopupMenuAt(titles.viewport()->mapToGlobal(point), Popup());
}

} // namespace corvana
