// The main window's pruning commands: the Edit menu, the find field and the link count.
#include "platform/numbers.h"
#include "ui/linkcheckui.h"
#include "ui/vexilfrm.h"
#include "ui/vexilpopup.h"
#include "widgets/addresslabel.h"
#include "widgets/findbar.h"
#include "widgets/statusline.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

namespace corvana {

void VEXILfrm::createEditing()
{
    QUndoStack& history = Links().undoStack();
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
    make("mnuFind", QStringLiteral("&Find..."), {QKeySequence(Qt::CTRL | Qt::Key_F)},
         &VEXILfrm::mnuFind_Click);
    make("mnuCopyAddress", QStringLiteral("&Copy Address"), {QKeySequence(Qt::CTRL | Qt::Key_C)},
         &VEXILfrm::mnuCopyAddress_Click);
    make("mnuSelectAll", QStringLiteral("Select &All"), {QKeySequence(Qt::CTRL | Qt::Key_A)},
         &VEXILfrm::mnuSelectAll_Click);
    make("mnuRemoveDuplicates", QStringLiteral("Remove &Duplicate Links"), {},
         &VEXILfrm::mnuRemoveDuplicates_Click);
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

    m_findBar = new FindBar(m_client);
    m_findBar->installEventFilter(this); // F1 there too
    connect(m_findBar, &QLineEdit::textChanged, &Links(), &LinkTableModel::setFindText);
    connect(m_findBar, &QLineEdit::textChanged, this, [this] {
        // A term that cannot be read says why where the user looks: the field itself.
        const QString problem = Links().findProblem();
        m_findBar->setToolTip(problem);
    });
    connect(m_findBar, &FindBar::closeRequested, this, &VEXILfrm::closeFind);
    // Another document: the find closes and the marks go with the old one.
    connect(m_session, &DocumentSession::replacing, this, [this] {
        m_linkCheck->clear();
        closeFind();
    });
    connect(m_findBar, &FindBar::downPressed, this, [this] {
        if (Links().rowCount() == 0)
            return;
        List1(1).setFocus();
        List1(1).SelectShownRow(0);
    });

    // The address line takes what room is left; a save's report covers it for a while.
    m_addressLine = new AddressLabel(statusBar());
    m_addressLine->setObjectName(QStringLiteral("AddressLine"));
    statusBar()->addWidget(m_addressLine, 1);
    m_linkCount = new StatusLine(statusBar());
    m_linkCount->setObjectName(QStringLiteral("LinkCount"));
    m_selectionCount = new QLabel(statusBar());
    m_selectionCount->setObjectName(QStringLiteral("SelectionCount"));
    statusBar()->addPermanentWidget(m_linkCount);
    statusBar()->addPermanentWidget(m_selectionCount);
    m_linkCheck->addSummary(*statusBar());
    m_selectionCount->hide();
    ListBox& titles = List1(1);
    connect(titles.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &VEXILfrm::updateSelection);
    connect(titles.selectionModel(), &QItemSelectionModel::currentChanged, this,
            &VEXILfrm::updateSelection);
    connect(&Links(), &LinkTableModel::countsChanged, this, &VEXILfrm::updateSelection);
    statusBar()->setSizeGripEnabled(false);
    connect(&Links(), &LinkTableModel::countsChanged, this, &VEXILfrm::updateCounts);
    updateCounts();
}

void VEXILfrm::updateCounts()
{
    const qsizetype all = Links().count();
    const QString total = GroupedNumber(all);
    const QString links = all == 1 ? QStringLiteral("link") : QStringLiteral("links");
    if (!Links().isFiltered()) {
        m_linkCount->setForms({QStringLiteral("%1 %2").arg(total, links)});
        return;
    }
    const QString shown = GroupedNumber(Links().shownCount());
    m_linkCount->setForms(
        {QStringLiteral("%1 of %2 shown").arg(shown, total)},
        QStringLiteral("%1 of %2 %3 are shown; the others are hidden by the filter.\n"
                       "Save Links saves all %2.")
            .arg(shown, total, links));
}

void VEXILfrm::updateSelection()
{
    const ListBox& titles = List1(1);
    qsizetype selected = 0;
    for (const QItemSelectionRange& range : titles.selectionModel()->selection())
        selected += range.height();
    m_selectionCount->setText(QStringLiteral("%1 selected").arg(GroupedNumber(selected)));
    m_selectionCount->setVisible(selected > 1);
    const QModelIndex current = titles.currentIndex();
    if (!current.isValid()) {
        m_addressLine->setAddress({}, {});
        return;
    }
    const qsizetype source = current.data(LinkTableModel::SourceIndexRole).toLongLong();
    m_addressLine->setAddress(m_session->folderOf(source), Links().address(source));
}

void VEXILfrm::mnuCopyAddress_Click()
{
    const QStringList addresses = m_session->addressesOf(List1(1).SelectedRows());
    if (addresses.isEmpty())
        return;
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& address : addresses)
        urls.append(QUrl(address, QUrl::TolerantMode));
    data->setUrls(urls);
    data->setText(addresses.join(u'\n'));
    QGuiApplication::clipboard()->setMimeData(data);
}

