#include "ui/linkcheckui.h"

#include "linkcheck/resultstore.h"
#include "platform/numbers.h"
#include "services/services.h"
#include "widgets/statusline.h"

#include <QAction>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

namespace corvana {

LinkCheckUi::LinkCheckUi(QWidget& window, LinkTableModel& table, LinkChecker& checker,
                         std::unique_ptr<ProgressDisplay> progress, MessageBoxes& messages,
                         QString storePath)
    : QObject(&window), m_table(table), m_messages(messages), m_display(std::move(progress)),
      m_checker(&checker), m_storePath(std::move(storePath)),
      m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), &window)), m_refresh(new QTimer(this)),
      m_checkLinks(new QAction(QStringLiteral("Chec&k Links"), &window)),
      m_checkAllAgain(new QAction(QStringLiteral("Check &All Links Again"), &window)),
      m_showDeadOnly(new QAction(QStringLiteral("Show Dead Links &Only"), &window)),
      m_removeDead(new QAction(QStringLiteral("Remove D&ead Links"), &window))
{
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
        return VerdictNamed(verdict) == m_checker->state(urlOf(source));
    });
    m_escape->setObjectName(QStringLiteral("CheckLinksEscape"));
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, m_checker, &LinkChecker::cancel);
    connect(m_checker, &LinkChecker::progress, this, &LinkCheckUi::onProgress);
    connect(m_checker, &LinkChecker::finished, this, &LinkCheckUi::onFinished);
    connect(m_checker, &LinkChecker::storeProblem, this,
            [this](const QString& message) { m_messages.MsgBox(message); });
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(200);
    connect(m_checker, &LinkChecker::linkChecked, m_refresh, [this] {
        if (!m_refresh->isActive())
            m_refresh->start();
    });
    connect(m_refresh, &QTimer::timeout, this, &LinkCheckUi::onResultsChanged);
}

LinkCheckUi::~LinkCheckUi() = default;

void LinkCheckUi::mnuCheckLinks_Click()
{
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

void LinkCheckUi::startCheck(LinkChecker::Reuse reuse)
{
    if (!m_storeTried) {
        // Once a session: a store that failed is not tried again until the next start.
        m_storeTried = true;
        ResultStore::Opened opened = ResultStore::open(m_storePath);
        if (!opened.message.isEmpty())
            m_messages.MsgBox(opened.message);
        m_checker->setStore(std::move(opened.store));
    }
    m_percent = std::make_unique<PercentProgress>(*m_display, QStringLiteral("Checking: "));
    m_display->begin();
    m_escape->setEnabled(true);
    m_checker->start(m_table.items(LinkTableModel::Urls).toStringList(), reuse);
    onResultsChanged();
}

void LinkCheckUi::clear()
{
    m_checker->clear();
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
    auto* line = new StatusLine(&bar);
    line->setObjectName(QStringLiteral("CheckSummary"));
    bar.addPermanentWidget(line);
    auto update = [this, line] {
        const QStringList forms = summaryForms();
        line->setForms(forms);
        line->setVisible(!forms.isEmpty());
    };
    connect(this, &LinkCheckUi::resultsChanged, line, update);
    // Removals and undo change what is counted.
    connect(&m_table, &LinkTableModel::countsChanged, line, update);
    update();
}

void LinkCheckUi::onResultsChanged()
{
    m_table.notesChanged();
    m_table.verdictsChanged();
    const bool results = hasResults();
    m_showDeadOnly->setEnabled(results);
    m_removeDead->setEnabled(results);
    // New verdicts change what Show Dead Links Only shows.
    if (m_showDeadOnly->isChecked())
        showDeadOnly(true);
    emit resultsChanged();
}

void LinkCheckUi::showDeadOnly(bool on)
{
    if (on)
        m_table.setPredicate([this](qsizetype source) { return isDead(source); });
    else
        m_table.setPredicate({});
}

void LinkCheckUi::removeDead()
{
    const std::vector<qsizetype> dead = deadSources();
    qsizetype unreachable = 0;
    for (qsizetype shown = 0; shown < m_table.shownCount(); ++shown) {
        const qsizetype source = m_table.sourceIndex(m_table.rowOfShown(shown));
        unreachable += m_checker->state(urlOf(source)) == LinkState::Unreachable ? 1 : 0;
    }
    const QString kept =
        unreachable == 0
            ? QString()
            : (unreachable == 1
                   ? QStringLiteral(" Kept 1 unreachable link.")
                   : QStringLiteral(" Kept %1 unreachable links.").arg(GroupedNumber(unreachable)));
    if (dead.empty()) {
        m_messages.MsgBox(QStringLiteral("No dead links.") + kept);
        return;
    }
    const auto n = static_cast<qsizetype>(dead.size());
    m_table.removeSources(dead, QStringLiteral("Remove Dead Links"));
    m_messages.MsgBox((n == 1 ? QStringLiteral("Removed 1 dead link.")
                              : QStringLiteral("Removed %1 dead links.").arg(GroupedNumber(n))) +
                      kept);
}

void LinkCheckUi::onProgress(qint64 done, qint64 total)
{
    if (!m_percent)
        return;
    m_percent->show(total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total)
                              : 100.0);
    m_display->refresh();
}

void LinkCheckUi::onFinished()
{
    m_escape->setEnabled(false);
    m_percent.reset();
    m_display->end();
    m_refresh->stop();
    onResultsChanged();
}

QString LinkCheckUi::urlOf(qsizetype source) const
{
    return m_table.scanned(LinkTableModel::Urls).at(source);
}

LinkTableModel::Note LinkCheckUi::note(qsizetype source) const
{
    if (!hasResults())
        return {};
    const QString url = urlOf(source);
    return {StateMark(m_checker->state(url)), DescribeResult(m_checker->results().result(url))};
}

bool LinkCheckUi::isDead(qsizetype source) const
{
    return hasResults() && m_checker->state(urlOf(source)) == LinkState::Dead;
}

std::vector<qsizetype> LinkCheckUi::deadSources() const
{
    std::vector<qsizetype> dead;
    for (qsizetype shown = 0; shown < m_table.shownCount(); ++shown) {
        if (const qsizetype source = m_table.sourceIndex(m_table.rowOfShown(shown)); isDead(source))
            dead.push_back(source);
    }
    return dead;
}

QString LinkCheckUi::summary() const
{
    return summaryForms().value(0);
}

QStringList LinkCheckUi::summaryForms() const
{
    if (!hasResults())
        return {};
    return SummaryForms(
        m_checker->results().count(m_table.items(LinkTableModel::Urls).toStringList()));
}

QString LinkCheckUi::rowMark(qsizetype row) const
{
    if (row < 0 || row >= m_table.count())
        return {};
    return note(m_table.sourceIndex(row)).mark;
}

QString LinkCheckUi::rowToolTip(qsizetype row) const
{
    if (row < 0 || row >= m_table.count())
        return {};
    const qsizetype source = m_table.sourceIndex(row);
    const QString line = note(source).toolTip;
    const QString address = m_table.address(source);
    return line.isEmpty() ? address : address + QLatin1Char('\n') + line;
}

} // namespace corvana
