#include "ui/linkcheckui.h"

#include <QShortcut>
#include <QTimer>
#include <QWidget>

namespace corvana {

LinkCheckUi::LinkCheckUi(QWidget& window, LinkTableModel& table, LinkChecker& checker,
                         std::unique_ptr<ProgressDisplay> progress)
    : QObject(&window), m_table(table), m_display(std::move(progress)), m_checker(&checker),
      m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), &window)), m_refresh(new QTimer(this))
{
    m_escape->setObjectName(QStringLiteral("CheckLinksEscape"));
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, m_checker, &LinkChecker::cancel);
    connect(m_checker, &LinkChecker::progress, this, &LinkCheckUi::onProgress);
    connect(m_checker, &LinkChecker::finished, this, &LinkCheckUi::onFinished);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(200);
    connect(m_checker, &LinkChecker::linkChecked, m_refresh, [this] {
        if (!m_refresh->isActive())
            m_refresh->start();
    });
    connect(m_refresh, &QTimer::timeout, this, [this] {
        m_table.notesChanged();
        emit resultsChanged();
    });
}

LinkCheckUi::~LinkCheckUi() = default;

void LinkCheckUi::mnuCheckLinks_Click()
{
    if (m_checker->isRunning()) {
        m_checker->cancel();
        return;
    }
    m_percent = std::make_unique<PercentProgress>(*m_display, QStringLiteral("Checking: "));
    m_display->begin();
    m_escape->setEnabled(true);
    m_checker->start(m_table.items(LinkTableModel::Urls).toStringList());
    m_table.notesChanged();
    emit resultsChanged();
}

void LinkCheckUi::clear()
{
    m_checker->clear();
    m_refresh->stop();
    m_table.notesChanged();
    emit resultsChanged();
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
    m_table.notesChanged();
    emit resultsChanged();
}

QString LinkCheckUi::urlOf(qsizetype source) const
{
    return m_table.scanned(LinkTableModel::Urls).at(source);
}

LinkTableModel::Note LinkCheckUi::note(qsizetype source) const
{
    if (m_checker->results().isEmpty())
        return {};
    const QString url = urlOf(source);
    return {StateMark(m_checker->state(url)), DescribeResult(m_checker->results().result(url))};
}

bool LinkCheckUi::isDead(qsizetype source) const
{
    return !m_checker->results().isEmpty() && m_checker->state(urlOf(source)) == LinkState::Dead;
}

std::vector<qsizetype> LinkCheckUi::deadSources() const
{
    std::vector<qsizetype> dead;
    for (qsizetype row = 0; row < m_table.count(); ++row) {
        if (const qsizetype source = m_table.sourceIndex(row); isDead(source))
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
    if (m_checker->results().isEmpty())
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