void VEXILfrm::mnuSelectAll_Click()
{
    ListBox& titles = List1(1);
    const QModelIndex current = titles.currentIndex();
    titles.selectAll();
    if (current.isValid()) // selecting all keeps the place
        titles.selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void VEXILfrm::RemoveSelectedLinks(bool selectNext)
{
    ListBox& titles = List1(1);
    const std::vector<qsizetype> rows = titles.SelectedRows();
    if (rows.empty())
        return;
    const qsizetype place = Links().shownRowOfRow(rows.front());
    Links().removeTableRows(rows);
    titles.GoOnAt(place, selectNext);
}

void VEXILfrm::mnuUndo_Click()
{
    Links().undoStack().undo();
}

void VEXILfrm::mnuRedo_Click()
{
    Links().undoStack().redo();
}

void VEXILfrm::mnuRemoveDuplicates_Click()
{
    const std::vector<qsizetype> duplicates = Links().duplicateSources();
    if (duplicates.empty()) {
        m_services.messages.MsgBox(QStringLiteral("No duplicate links."));
        return;
    }
    const auto n = static_cast<qsizetype>(duplicates.size());
    Links().removeSources(duplicates, QStringLiteral("Remove Duplicate Links"));
    m_services.messages.MsgBox(
        n == 1 ? QStringLiteral("Removed 1 duplicate link.")
               : QStringLiteral("Removed %1 duplicate links.").arg(GroupedNumber(n)));
}

void VEXILfrm::mnuFind_Click()
{
    if (m_findBar->isVisible()) { // Ctrl+F again: done finding
        closeFind();
        return;
    }
    Links().prepareFind(); // so that the first key is as quick as the next
    m_findBar->show();
    Form_Resize();
    m_findBar->setFocus();
    m_findBar->selectAll();
}

void VEXILfrm::closeFind()
{
    if (!m_findBar)
        return;
    // The entry the user was on stays current, selected and in view in the whole list.
    ListBox& titles = List1(1);
    const QModelIndex current = titles.currentIndex();
    const qsizetype source =
        current.isValid() ? current.data(LinkTableModel::SourceIndexRole).toLongLong() : -1;
    m_findBar->clear(); // the filter goes with the text
    if (m_findBar->isVisible()) {
        m_findBar->hide();
        Form_Resize();
        titles.setFocus();
    }
    if (const qsizetype row = source >= 0 ? Links().shownRowOfSource(source) : -1; row >= 0) {
        const QModelIndex at = Links().index(static_cast<int>(row));
        titles.selectionModel()->setCurrentIndex(at, QItemSelectionModel::Select);
        titles.scrollTo(at, QAbstractItemView::PositionAtCenter);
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
