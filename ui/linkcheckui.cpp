/*
 * Connects the link check commands, the checker and the table. A command ends in startCheck(),
 * which opens the result store the first time, sets up the progress display and starts the
 * checker. Results come back as signals: single links are gathered by a short timer, and the end
 * of a check closes the display. Both paths meet in onResultsChanged(), which updates the table,
 * the commands and the dead links filter before telling listeners.
 */
#include "ui/linkcheckui.h"

#include "linkcheck/resultstore.h"
#include "platform/numbers.h"
#include "services/services.h"
#include "widgets/statusline.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

namespace corvana {

LinkCheckUi::LinkCheckUi(QWidget& window, LinkTableModel& table, LinkChecker& checker,
                         std::unique_ptr<ProgressDisplay> progress, MessageBoxes& messages,
                         QString storePath)
    : QObject(&window), m_window(window), m_table(table), m_messages(messages),
      m_display(std::move(progress)), m_checker(&checker), m_storePath(std::move(storePath)),
      m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), &window)), m_refresh(new QTimer(this)),
      m_checkLinks(new QAction(QStringLiteral("Chec&k Links"), &window)),
      m_checkAllAgain(new QAction(QStringLiteral("Check &All Links Again"), &window)),
      m_showDeadOnly(new QAction(QStringLiteral("Show Dead Links &Only"), &window)),
      m_removeDead(new QAction(QStringLiteral("Remove D&ead Links"), &window)),
      m_checkUnreachable(new QAction(QStringLiteral("Check U&nreachable Links Again"), &window)),
      m_updateMoved(new QAction(QStringLiteral("&Update Moved Links"), &window)),
      m_results(table, checker.results())
{
    m_checkUnreachable->setObjectName(QStringLiteral("mnuCheckUnreachableAgain"));
    m_checkUnreachable->setEnabled(false);
    connect(m_checkUnreachable, &QAction::triggered, this,
            &LinkCheckUi::mnuCheckUnreachableAgain_Click);
    m_updateMoved->setObjectName(QStringLiteral("mnuUpdateMoved"));
    m_updateMoved->setEnabled(false);
    connect(m_updateMoved, &QAction::triggered, this, &LinkCheckUi::updateMoved);
    // Removals, undo and updates change what there is to update.
    connect(&m_table, &LinkTableModel::countsChanged, this, &LinkCheckUi::enableUpdateMoved);
    connect(&m_table, &LinkTableModel::addressesChanged, this, &LinkCheckUi::enableUpdateMoved);
    m_checkLinks->setObjectName(QStringLiteral("mnuCheckLinks"));
    connect(m_checkLinks, &QAction::triggered, this, &LinkCheckUi::mnuCheckLinks_Click);
    m_checkAllAgain->setObjectName(QStringLiteral("mnuCheckAllAgain"));
    connect(m_checkAllAgain, &QAction::triggered, this, &LinkCheckUi::mnuCheckAllAgain_Click);
    m_showDeadOnly->setObjectName(QStringLiteral("mnuShowDeadOnly"));
    m_showDeadOnly->setCheckable(true);
    connect(m_showDeadOnly, &QAction::toggled, this, &LinkCheckUi::showDeadOnly);
    m_removeDead->setObjectName(QStringLiteral("mnuRemoveDead"));
    connect(m_removeDead, &QAction::triggered, this, &LinkCheckUi::removeDead);
    m_showDeadOnly->setEnabled(hasResults());
    m_removeDead->setEnabled(hasResults());
    m_table.setVerdictTest([this](qsizetype source, const QString& verdict) {
        return VerdictNamed(verdict) == m_results.state(source);
    });
    m_escape->setObjectName(QStringLiteral("CheckLinksEscape"));
    // Escape is taken only while a check runs; otherwise this shortcut would claim the key from
    // the rest of the window.
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, m_checker, &LinkChecker::cancel);
    connect(m_checker, &LinkChecker::progress, this, &LinkCheckUi::onProgress);
    connect(m_checker, &LinkChecker::finished, this, &LinkCheckUi::onFinished);
    connect(m_checker, &LinkChecker::storeProblem, this,
            [this](const QString& message) { m_messages.MsgBox(message); });
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(200);
    connect(m_checker, &LinkChecker::linkChecked, m_refresh, [this] {
        // The timer is left alone while it runs, so 50 links checked within 200 ms cause one
        // refresh. Restarting it for each link would put the refresh off for as long as links kept
        // coming quickly.
        if (!m_refresh->isActive())
            m_refresh->start();
    });
    connect(m_refresh, &QTimer::timeout, this, &LinkCheckUi::onResultsChanged);
}

LinkCheckUi::~LinkCheckUi() = default;

void LinkCheckUi::mnuCheckLinks_Click()
{
    // The same command stops a running check; starting again takes another click.
    if (m_checker->isRunning()) {
        m_checker->cancel();
        return;
    }
    startCheck(LinkChecker::Reuse::FreshResults);
}

void LinkCheckUi::mnuCheckAllAgain_Click()
{
    if (m_checker->isRunning())
        m_checker->cancel();
    startCheck(LinkChecker::Reuse::AskAll);
}

void LinkCheckUi::mnuCheckUnreachableAgain_Click()
{
    if (m_checker->isRunning())
        m_checker->cancel();
    QStringList unreachable;
    // Only entries still in the list are asked for, by the address they would be saved with, so an
    // updated entry is checked at its new one.
    for (const qsizetype source : m_table.presentSources()) {
        if (m_results.state(source) == LinkState::Unreachable)
            unreachable.append(m_table.writtenUrl(source));
    }
    startCheck(LinkChecker::Reuse::AskAll, &unreachable);
}

