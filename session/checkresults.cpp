/*
 * Answers questions about a finished link check by joining two sources: the table, which knows the
 * links and which are shown, and the results, looked up by written URL. Nothing is cached here, so
 * each call reflects the table as it stands. The two commands differ in reach: removing dead links
 * touches only the links shown, while updating moved ones covers those a find hides too. Both
 * return the message for the user.
 */
#include "session/checkresults.h"

#include "platform/numbers.h"

#include <algorithm>

namespace corvana {

QString CheckedMessage(const LinkCounts& c, bool proxyDown)
{
    // notChecked counts toward the total but has no figure of its own in the message.
    const long long all = c.ok + c.moved + c.dead + c.uncertain + c.unreachable + c.notChecked;
    // One arg call with all the strings fills the places in a single pass, so a "%" within an
    // inserted text is not taken for a place marker.
    return QStringLiteral("Checked %1: %2 OK, %3 moved, %4 dead, %5 uncertain, %6 unreachable%7.")
        .arg(Counted(all, "link", "links"), GroupedNumber(c.ok), GroupedNumber(c.moved),
             GroupedNumber(c.dead), GroupedNumber(c.uncertain), GroupedNumber(c.unreachable),
             proxyDown ? QStringLiteral(" (%1)").arg(QLatin1String(kProxyNotReachable))
                       : QString());
}

QString CheckResults::urlOf(qsizetype source) const
{
    // The written URL is the key into the results, so links written alike share one result.
    return m_table.writtenUrl(source);
}

LinkState CheckResults::state(qsizetype source) const
{
    return m_results.isEmpty() ? LinkState::Unchecked : m_results.state(urlOf(source));
}

std::vector<qsizetype> CheckResults::deadSources() const
{
    std::vector<qsizetype> dead;
    for (qsizetype shown = 0; shown < m_table.shownCount(); ++shown) {
        // A position among the shown links becomes a table row, then a source index, the form
        // removeSources and isDead take.
        if (const qsizetype source = m_table.sourceIndex(m_table.rowOfShown(shown)); isDead(source))
            dead.push_back(source);
    }
    return dead;
}

qsizetype CheckResults::countShown(LinkState state) const
{
    qsizetype n = 0;
    // The parameter hides the method of the same name, hence this->.
    for (qsizetype shown = 0; shown < m_table.shownCount(); ++shown)
        n += this->state(m_table.sourceIndex(m_table.rowOfShown(shown))) == state ? 1 : 0;
    return n;
}

QStringList CheckResults::summaryForms() const
{
    if (m_results.isEmpty())
        return {};
    return SummaryForms(m_results.count(m_table.writtenUrls().toStringList()));
}

QString CheckResults::checkedMessage() const
{
    const QStringList urls = m_table.writtenUrls().toStringList();
    // Said once here, as each of those links says it in its tooltip.
    const bool proxyDown = std::any_of(urls.begin(), urls.end(), [this](const QString& url) {
        const LinkResult result = m_results.result(url);
        return result.state == LinkState::Unreachable && result.reason == kProxyNotReachable;
    });
    return CheckedMessage(m_results.count(urls), proxyDown);
}

QString CheckResults::removeDead()
{
    const std::vector<qsizetype> dead = deadSources();
    // Counted before anything is removed, and over shown links only, like the dead ones.
    const qsizetype unreachable = countShown(LinkState::Unreachable);
    const QString kept =
        unreachable == 0 ? QString()
                         : QStringLiteral(" Kept %1.")
                               .arg(Counted(unreachable, "unreachable link", "unreachable links"));
    if (dead.empty()) {
        qsizetype hidden = 0;
        // No shown link is dead at this point, so any dead link found among all those present is
        // one the find hides. With 3 of them the message says the find hides 3 dead links, rather
        // than that there are none.
        if (m_table.isFiltered()) {
            for (const qsizetype source : m_table.presentSources())
                hidden += isDead(source) ? 1 : 0;
        }
        if (hidden > 0) {
            return QStringLiteral("No dead links shown. The find hides %1.")
                       .arg(Counted(hidden, "dead link", "dead links")) +
                   kept;
        }
        return QStringLiteral("No dead links.") + kept;
    }
    const auto n = static_cast<qsizetype>(dead.size());
    m_table.removeSources(dead, QStringLiteral("Remove Dead Links"));
    return QStringLiteral("Removed %1.").arg(Counted(n, "dead link", "dead links")) + kept;
}

std::map<qsizetype, QString> CheckResults::movedAddresses() const
{
    std::map<qsizetype, QString> moved;
    if (m_results.isEmpty())
        return moved;
    for (const qsizetype source : m_table.presentSources()) {
        // A link already updated is left out, so repeating the command does not count it again.
        if (m_table.isUpdated(source))
            continue;
        const LinkResult result = m_results.result(urlOf(source));
        // A new address is taken only with a status from 200 to 299: 204 qualifies, 301 or 404
        // does not.
        if (result.state == LinkState::Moved && !result.movedTo.isEmpty() &&
            result.httpStatus >= 200 && result.httpStatus < 300)
            moved.emplace(source, result.movedTo);
    }
    return moved;
}

QString CheckResults::updateMoved()
{
    std::map<qsizetype, QString> moved = movedAddresses();
    // The count is taken before the map is moved into updateAddresses, after which its contents
    // can't be relied on.
    const auto n = static_cast<qsizetype>(moved.size());
    if (!m_table.updateAddresses(std::move(moved), QStringLiteral("Update Moved Links")))
        return QStringLiteral("No moved links to update.");
    return QStringLiteral("Updated %1.").arg(Counted(n, "moved link", "moved links"));
}

} // namespace corvana
