/*
 * Turns the typed find text into terms and runs them over a cache of folded titles, folded
 * addresses and lower-cased hosts. Parse gives either terms or a problem, never both, and stores
 * hosts and verdicts in one fixed form so that later steps can compare them byte by byte.
 * FindCache::matches takes the terms in order, each searching only what the one before left. Is
 * and Folder terms remove nothing here, so a caller has to apply them to the result. When narrows
 * says yes, an earlier result can be handed back as `among`; the lists passed around are ascending
 * source indexes.
 */
#include "linktable/findquery.h"

#include <QUrl>
#include <algorithm>
#include <iterator>

namespace corvana {

namespace {

struct Prefix
{
    QLatin1StringView name;
    FindTerm::Field field;
};

constexpr Prefix kPrefixes[] = {
    {QLatin1StringView("site:"), FindTerm::Field::Site},
    {QLatin1StringView("url:"), FindTerm::Field::Url},
    {QLatin1StringView("title:"), FindTerm::Field::Title},
    {QLatin1StringView("is:"), FindTerm::Field::Is},
    {QLatin1StringView("folder:"), FindTerm::Field::Folder},
};

// Lower case, because Parse lowers the typed verdict before looking it up here.
constexpr QLatin1StringView kVerdicts[] = {
    QLatin1StringView("dead"), QLatin1StringView("unreachable"), QLatin1StringView("uncertain"),
    QLatin1StringView("moved"), QLatin1StringView("ok"), QLatin1StringView("duplicate"),
    QLatin1StringView("similar")};

bool IsAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The lower-case ASCII form of a host; empty when it has no such form.
std::string AsciiHost(QStringView host)
{
    if (IsAscii(host))
        return host.toString().toLower().toStdString();
    // toAce gives an empty result for a name it can't convert. Parse then reports a problem, and
    // HostOf says the address has no host.
    return QUrl::toAce(host.toString()).toLower().toStdString();
}

// Splits at blanks outside quotes; a quote mark itself is not part of the term.
QStringList Words(const QString& text)
{
    QStringList words;
    QString word;
    bool quoted = false;
    // Tells an empty quoted word from no word at all: "" gives one empty term, while two blanks in
    // a row give none. With title:"two words" x the words are title:two words and x.
    bool started = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            started = true;
        } else if (c.isSpace() && !quoted) {
            if (started)
                words.append(word);
            word.clear();
            started = false;
        } else {
            word.append(c);
            started = true;
        }
    }
    // The last word has no blank behind it to end it. A quote left open runs to the end of the
    // text and still gives its word here.
    if (started)
        words.append(word);
    return words;
}

} // namespace

FindQuery FindQuery::Parse(const QString& text)
{
    FindQuery query;
    for (const QString& word : Words(text)) {
        FindTerm term{FindTerm::Field::Any, word};
        for (const Prefix& prefix : kPrefixes) {
            if (word.startsWith(prefix.name, Qt::CaseInsensitive)) {
                term = {prefix.field, word.mid(prefix.name.size())};
                break;
            }
        }
        if (term.text.isEmpty()) {
            if (term.field == FindTerm::Field::Any)
                continue; // "" alone says nothing
            query.problem = QStringLiteral("\"%1\" needs something after it, as in %2")
                                .arg(word, term.field == FindTerm::Field::Site
                                               ? QStringLiteral("site:example.org")
                                           : term.field == FindTerm::Field::Folder
                                               ? QStringLiteral("folder:Dev")
                                               : word + QStringLiteral("python"));
            break;
        }
        if (term.field == FindTerm::Field::Is) {
            const QString verdict = term.text.toLower();
            if (std::find(std::begin(kVerdicts), std::end(kVerdicts), verdict) ==
                std::end(kVerdicts)) {
                query.problem = QStringLiteral("\"%1\" is not a verdict; write is:dead, "
                                               "is:unreachable, is:uncertain, is:moved, is:ok, "
                                               "is:duplicate or is:similar")
                                    .arg(word);
                break;
            }
            // Kept in lower case so that is:Dead and is:dead are equal terms, in narrows as well.
            term.text = verdict;
        }
        if (term.field == FindTerm::Field::Site) {
            QString host = term.text.trimmed();
            // HostOf drops trailing dots too, so "example.org." finds what "example.org" does. A
            // text of dots alone ends up empty and is refused below.
            while (host.endsWith(u'.'))
                host.chop(1);
            const std::string ascii = AsciiHost(host);
            // A slash or colon means that a URL or a port was typed, as in site:a.org:80. Cached
            // hosts carry no port, so such a term is reported rather than left to match nothing.
            if (ascii.empty() || host.contains(u'/') || host.contains(u':')) {
                query.problem =
                    QStringLiteral("\"%1\" is not a host name; write it as site:example.org")
                        .arg(term.text);
                break;
            }
            term.text = QString::fromStdString(ascii);
        }
        query.terms.push_back(std::move(term));
    }
    // Terms read before the bad one go as well, so a half-read query can't pass for a complete
    // one.
    if (!query.problem.isEmpty())
        query.terms.clear();
    return query;
}

