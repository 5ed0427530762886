#include "linkcheck/linkresult.h"

#include <QStringList>

namespace corvana {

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
    if (httpStatus <= 0)
        return QStringLiteral("no answer");
    const QString number = QString::number(httpStatus);
    const auto it = names.constFind(httpStatus);
    return it == names.constEnd() ? number : number + QLatin1Char(' ') + *it;
}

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

namespace {

// Grouped by thousands with a comma whatever the locale, as the status bar shows it.
QString Grouped(long long n)
{
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace

QString Summary(const LinkCounts& counts)
{
    QStringList parts = {
        Grouped(counts.ok) + QStringLiteral(" OK"),
        Grouped(counts.dead) + QStringLiteral(" dead"),
        Grouped(counts.moved) + QStringLiteral(" moved"),
        Grouped(counts.uncertain) + QStringLiteral(" uncertain"),
        Grouped(counts.unreachable) + QStringLiteral(" unreachable"),
    };
    if (counts.notChecked > 0)
        parts.append(Grouped(counts.notChecked) + QStringLiteral(" not checked"));
    return parts.join(QStringLiteral(" \u00b7 "));
}

LinkState LinkResults::state(const QString& url) const
{
    const auto it = m_results.constFind(url);
    return it == m_results.constEnd() ? LinkState::Unchecked : it->state;
}

LinkResult LinkResults::result(const QString& url) const
{
    return m_results.value(url);
}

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
    m_results.insert(url, std::move(result));
}

} // namespace corvana