// Starts a check of the whole list, or of the addresses in again when it is given; reuse matters
// only for the whole list.
void LinkCheckUi::startCheck(LinkChecker::Reuse reuse, const QStringList* again)
{
    if (!m_storeTried) {
        // Once a session: a store that failed is not tried again until the next start.
        m_storeTried = true;
        ResultStore::Opened opened = ResultStore::open(m_storePath);
        if (!opened.message.isEmpty())
            m_messages.MsgBox(opened.message);
        // Handed over before the checker starts, so the first check already has it.
        m_checker->setStore(std::move(opened.store));
    }
    // Made anew for each check and dropped in onFinished(); its presence tells onProgress() that a
    // check is being shown.
    m_percent = std::make_unique<PercentProgress>(*m_display, QStringLiteral("Checking: "));
    m_display->begin();
    m_escape->setEnabled(true);
    if (again)
        m_checker->startAgain(*again);
    else
        m_checker->start(m_table.writtenUrls().toStringList(), reuse);
    // Brings the commands and the table up to date at once instead of waiting for the first link.
    onResultsChanged();
}

void LinkCheckUi::clear()
{
    m_checker->clear();
    // A refresh still pending is not needed, as onResultsChanged() is called directly below.
    m_refresh->stop();
    if (m_showDeadOnly->isChecked()) {
        const QSignalBlocker quiet(m_showDeadOnly); // the filter goes here, once
        m_showDeadOnly->setChecked(false);
        m_table.setPredicate({});
    }
    onResultsChanged();
}

void LinkCheckUi::addSummary(QStatusBar& bar)
{
    // Until this is set there is no status bar to write to, which is why the messages elsewhere
    // test it for null.
    m_statusBar = &bar;
    auto* line = new StatusLine(&bar);
    line->setObjectName(QStringLiteral("CheckSummary"));
    bar.addPermanentWidget(line);
    // Run on each signal and once right away, so the line starts out hidden when there is nothing
    // to sum up.
    auto update = [this, line] {
        const QStringList forms = m_results.summaryForms();
        line->setForms(forms);
        line->setVisible(!forms.isEmpty());
    };
    connect(this, &LinkCheckUi::resultsChanged, line, update);
    // Removals and undo change what is counted.
    connect(&m_table, &LinkTableModel::countsChanged, line, update);
    update();
}

// The table hears first that its notes and verdicts changed, then the commands and the filter
// follow. Listeners come last and so find all of it up to date.
void LinkCheckUi::onResultsChanged()
{
    m_table.notesChanged();
    m_table.verdictsChanged();
    const bool results = hasResults();
    m_showDeadOnly->setEnabled(results);
    m_removeDead->setEnabled(results);
    m_checkUnreachable->setEnabled(results);
    enableUpdateMoved();
    // New verdicts change what Show Dead Links Only shows.
    if (m_showDeadOnly->isChecked())
        showDeadOnly(true);
    emit resultsChanged();
}

void LinkCheckUi::showDeadOnly(bool on)
{
    // The predicate asks for the current verdict whenever the table tests an entry, but a new
    // verdict does not make the table test again; onResultsChanged() sets the predicate anew for
    // that.
    if (on)
        m_table.setPredicate([this](qsizetype source) { return isDead(source); });
    else
        m_table.setPredicate({});
}

void LinkCheckUi::removeDead()
{
    // The removal is done before the box opens, which then shows the message it returned.
    m_messages.MsgBox(m_results.removeDead());
}

void LinkCheckUi::updateMoved()
{
    const QString message = m_results.updateMoved();
    if (m_statusBar)
        m_statusBar->showMessage(message, 10000);
}

void LinkCheckUi::enableUpdateMoved()
{
    // Enabled only while some entry has a moved address left to take over.
    m_updateMoved->setEnabled(!m_results.movedAddresses().empty());
}

void LinkCheckUi::onProgress(qint64 done, qint64 total)
{
    if (!m_percent)
        return;
    // With 30 of 120 links done this shows 25; a total of 0 counts as complete and avoids dividing
    // by zero.
    m_percent->show(total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total)
                              : 100.0);
    m_display->refresh();
}

void LinkCheckUi::onFinished(bool cancelled)
{
    m_escape->setEnabled(false);
    // The percentage writes to the display, so it goes before the display is ended.
    m_percent.reset();
    m_display->end();
    m_refresh->stop();
    // Runs for a cancelled check too, so the results it did get are shown; only the closing
    // message and the alert are left out.
    onResultsChanged();
    if (cancelled)
        return;
    if (m_statusBar)
        m_statusBar->showMessage(m_results.checkedMessage(), 10000);
    // A check of thousands of links runs while the user does something else.
    if (!m_window.isActiveWindow())
        QApplication::alert(&m_window);
}

LinkTableModel::Note LinkCheckUi::note(qsizetype source) const
{
    if (!hasResults())
        return {};
    const QString url = m_table.writtenUrl(source);
    // Looked up by the address as it would be saved, so entries sharing one address get the same
    // mark.
    const LinkState state = m_checker->state(url);
    // An updated entry's tooltip already says where it moved from.
    if (m_table.isUpdated(source))
        return {StateMark(state), {}};
    return {StateMark(state), DescribeResult(m_checker->results().result(url))};
}

} // namespace corvana