bool FindQuery::narrows(const FindQuery& before) const
{
    // With no earlier terms there is no last one to compare, and size() - 1 below would wrap
    // around. Extra terms at the end are fine, since each can only take entries away: from
    // "title:py doc" to "title:py docs new" still narrows.
    if (!problem.isEmpty() || !before.problem.isEmpty() || before.terms.empty() ||
        terms.size() < before.terms.size())
        return false;
    // Every earlier term stays as it was, but the last may have grown: a longer text to
    // contain matches fewer entries; a longer host does not.
    const std::size_t last = before.terms.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
        if (terms[i] != before.terms[i])
            return false;
    }
    const FindTerm& now = terms[last];
    const FindTerm& was = before.terms[last];
    if (now.field != was.field)
        return false;
    // These match whole values, so a longer text can reach entries the shorter one missed:
    // site:example.com finds hosts that site:example.co did not.
    if (now.field == FindTerm::Field::Site || now.field == FindTerm::Field::Is ||
        now.field == FindTerm::Field::Folder)
        return now.text == was.text;
    // Compared in the folded form the index searches, and text may have grown at either end. A
    // combining accent typed after "cafe" composes with the "e", so the new text no longer
    // contains the old one and a full search is needed.
    return FoldForFind(now.text).contains(FoldForFind(was.text));
}

std::string HostOf(QStringView address)
{
    const qsizetype colon = address.indexOf(u':');
    if (colon <= 0 || address.mid(colon + 1, 2) != u"//")
        return {};
    QStringView rest = address.mid(colon + 3);
    qsizetype end = rest.size();
    for (const QChar stop : {u'/', u'?', u'#', u'\\'}) {
        if (const qsizetype at = rest.indexOf(stop); at >= 0)
            end = std::min(end, at);
    }
    QStringView host = rest.left(end);
    if (const qsizetype at = host.lastIndexOf(u'@'); at >= 0)
        host = host.mid(at + 1);
    if (host.startsWith(u'[')) { // an IPv6 address, port after the bracket
        const qsizetype close = host.indexOf(u']');
        // The brackets stay and the port goes: "[::1]:80" gives "[::1]". Without a closing bracket
        // there is no host.
        return close > 0 ? host.left(close + 1).toString().toLower().toStdString() : std::string();
    }
    if (const qsizetype port = host.lastIndexOf(u':'); port >= 0)
        host = host.left(port);
    while (host.endsWith(u'.'))
        host.chop(1);
    return host.isEmpty() ? std::string() : AsciiHost(host);
}

