#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

enum class LinkState {
    Unchecked,  // no result (yet): never checked, or the check was cancelled first
    NotChecked, // not an http: or https: address, so it is left alone
    Ok,
    Moved,
    Dead,        // gone: 404 or 410, or a host name that does not exist
    Uncertain,   // any other answer: 401, 403, 429, 5xx, odd codes, garbled replies
    Unreachable, // no answer: time-out, refused, reset, TLS failure, DNS failure, redirect loop
};

struct LinkResult
{
    LinkState state = LinkState::Unchecked;
    int httpStatus = 0; // the last status the server gave; 0 when none
    QString reason;     // why not OK: "404 Not Found", "no such host", "timed out"...
    QString movedTo;    // where a permanent redirect leads; empty when none
};

// Why a link that goes through a proxy got no answer when the proxy itself cannot be reached.
inline constexpr char kProxyNotReachable[] = "proxy not reachable";

// "404 Not Found" for the codes a checker meets often, the bare number otherwise.
QString StatusText(int httpStatus);

// One line for a row's tooltip: "OK", "Moved to https://...", "Dead: 404 Not Found"...
QString DescribeResult(const LinkResult& result);

// The verdict a word names, as a find term spells it: "ok", "moved", "dead", "unreachable",
// "uncertain" (any case); none for other words.
std::optional<LinkState> VerdictNamed(QStringView word);

// A short mark for a row.
QString StateMark(LinkState state);

struct LinkCounts
{
    long long ok = 0;
    long long dead = 0;
    long long moved = 0;
    long long uncertain = 0;
    long long notChecked = 0;
    long long unreachable = 0;

    void add(LinkState state);
};

// For the status bar: "4,180 OK · 512 dead · 96 moved · 40 uncertain · 12 unreachable", and the
// entries left alone when there are any.
QString Summary(const LinkCounts& counts);
// The summary, then shorter forms for a narrow status bar: without the OK count, then the
// dead count alone.
QStringList SummaryForms(const LinkCounts& counts);

// Results keyed by the URL text as it stands in the link table.
class LinkResults
{
public:
    LinkState state(const QString& url) const;
    // Unchecked with nothing else when the URL has no result.
    LinkResult result(const QString& url) const;
    bool isEmpty() const { return m_results.isEmpty(); }
    qsizetype size() const { return m_results.size(); }
    void set(const QString& url, LinkResult result);
    void clear() { m_results.clear(); }
    QStringList urlsIn(LinkState state) const;

    // Counts entries, so a URL listed twice counts twice, as the list shows it.
    template <typename Urls> LinkCounts count(const Urls& urls) const
    {
        LinkCounts counts;
        for (const QString& url : urls)
            counts.add(state(url));
        return counts;
    }

private:
    QHash<QString, LinkResult> m_results;
};

} // namespace corvana
