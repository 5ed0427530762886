// The main window's pruning commands: the Edit menu, the find field and the link count.
#include "extract/foldertree.h"
#include "platform/numbers.h"
#include "ui/folderpane.h"
#include "ui/linkcheckui.h"
#include "ui/vexilfrm.h"
#include "ui/vexilpopup.h"
#include "ui/windowkeys.h"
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

// Runs after createControls(), the link check and the window keys exist, as it uses m_client,
// m_linkCheck and m_keys. It makes the find bar that Form_Resize() and the Esc handling rely on,
// so it has to run before the window is shown.
void VEXILfrm::createEditing()
{
    QUndoStack& history = Links().undoStack();
    // The window is the parent of each action and deletes it, so a returned pointer that is
    // dropped here leaks nothing.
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
    make("mnuRemoveDuplicates", QStringLiteral("Remove &Duplicate Links..."), {},
         &VEXILfrm::mnuRemoveDuplicates_Click);
    make("mnuRemoveEmptyFolders", QStringLiteral("Remove Em&pty Folders"), {},
         &VEXILfrm::mnuRemoveEmptyFolders_Click);
    // The items say what they would take back: "Undo Remove 3 Links".
    auto caption = [](const QString& verb, const QString& what) {
        // The stack sends an empty text when it has nothing to take back; then the plain verb
        // stands. With "Remove Empty Folders" on top, the item reads "&Undo Remove Empty Folders".
        return what.isEmpty() ? verb : verb + u' ' + what;
    };
    connect(&history, &QUndoStack::undoTextChanged, undo,
            [=](const QString& what) { undo->setText(caption(QStringLiteral("&Undo"), what)); });
    connect(&history, &QUndoStack::redoTextChanged, redo,
            [=](const QString& what) { redo->setText(caption(QStringLiteral("&Redo"), what)); });
    connect(&history, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(&history, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    // The stack signals changes only, so the starting state is set by hand.
    undo->setEnabled(false);
    redo->setEnabled(false);

    m_findBar = new FindBar(m_client);
    m_findBar->installEventFilter(m_keys); // F1 there too
    // Connected before the slot that reads findProblem(): Qt calls slots in the order of their
    // connection, so the tooltip tells of the text just typed and not of the one before.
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
        // An empty list, as after a find without matches, has no first row to go to; the focus
        // stays in the field.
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
    // Permanent widgets are not covered by showMessage() texts, unlike the address line. They
    // stand in the order they are added, so the link count comes before the selection count.
    statusBar()->addPermanentWidget(m_linkCount);
    statusBar()->addPermanentWidget(m_selectionCount);
    m_linkCheck->addSummary(*statusBar());
    m_selectionCount->hide();
    ListBox& titles = List1(1);
    connect(titles.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &VEXILfrm::updateSelection);
    connect(titles.selectionModel(), &QItemSelectionModel::currentChanged, this,
            &VEXILfrm::updateSelection);
    // A selection model stays silent when a model reset clears it, so a change of the counts
    // refreshes the address and the number as well.
    connect(&Links(), &LinkTableModel::countsChanged, this, &VEXILfrm::updateSelection);
    statusBar()->setSizeGripEnabled(false);
    connect(&Links(), &LinkTableModel::countsChanged, this, &VEXILfrm::updateCounts);
    updateCounts();
}

void VEXILfrm::updateCounts()
{
    const qsizetype all = Links().count();
    const QString total = GroupedNumber(all);
    const QString links = Counted(all, "link", "links");
    if (!Links().isFiltered()) {
        m_linkCount->setForms({links});
        return;
    }
    const QString shown = GroupedNumber(Links().shownCount());
    // With 35 of 120 links shown, the short form is "35 of 120 shown"; the second text spells it
    // out and says that saving is not limited by the filter.
    m_linkCount->setForms(
        {QStringLiteral("%1 of %2 shown").arg(shown, total)},
        QStringLiteral("%1 of %2 are shown; the others are hidden by the filter.\n"
                       "Save Links saves all %3.")
            .arg(shown, links, total));
}

// Serves three signals with different arguments, so it takes none of them and works everything out
// from the list's present state. The number is visible from two selected rows on.
void VEXILfrm::updateSelection()
{
    const ListBox& titles = List1(1);
    qsizetype selected = 0;
    // Adding up range heights costs one step per range, not per row, which matters after Select
    // All. Rows 0 to 9 and 20 to 24 give 10 + 5 = 15.
    for (const QItemSelectionRange& range : titles.selectionModel()->selection())
        selected += range.height();
    m_selectionCount->setText(QStringLiteral("%1 selected").arg(GroupedNumber(selected)));
    m_selectionCount->setVisible(selected > 1);
    const QModelIndex current = titles.currentIndex();
    if (!current.isValid()) {
        m_addressLine->setAddress({}, {});
        return;
    }
    // The session and the table know an entry by its number in the scanned document. The shown row
    // would not do, since it shifts with the filter.
    const qsizetype source = current.data(LinkTableModel::SourceIndexRole).toLongLong();
    m_addressLine->setAddress(m_session->folderOf(source), Links().address(source));
}

// Offers the addresses in two forms, as URLs and as plain text with one address a line, so that
// the receiving program can take either. With nothing selected the clipboard keeps what it has.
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
    // Without a text of its own, QMimeData would make one from the parsed URLs, and tolerant
    // parsing may have changed their spelling.
    data->setText(addresses.join(u'\n'));
    // The clipboard takes ownership of data.
    QGuiApplication::clipboard()->setMimeData(data);
}

void VEXILfrm::mnuSelectAll_Click()
{
    ListBox& titles = List1(1);
    const QModelIndex current = titles.currentIndex();
    titles.selectAll();
    // NoUpdate moves the current index alone; a flag such as ClearAndSelect would undo the
    // selection just made.
    if (current.isValid()) // selecting all keeps the place
        titles.selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

// The window's key handling passes true for selectNext, the popup menu false, so that nothing is
// selected after a removal from the menu.
void VEXILfrm::RemoveSelectedLinks(bool selectNext)
{
    ListBox& titles = List1(1);
    const std::vector<qsizetype> rows = titles.SelectedRows();
    if (rows.empty())
        return;
    // Looked up before the removal, as the row number no longer stands for this entry afterwards.
    const qsizetype place = Links().shownRowOfRow(rows.front());
    Links().removeTableRows(rows);
    titles.GoOnAt(place, selectNext);
}

// Does nothing on an empty stack. The captions and enabled states follow through the stack's
// signals.
void VEXILfrm::mnuUndo_Click()
{
    Links().undoStack().undo();
}

void VEXILfrm::mnuRedo_Click()
{
    Links().undoStack().redo();
}

// Works in groups of copies: keeper() picks the one entry of a group that stays under a rule, and
// plan() lists the others that may go. The dialog previews rules through describe(), which uses
// the same plan(), so the number it shows is the number removed for that rule.
void VEXILfrm::mnuRemoveDuplicates_Click()
{
    LinkTableModel& table = Links();
    // Near copies include the copies: with none of either, there is nothing to ask.
    if (table.copies(Likeness::Similar).groupCount() == 0) {
        m_services.messages.MsgBox(QStringLiteral("No duplicate links."));
        return;
    }
    const BookmarkStructure& structure = m_session->structure();
    const TextList& urls = table.scanned(LinkTableModel::Urls);
    std::vector<qint64> dates;
    auto dateOf = [&](qsizetype source) {
        // Sized once, at the first question, with one place per scanned entry and -1 for a date
        // not read yet. It does not grow later, so the reference taken below stays valid, and
        // repeated comparisons find the date stored.
        if (dates.empty()) {
            dates.assign(static_cast<std::size_t>(urls.size()), -1);
        }
        qint64& date = dates[static_cast<std::size_t>(source)];
        if (date < 0) {
            date = AddDateOf(structure, urls.storeOffsetAt(source),
                             static_cast<qsizetype>(urls.bytesAt(source).size()));
        }
        return date;
    };
    const int folder = m_folders->chosenFolder();
    const std::vector<bool> inFolder = m_folders->folders().subtree(folder);
    auto keeper = [&](const DuplicateRule& rule, const std::vector<qsizetype>& group) {
        switch (rule.keep) {
        // With dates 5, 9 and 9 the second entry is kept, as max_element returns the first of
        // equal maxima.
        case DuplicateRule::Keep::Newest:
            // The first of the latest, where dates tie or are missing.
            return *std::max_element(group.begin(), group.end(), [&](qsizetype a, qsizetype b) {
                return dateOf(a) < dateOf(b);
            });
        case DuplicateRule::Keep::InFolder:
            for (const qsizetype source : group) {
                const int f = m_folders->folders().folderOf(source);
                // A negative number means the entry is in no folder; it must be tested before it
                // is used as an index.
                if (f >= 0 && inFolder[static_cast<std::size_t>(f)])
                    return source;
            }
            break;
        case DuplicateRule::Keep::First:
            break;
        }
        // Reached for First and for InFolder when no copy lies in the chosen folder or below it,
        // so a group does not lose all its copies. The group must not be empty.
        return group.front();
    };
    // With a find on, only the entries it shows go, and only while another copy stays; the
    // folder chosen in the tree does not limit it (its copy may be the one to keep).
    const bool finding = table.isFinding();
    // Has to be in ascending order, because plan() looks entries up in it by binary search.
    const std::vector<qsizetype> found = finding ? table.findMatches() : std::vector<qsizetype>();
    struct Plan
    {
        std::vector<qsizetype> sources;
        // Counts the groups that lose at least one copy, not all groups.
        qsizetype addresses = 0;
    };
    auto plan = [&](const DuplicateRule& rule) {
        Plan p;
        const CopyGroups& copies = table.copies(rule.similar ? Likeness::Similar : Likeness::Same);
        for (qsizetype g = 0; g < copies.groupCount(); ++g) {
            const std::vector<qsizetype> group = copies.group(g);
            // Chosen from the whole group, hidden copies included. For entries 3, 8 and 12 with
            // First, 3 is kept: a find showing 8 and 12 removes both, one showing 3 alone removes
            // nothing.
            const qsizetype kept = keeper(rule, group);
            const std::size_t before = p.sources.size();
            for (const qsizetype source : group) {
                if (source != kept &&
                    (!finding || std::binary_search(found.begin(), found.end(), source)))
                    p.sources.push_back(source);
            }
            if (p.sources.size() > before)
                ++p.addresses;
        }
        return p;
    };
    // Keeping the newest is offered when at least one copy has a date above 0. Both loops stop
    // reading dates once one is found.
    bool newestOffered = false;
    for (qsizetype g = 0; g < table.copies(Likeness::Similar).groupCount() && !newestOffered; ++g) {
        for (const qsizetype source : table.copies(Likeness::Similar).group(g))
            newestOffered = newestOffered || dateOf(source) > 0;
    }
    const bool folderOffered = folder >= 0;
    auto describe = [&](const DuplicateRule& rule) {
        const Plan p = plan(rule);
        if (p.sources.empty())
            return QStringLiteral("Removes nothing: no copy shown can go.");
        // Without a find, one group of three copies and one of two give "Removes 3 copies of 2
        // addresses": each group keeps one.
        return QStringLiteral("Removes %1 of %2")
            .arg(Counted(static_cast<qsizetype>(p.sources.size()), "copy", "copies"),
                 Counted(p.addresses, "address", "addresses"));
    };
    // The dialog works on a copy, so Cancel leaves the remembered rule as it was.
    DuplicateRule rule = m_duplicateRule;
    const DuplicateAnswer answer =
        m_services.messages.AskDuplicates(rule, describe, newestOffered, folderOffered);
    if (answer == DuplicateAnswer::Cancel)
        return;
    m_duplicateRule = rule;
    if (answer == DuplicateAnswer::Show) {
        // mnuFind_Click() is a toggle: called with the bar already open it would close it, so it
        // is called for a hidden bar only.
        if (!m_findBar->isVisible())
            mnuFind_Click();
        m_findBar->setText(rule.similar ? QStringLiteral("is:similar")
                                        : QStringLiteral("is:duplicate"));
        return;
    }
    // Worked out again, because the previews may have been for other rules than the one finally
    // chosen.
    const Plan p = plan(rule);
    const auto n = static_cast<qsizetype>(p.sources.size());
    table.removeSources(p.sources, QStringLiteral("Remove Duplicate Links"));
    statusBar()->showMessage(
        QStringLiteral("Removed %1.").arg(Counted(n, "duplicate link", "duplicate links")), 5000);
}

void VEXILfrm::mnuRemoveEmptyFolders_Click()
{
    // Those emptied by removals go anyway; these are the ones that were empty from the start
    // and the folders that hold nothing but them.
    const std::vector<int> empty =
        EmptyKeptFolders(m_folders->folders(), Links().presentSources(), Links().droppedFolders(),
                         m_session->topFolders());
    if (empty.empty()) {
        m_services.messages.MsgBox(QStringLiteral("No empty folders."));
        return;
    }
    // Nested folders count singly: a folder holding nothing but one empty folder makes two.
    Links().dropFolders(empty, QStringLiteral("Remove Empty Folders"));
    m_services.messages.MsgBox(
        QStringLiteral("Removed %1.")
            .arg(Counted(static_cast<qsizetype>(empty.size()), "empty folder", "empty folders")));
}

void VEXILfrm::mnuFind_Click()
{
    if (m_findBar->isVisible()) { // Ctrl+F again: done finding
        closeFind();
        return;
    }
    Links().prepareFind(); // so that the first key is as quick as the next
    m_findBar->show();
    // Showing the bar does not resize the client area, so no resize event comes to make room for
    // it; the layout is run by hand.
    Form_Resize();
    m_findBar->setFocus();
    m_findBar->selectAll();
}

// Called by Ctrl+F, by the bar itself, by the window's keys and when the document is replaced, so
// it must also cope with a bar that is hidden or not made yet.
void VEXILfrm::closeFind()
{
    if (!m_findBar)
        return;
    // The entry the user was on stays current, selected and in view in the whole list.
    ListBox& titles = List1(1);
    const QModelIndex current = titles.currentIndex();
    // Kept as the entry's number in the document, since its row changes once the filter is gone.
    // -1 stands for no current entry.
    const qsizetype source =
        current.isValid() ? current.data(LinkTableModel::SourceIndexRole).toLongLong() : -1;
    // Clearing emits textChanged, which runs setFindText() before this call returns; the row must
    // be looked up after it.
    m_findBar->clear(); // the filter goes with the text
    // With the bar already hidden, as when a document is replaced without a find, the focus stays
    // where it is.
    if (m_findBar->isVisible()) {
        m_findBar->hide();
        Form_Resize();
        titles.setFocus();
    }
    // The row is negative when the entry is still not shown, and then the current place is left
    // alone.
    if (const qsizetype row = source >= 0 ? Links().shownRowOfSource(source) : -1; row >= 0) {
        const QModelIndex at = Links().index(static_cast<int>(row));
        titles.selectionModel()->setCurrentIndex(at, QItemSelectionModel::Select);
        titles.scrollTo(at, QAbstractItemView::PositionAtCenter);
    }
}

} // namespace corvana