// The callbacks are used only during construction. addressOf is called twice for each entry, once
// for the index and once for the host, and has to give the same address both times.
FindCache::FindCache(qsizetype count, const std::function<QString(qsizetype)>& titleOf,
                     const std::function<QString(qsizetype)>& addressOf)
    : m_titles(count, [&](qsizetype i) { return QStringList{titleOf(i)}; }),
      m_addresses(count, [&](qsizetype i) { return QStringList{addressOf(i)}; })
{
    m_hostEnd.reserve(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        m_hosts += HostOf(addressOf(i));
        // An entry without a host repeats the end before it: "a.org", none and "b.com" are stored
        // as "a.orgb.com" with the ends 5, 5 and 10. The ends are 32-bit, which bounds the length
        // of all hosts together.
        m_hostEnd.push_back(static_cast<std::uint32_t>(m_hosts.size()));
    }
    m_hosts.shrink_to_fit();
}

qsizetype FindCache::bytes() const
{
    return m_titles.bytes() + m_addresses.bytes() + static_cast<qsizetype>(m_hosts.capacity()) +
           static_cast<qsizetype>(m_hostEnd.capacity() * sizeof(std::uint32_t));
}

// Expects term.text as Parse leaves it. Every branch returns ascending indexes, which the union
// below and the next term's search rely on.
std::vector<qsizetype> FindCache::termMatches(const FindTerm& term,
                                              const std::vector<qsizetype>* among) const
{
    auto search = [&](const FindIndex& index) {
        return among ? index.matches(term.text, *among) : index.matches(term.text);
    };
    switch (term.field) {
    case FindTerm::Field::Title:
        return search(m_titles);
    case FindTerm::Field::Url:
        return search(m_addresses);
    case FindTerm::Field::Any: {
        const std::vector<qsizetype> titles = search(m_titles);
        const std::vector<qsizetype> addresses = search(m_addresses);
        std::vector<qsizetype> either;
        either.reserve(std::max(titles.size(), addresses.size()));
        // Both lists are ascending, so the union stays so, and an entry found by title and address
        // appears once.
        std::set_union(titles.begin(), titles.end(), addresses.begin(), addresses.end(),
                       std::back_inserter(either));
        return either;
    }
    case FindTerm::Field::Is: // decided by the table, whose verdicts change
    case FindTerm::Field::Folder:
        // Lets every candidate through. The query without terms returns before it gets to
        // termMatches, so this doesn't recurse.
        return among ? *among : matches(FindQuery{}, nullptr);
    case FindTerm::Field::Site:
        break;
    }
    const std::string site = term.text.toStdString();
    auto matchesSite = [&](qsizetype i) {
        const std::size_t start = i == 0 ? 0 : m_hostEnd[static_cast<std::size_t>(i) - 1];
        const std::string_view host(m_hosts.data() + start,
                                    m_hostEnd[static_cast<std::size_t>(i)] - start);
        if (!host.ends_with(site))
            return false;
        return host.size() == site.size() || host[host.size() - site.size() - 1] == '.';
    };
    std::vector<qsizetype> out;
    if (among) {
        std::copy_if(among->begin(), among->end(), std::back_inserter(out), matchesSite);
    } else {
        for (qsizetype i = 0; i < static_cast<qsizetype>(m_hostEnd.size()); ++i) {
            if (matchesSite(i))
                out.push_back(i);
        }
    }
    return out;
}

std::vector<qsizetype> FindCache::matches(const FindQuery& query,
                                          const std::vector<qsizetype>* among) const
{
    // Has to come before the test for no terms: a query with a problem has none either, and would
    // match everything.
    if (!query.problem.isEmpty())
        return {};
    if (query.terms.empty()) {
        if (among)
            return *among;
        std::vector<qsizetype> all(m_hostEnd.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<qsizetype>(i);
        return all;
    }
    // The first term searches the whole block at once; the others only what is left.
    std::vector<qsizetype> left = termMatches(query.terms.front(), among);
    // termMatches builds a new list before `left` is overwritten, so `left` can be both input and
    // result.
    for (std::size_t t = 1; t < query.terms.size() && !left.empty(); ++t)
        left = termMatches(query.terms[t], &left);
    return left;
}

} // namespace corvana
