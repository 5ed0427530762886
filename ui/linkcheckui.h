#pragma once

#include "linkcheck/linkchecker.h"
#include "platform/progress.h"

#include <QObject>
#include <memory>

class QShortcut;

namespace corvana {

class ListBox;

// Links, Check Links on the main window: runs the checker over the URL list, shows "Checking:
// N %" on the progress display, cancels on Esc or on the menu item again, and marks each
// checked row (a mark before its title, a line in its tooltip).
class LinkCheckUi final : public QObject
{
    Q_OBJECT

public:
    // urls is List1(0), titles List1(1).
    LinkCheckUi(QWidget& window, ListBox& urls, ListBox& titles,
                std::unique_ptr<ProgressDisplay> progress);
    ~LinkCheckUi() override;

    void mnuCheckLinks_Click();
    // Another document: the marks go with the old one.
    void clear();

    LinkChecker& checker() { return *m_checker; }
    // The mark shown before the title of a row, empty when it has none.
    QString rowMark(qsizetype row) const;
    // The tooltip of a row: its URL, and what the check found on a second line.
    QString rowToolTip(qsizetype row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onProgress(qint64 done, qint64 total);
    void onFinished();

    ListBox& m_urls;
    ListBox& m_titles;
    std::unique_ptr<ProgressDisplay> m_display;
    std::unique_ptr<PercentProgress> m_percent;
    LinkChecker* m_checker;
    QShortcut* m_escape;
    const QObject* m_viewport = nullptr;
};

} // namespace corvana
