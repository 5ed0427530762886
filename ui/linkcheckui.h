#pragma once

#include "linkcheck/linkchecker.h"
#include "linktable/linktablemodel.h"
#include "platform/progress.h"

#include <QObject>
#include <memory>
#include <vector>

class QShortcut;
class QTimer;

namespace corvana {

// Links, Check Links on the main window: runs the checker over the table's URLs, shows
// "Checking: N %" on the progress display, cancels on Esc or on the menu item again, and gives
// each checked entry a mark before its title and a line in its tooltip.
class LinkCheckUi final : public QObject
{
    Q_OBJECT

public:
    LinkCheckUi(QWidget& window, LinkTableModel& table, LinkChecker& checker,
                std::unique_ptr<ProgressDisplay> progress);
    ~LinkCheckUi() override;

    void mnuCheckLinks_Click();
    // Another document: the marks go with the old one.
    void clear();

    LinkChecker& checker() { return *m_checker; }
    // The mark and the result line of a scanned entry; empty before it is checked.
    LinkTableModel::Note note(qsizetype source) const;
    bool isDead(qsizetype source) const;
    // The dead entries still in the table, by source index.
    std::vector<qsizetype> deadSources() const;
    // "4,180 OK · 512 dead · …" over the entries still in the table; empty before a check.
    QString summary() const;
    // The summary and its shorter forms (SummaryForms); empty before a check.
    QStringList summaryForms() const;

    // By table row, as the lists count.
    QString rowMark(qsizetype row) const;
    QString rowToolTip(qsizetype row) const;

signals:
    // Results came in or were cleared (at most a few times a second during a check).
    void resultsChanged();

private:
    void onProgress(qint64 done, qint64 total);
    void onFinished();
    QString urlOf(qsizetype source) const;

    LinkTableModel& m_table;
    std::unique_ptr<ProgressDisplay> m_display;
    std::unique_ptr<PercentProgress> m_percent;
    LinkChecker* m_checker; // the document's results
    QShortcut* m_escape;
    QTimer* m_refresh; // many results a second become one repaint of the marks
};

} // namespace corvana
