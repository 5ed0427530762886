/*
 * Turns link verdicts into text, marks and totals, and keeps the latest result for each URL. The
 * wording functions depend only on their arguments. Counting goes through LinkResults::state and
 * LinkCounts::add, and the totals then go to SummaryForms for the status bar. A URL without a
 * stored result reads as Unchecked everywhere, so callers need no separate test for a missing one.
 */
#include "linkcheck/linkresult.h"

#include "platform/numbers.h"

#include <QStringList>

namespace corvana {

// The table is built once, on the first call. A code outside it gives the bare number: 404 becomes
// "404 Not Found", while 418 becomes "418".
QString StatusText(int httpStatus)
{
    // Our own names: the reason phrase a server sends is untrusted text.
    static const QHash<int, QString> names = {
        {400, QStringLiteral("Bad Request")},
        {401, QStringLiteral("Unauthorized")},
        {403, QStringLiteral("Forbidden")},
        {404, QStringLiteral("Not Found")},
        {405, QStringLiteral("Method Not Allowed")},
        {410, QStringLiteral("Gone")},
        {429, QStringLiteral("Too Many Requests")},
        {500, QStringLiteral("Internal Server Error")},
        {501, QStringLiteral("Not Implemented")},
        {502, QStringLiteral("Bad Gateway")},
        {503, QStringLiteral("Service Unavailable")},
        {504, QStringLiteral("Gateway Timeout")},
    };
    // 0 is how a result says that no status came, so it must not be shown as a code.
    if (httpStatus <= 0)
        return QStringLiteral("no answer");
    const QString number = QString::number(httpStatus);
    const auto it = names.constFind(httpStatus);
    return it == names.constEnd() ? number : number + QLatin1Char(' ') + *it;
}

// The switch has no default, so a compiler can warn when a new LinkState has no text here. The
// return after it covers a value outside the enum.
QString DescribeResult(const LinkResult& result)
{
    switch (result.state) {
    case LinkState::Unchecked:
        return {};
    case LinkState::NotChecked:
        return QStringLiteral("Not checked: not a web address");
    case LinkState::Ok:
        return QStringLiteral("OK");
    case LinkState::Moved:
        return QStringLiteral("Moved to ") + result.movedTo;
    case LinkState::Dead:
        return QStringLiteral("Dead: ") + result.reason;
    case LinkState::Uncertain:
        return QStringLiteral("Uncertain: ") + result.reason;
    case LinkState::Unreachable:
        return QStringLiteral("Unreachable: ") + result.reason;
    }
    return {};
}

// The whole word has to match: "OK" and "ok" are found, "okay" is not. Unchecked and NotChecked
// have no word, so a find term cannot ask for them. An empty optional lets the caller treat the
// word as ordinary text.
std::optional<LinkState> VerdictNamed(QStringView word)
{
    static const std::pair<QLatin1String, LinkState> names[] = {
        {QLatin1String("ok"), LinkState::Ok},
        {QLatin1String("moved"), LinkState::Moved},
        {QLatin1String("dead"), LinkState::Dead},
        {QLatin1String("unreachable"), LinkState::Unreachable},
        {QLatin1String("uncertain"), LinkState::Uncertain},
    };
    for (const auto& [name, state] : names) {
        if (word.compare(name, Qt::CaseInsensitive) == 0)
            return state;
    }
    return std::nullopt;
}

// Unchecked gives an empty string, so a row without a result shows no mark. A new state needs its
// own case here, or it would look unchecked as well.
QString StateMark(LinkState state)
{
    switch (state) {
    case LinkState::Unchecked:
        return {};
    case LinkState::NotChecked:
        return QStringLiteral("\u2013"); // en dash
    case LinkState::Ok:
        return QStringLiteral("\u2713"); // check mark
    case LinkState::Moved:
        return QStringLiteral("\u2192"); // right arrow
    case LinkState::Dead:
        return QStringLiteral("\u2717"); // ballot x
    case LinkState::Uncertain:
        return QStringLiteral("?");
    case LinkState::Unreachable:
        return QStringLiteral("\u2298"); // circled slash
    }
    return {};
}

void LinkCounts::add(LinkState state)
{
    switch (state) {
    // Left out of every total, so the counts can add up to less than the number of entries while a
    // check is still running.
    case LinkState::Unchecked:
        break;
    case LinkState::NotChecked:
        ++notChecked;
        break;
    case LinkState::Ok:
        ++ok;
        break;
    case LinkState::Moved:
        ++moved;
        break;
    case LinkState::Dead:
        ++dead;
        break;
    case LinkState::Uncertain:
        ++uncertain;
        break;
    case LinkState::Unreachable:
        ++unreachable;
        break;
    }
}

// The first form is the full one, so the order in SummaryForms matters here.
QString Summary(const LinkCounts& counts)
{
    return SummaryForms(counts).constFirst();
}

// Widest first, so that a caller can take the first form that fits. With 3 OK, 1 dead and nothing
// else, the first is "3 OK · 1 dead · 0 moved · 0 uncertain · 0 unreachable", the second drops "3
// OK" and the third is "1 dead". Zeros are shown, except for entries not checked.
QStringList SummaryForms(const LinkCounts& counts)
{
    const QString dead = GroupedNumber(counts.dead) + QStringLiteral(" dead");
    QStringList rest = {
        dead,
        GroupedNumber(counts.moved) + QStringLiteral(" moved"),
        GroupedNumber(counts.uncertain) + QStringLiteral(" uncertain"),
        GroupedNumber(counts.unreachable) + QStringLiteral(" unreachable"),
    };
    if (counts.notChecked > 0)
        rest.append(GroupedNumber(counts.notChecked) + QStringLiteral(" not checked"));
    const QString separator = QStringLiteral(" \u00b7 ");
    const QString withoutOk = rest.join(separator);
    return {GroupedNumber(counts.ok) + QStringLiteral(" OK") + separator + withoutOk, withoutOk,
            dead};
}

// Looks the entry up without copying its strings, which matters as count() calls this for every
// entry.
LinkState LinkResults::state(const QString& url) const
{
    const auto it = m_results.constFind(url);
    return it == m_results.constEnd() ? LinkState::Unchecked : it->state;
}

LinkResult LinkResults::result(const QString& url) const
{
    // A missing key gives a default LinkResult: Unchecked, status 0 and empty texts.
    return m_results.value(url);
}

// Walks the whole table, and the order is the hash's, so a caller that shows the list has to sort
// it. Each URL appears once, however many entries share it.
QStringList LinkResults::urlsIn(LinkState state) const
{
    QStringList urls;
    for (auto it = m_results.constBegin(); it != m_results.constEnd(); ++it) {
        if (it->state == state)
            urls.append(it.key());
    }
    return urls;
}

void LinkResults::set(const QString& url, LinkResult result)
{
    // Replaces an earlier result for the same URL as a whole, so no old reason or address is left
    // behind.
    m_results.insert(url, std::move(result));
}

} // namespace corvana
