#pragma once

#include "linkcheck/linkresult.h"
#include "linktable/linktablemodel.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace corvana {

// What a link check's results mean for the document's table: which entries are dead, the
// summaries, and Remove Dead Links. Entries are read by their URL text, as the checker keys
// its results.
class CheckResults
{
public:
    CheckResults(LinkTableModel& table, const LinkResults& results)
        : m_table(table), m_results(results)
    {
    }

    LinkState state(qsizetype source) const;
    bool isDead(qsizetype source) const { return state(source) == LinkState::Dead; }
    // The dead entries shown (all of the table's when no filter is on), by source index.
    std::vector<qsizetype> deadSources() const;
    // The summary forms over the entries still in the table (SummaryForms); empty before a
    // check.
    QStringList summaryForms() const;
    // "Checked 7,753 links: 4,367 OK, 294 moved, 1,091 dead, 496 uncertain, 1,471 unreachable.",
    // which says once when the proxy could not be reached.
    QString checkedMessage() const;
    // Removes the dead entries shown as one undoable step; what to tell the user.
    QString removeDead();
    // The entries still in the table that moved to a page that answers (2xx), not yet updated
    // to it: where each moved to, by source index.
    std::map<qsizetype, QString> movedAddresses() const;
    // Gives each of those entries the address it moved to, as one undoable step; what to tell
    // the user.
    QString updateMoved();

private:
    QString urlOf(qsizetype source) const;
    qsizetype countShown(LinkState state) const;

    LinkTableModel& m_table;
    const LinkResults& m_results;
};

// "Checked N links: ..." for these counts; with proxyDown, "... 3 unreachable (proxy not
// reachable)."
QString CheckedMessage(const LinkCounts& counts, bool proxyDown = false);

} // namespace corvana
