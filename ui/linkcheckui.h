#pragma once

#include "linkcheck/linkchecker.h"
#include "linktable/linktablemodel.h"
#include "platform/progress.h"
#include "session/checkresults.h"

#include <QObject>
#include <memory>
#include <vector>

class QAction;
class QShortcut;
class QStatusBar;
class QTimer;

namespace corvana {

class MessageBoxes;

// Links, Check Links on the main window: runs the checker over the table's URLs, shows
// "Checking: N %" on the progress display, cancels on Esc or on the menu item again, and gives
// each checked entry a mark before its title and a line in its tooltip. Results are kept in the
// per-user cache, so that a new check asks only what is not known to be fine.
class LinkCheckUi final : public QObject
{
    Q_OBJECT

public:
    // Results are kept in the store at storePath (made when first needed).
    LinkCheckUi(QWidget& window, LinkTableModel& table, LinkChecker& checker,
                std::unique_ptr<ProgressDisplay> progress, MessageBoxes& messages,
                QString storePath);
    ~LinkCheckUi() override;

    // Check Links: links with an OK or Moved result of the last days are not asked again.
    void mnuCheckLinks_Click();
    // Check All Links Again: every link is asked, whatever is stored.
    void mnuCheckAllAgain_Click();
    // Check Unreachable Links Again: only the links now Unreachable, with the second round's
    // time.
    void mnuCheckUnreachableAgain_Click();
    // Another document: the marks go with the old one.
    void clear();

    // Links, Check Links, Check All Links Again and Check Unreachable Links Again.
    QAction& CheckLinksAction() { return *m_checkLinks; }
    QAction& CheckAllAgainAction() { return *m_checkAllAgain; }
    QAction& CheckUnreachableAction() { return *m_checkUnreachable; }
    // Links, Update Moved Links: disabled while no moved entry has a page to move to.
    QAction& UpdateMovedAction() { return *m_updateMoved; }
    // Edit, Show Dead Links Only and Remove Dead Links: disabled until the document has
    // results; Show Dead Links Only stays current as results come in.
    QAction& ShowDeadOnlyAction() { return *m_showDeadOnly; }
    QAction& RemoveDeadAction() { return *m_removeDead; }
    // The summary at the end of the status bar, kept up to date; hidden before a check. The
    // end of a check is said in the bar's message for 10 s.
    void addSummary(QStatusBar& bar);
    // Show Dead Links Only, on or off.
    void showDeadOnly(bool on);
    // Remove Dead Links: the dead entries shown, with a message that says what was kept.
    void removeDead();
    // Update Moved Links: the moved entries take their new addresses, as one undoable step;
    // the status bar says how many.
    void updateMoved();

    bool hasResults() const { return !m_checker->results().isEmpty(); }
    // The mark and the result line of a scanned entry; empty before it is checked.
    LinkTableModel::Note note(qsizetype source) const;
    bool isDead(qsizetype source) const { return m_results.isDead(source); }

signals:
    // Results came in or were cleared (at most a few times a second during a check).
    void resultsChanged();

private:
    void startCheck(LinkChecker::Reuse reuse, const QStringList* again = nullptr);
    void onProgress(qint64 done, qint64 total);
    void onFinished(bool cancelled);
    void onResultsChanged();
    void enableUpdateMoved();

    QWidget& m_window;
    LinkTableModel& m_table;
    MessageBoxes& m_messages;
    std::unique_ptr<ProgressDisplay> m_display;
    std::unique_ptr<PercentProgress> m_percent;
    LinkChecker* m_checker; // the document's results
    QString m_storePath;
    QShortcut* m_escape;
    QTimer* m_refresh; // many results a second become one repaint of the marks
    QAction* m_checkLinks;
    QAction* m_checkAllAgain;
    QAction* m_showDeadOnly;
    QAction* m_removeDead;
    QAction* m_checkUnreachable;
    QAction* m_updateMoved;
    QStatusBar* m_statusBar = nullptr;
    CheckResults m_results;
    bool m_storeTried = false;
};

} // namespace corvana
