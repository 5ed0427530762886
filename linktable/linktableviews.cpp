// The views of the link table: the find and the scope, copies of an entry, folders the user
// dropped, and how an address is read.
#include "linktable/linktablemodel.h"

#include "linktable/duplicates.h"
#include "platform/htmlescape.h"
#include "platform/numbers.h"

#include <QStringList>
#include <algorithm>

namespace corvana {

// One undo step over m_dropped. dropFolders() hands it only folders that are not dropped at that
// moment, so undo() can clear every one of these flags without bringing back a folder that an
// earlier step dropped.
class LinkTableModel::DropFoldersCommand final : public QUndoCommand
{
public:
    DropFoldersCommand(LinkTableModel& model, std::vector<int> folders, const QString& label)
        : QUndoCommand(label), m_model(model), m_folders(std::move(folders))
    {
    }
    void redo() override { mark(true); }
    void undo() override { mark(false); }

private:
    void mark(bool dropped)
    {
        for (const int f : m_folders) {
            // m_dropped grows only as far as a folder number needs: dropping folder 5 while it
            // holds 2 flags resizes it to 6, the new ones false. An undo clears flags but leaves
            // the length.
            if (static_cast<std::size_t>(f) >= m_model.m_dropped.size())
                m_model.m_dropped.resize(static_cast<std::size_t>(f) + 1, false);
            m_model.m_dropped[static_cast<std::size_t>(f)] = dropped;
        }
        emit m_model.droppedFoldersChanged();
    }
    LinkTableModel& m_model;
    std::vector<int> m_folders;
};

QString LinkTableModel::shownAddress(qsizetype source) const
{
    if (const auto updated = m_updated.find(source); updated != m_updated.end())
        return updated->second.left(kShownBytes);
    // Shortened before it is decoded, so a URL of megabytes is never decoded whole for one row.
    const QString url = m_urls.shortened(source, kShownBytes);
    return addressDecoder() ? addressDecoder()(url) : url;
}

QString LinkTableModel::address(qsizetype source) const
{
    // An updated address is kept as plain text. Passing it through the decoder would turn a
    // literal "&amp;" in it into "&".
    if (const auto updated = m_updated.find(source); updated != m_updated.end())
        return updated->second;
    return originalAddress(source);
}

QString LinkTableModel::originalAddress(qsizetype source) const
{
    const QString url = m_urls.at(source);
    return addressDecoder() ? addressDecoder()(url) : url;
}

const LinkTableModel::WrittenAddresses& LinkTableModel::writtenAddresses() const
{
    // Built once and kept until setUpdated() resets it. The address a?x=1&y=2 becomes
    // a?x=1&amp;y=2 here, so decoding it like a scanned URL gives the address back. The map is
    // walked in key order, which keeps sources ascending and items[k] the text of sources[k].
    if (!m_written) {
        // As attribute text, so that whoever reads a URL the document's way reads the address.
        WrittenAddresses written{{}, TextList(QByteArray(), m_urls.encoding())};
        written.sources.reserve(m_updated.size());
        for (const auto& [source, address] : m_updated) {
            QByteArray text;
            const QByteArray utf8 = address.toUtf8();
            AppendHtmlEscaped(text, {utf8.constData(), static_cast<std::size_t>(utf8.size())},
                              Ampersands::Escape);
            written.sources.push_back(source);
            written.items.append(QString::fromUtf8(text));
        }
        m_written = std::move(written);
    }
    return *m_written;
}

UrlColumn LinkTableModel::comparedUrls() const
{
    if (m_updated.empty())
        return m_urls;
    const WrittenAddresses& written = writtenAddresses();
    return {m_urls, written.sources, written.items};
}

TextList LinkTableModel::writtenUrls() const
{
    TextList urls = m_urls.subset(m_present);
    if (m_updated.empty())
        return urls;
    const WrittenAddresses& written = writtenAddresses();
    // Updates are kept by source index but the subset counts rows. With sources 0, 2 and 5
    // present, an update of source 5 replaces row 2; one of a removed entry gets row -1 and is
    // passed over.
    for (std::size_t k = 0; k < written.sources.size(); ++k) {
        if (const qsizetype row = rowOfSource(written.sources[k]); row >= 0)
            urls.replaceAt(row, written.items.at(static_cast<qsizetype>(k)));
    }
    return urls;
}

// Holds the whole map of updates from before and after the step rather than the changes alone, so
// undoing a second update of an entry brings back its first new address, not the scanned one.
class LinkTableModel::UpdateAddressesCommand final : public QUndoCommand
{
public:
    UpdateAddressesCommand(LinkTableModel& model, std::map<qsizetype, QString> addresses,
                           const QString& label)
        : QUndoCommand(label), m_model(model), m_after(model.m_updated), m_before(model.m_updated)
    {
        // Merged into a copy of the current updates, so entries that this step does not name keep
        // theirs.
        for (auto& [source, address] : addresses)
            m_after[source] = std::move(address);
    }
    void redo() override { m_model.setUpdated(m_after); }
    void undo() override { m_model.setUpdated(m_before); }

private:
    LinkTableModel& m_model;
    std::map<qsizetype, QString> m_after;
    std::map<qsizetype, QString> m_before;
};

bool LinkTableModel::updateAddresses(std::map<qsizetype, QString> addresses, const QString& label)
{
    // Compared with the address in force now, so giving an entry the address it already has leaves
    // no empty step on the undo stack.
    std::erase_if(addresses, [this](const auto& change) {
        return change.first < 0 || change.first >= scannedCount() ||
               change.second == address(change.first);
    });
    if (addresses.empty())
        return false;
    // Pushing runs redo() at once, so the new addresses are in place on return. The stack owns the
    // command.
    m_undo.push(new UpdateAddressesCommand(*this, std::move(addresses), label));
    return true;
}

void LinkTableModel::setUpdated(const std::map<qsizetype, QString>& addresses)
{
    m_updated = addresses;
    // The attribute texts, the find's cache and the copy groups are all derived from the
    // addresses. They must go before refilter(), which would otherwise search the old ones.
    m_written.reset();
    m_find.reset();
    forgetCopies();
    refilter(std::nullopt);
    notesChanged();
    emit addressesChanged();
}

void LinkTableModel::setDecoder(Decoder decoder)
{
    m_decoder = std::move(decoder);
    m_find.reset();
    forgetCopies();
}

void LinkTableModel::setAddressDecoder(Decoder decoder)
{
    m_addressDecoder = std::move(decoder);
    m_find.reset();
}

bool LinkTableModel::dropFolders(const std::vector<int>& folders, const QString& label)
{
    std::vector<int> newly;
    for (const int f : folders) {
        // A folder past the end of m_dropped counts as not dropped, since the vector may be
        // shorter than the document's folders.
        if (f >= 0 && !(static_cast<std::size_t>(f) < m_dropped.size() &&
                        m_dropped[static_cast<std::size_t>(f)]))
            newly.push_back(f);
    }
    if (newly.empty())
        return false;
    m_undo.push(new DropFoldersCommand(*this, std::move(newly), label));
    return true;
}

std::vector<qsizetype> LinkTableModel::duplicateSources() const
{
    return DuplicateEntries(comparedUrls(), m_present, addressDecoder());
}

const CopyGroups& LinkTableModel::copies(Likeness likeness) const
{
    // One cached grouping for each likeness, over the entries still in the table. forgetCopies()
    // destroys it, so a returned reference must not be kept across a change of addresses or
    // decoder.
    auto& copies = m_copies[likeness == Likeness::Same ? 0 : 1];
    if (!copies)
        copies = std::make_unique<CopyGroups>(comparedUrls(), m_present, likeness, m_decoder);
    return *copies;
}

void LinkTableModel::forgetCopies()
{
    for (auto& copies : m_copies)
        copies.reset();
}

bool LinkTableModel::findsCopies() const
{
    // These terms depend on which entries are still in the table: when one of two copies is
    // removed, the other stops matching.
    return std::any_of(m_query.terms.begin(), m_query.terms.end(), [](const FindTerm& t) {
        return t.field == FindTerm::Field::Is && (t.text == u"duplicate" || t.text == u"similar");
    });
}

QString LinkTableModel::copiesNote(qsizetype source) const
{
    // Worked out only for a tooltip, so painting rows never waits for the grouping.
    const CopyGroups& same = copies(Likeness::Same);
    const qsizetype g = same.groupOf(source);
    if (g < 0)
        return {};
    const std::vector<qsizetype> group = same.group(g);
    // The place counts from 0, so the second entry of a group of three reads "2 of 3 copies".
    const auto place = std::find(group.begin(), group.end(), source) - group.begin();
    QString note = QStringLiteral("%1 of %2 copies")
                       .arg(GroupedNumber(place + 1), GroupedNumber(group.size()));
    if (!m_folderNamer)
        return note;
    QStringList folders;
    for (const qsizetype other : group) {
        if (other == source)
            continue;
        QString folder = m_folderNamer(other);
        if (folder.isEmpty())
            folder = QStringLiteral("no folder");
        // Each folder is named once, however many of the copies it holds.
        if (!folders.contains(folder))
            folders.append(folder);
    }
    if (folders.size() == 1 && folders.front() == u"no folder" && m_folderNamer(source).isEmpty())
        return note; // a document without folders: nothing to tell apart
    return note + QStringLiteral("; the others are in ") + folders.join(QStringLiteral(", "));
}

const FindCache& LinkTableModel::findIndex() const
{
    if (!m_find) {
        // Sized by the scanned entries and asked by source index, so rows may come and go without
        // making it stale. It reads the shortened texts that the rows show.
        m_find = std::make_unique<FindCache>(
            m_urls.size(), [this](qsizetype i) { return shownTitle(i); },
            [this](qsizetype i) { return shownAddress(i); });
    }
    return *m_find;
}

std::vector<qsizetype> LinkTableModel::queryMatches(const std::vector<qsizetype>* among) const
{
    if (m_query.isEmpty())
        return among ? *among : allSources(m_urls.size());
    // The cache narrows the entries first; each folder or "is:" term below then strikes out more,
    // so an entry has to pass them all.
    std::vector<qsizetype> matches = findIndex().matches(m_query, among);
    for (const FindTerm& term : m_query.terms) {
        if (term.field == FindTerm::Field::Folder) {
            // The test is made once for each term and then asked for each entry. Without a folder
            // test nothing matches.
            const Predicate inFolder = m_folderTest ? m_folderTest(term.text) : Predicate();
            std::erase_if(matches, [&](qsizetype s) { return !inFolder || !inFolder(s); });
        } else if (term.field == FindTerm::Field::Is && term.text == u"duplicate") {
            const CopyGroups& same = copies(Likeness::Same);
            std::erase_if(matches, [&](qsizetype s) { return same.groupOf(s) < 0; });
        } else if (term.field == FindTerm::Field::Is && term.text == u"similar") {
            const CopyGroups& similar = copies(Likeness::Similar);
            std::erase_if(matches, [&](qsizetype s) {
                const qsizetype g = similar.groupOf(s);
                return g < 0 || !similar.mixed(g);
            });
        } else if (term.field == FindTerm::Field::Is) {
            std::erase_if(matches, [&](qsizetype s) {
                return !m_verdictTest || !m_verdictTest(s, term.text);
            });
        }
    }
    return matches;
}

std::vector<qsizetype> LinkTableModel::findMatches() const
{
    std::vector<qsizetype> present;
    const std::vector<qsizetype> matches = queryMatches(nullptr);
    // Both lists must be ascending for this: present 0, 2, 5 and matches 1, 2, 5 give 2, 5.
    std::set_intersection(m_present.begin(), m_present.end(), matches.begin(), matches.end(),
                          std::back_inserter(present));
    return present;
}

void LinkTableModel::refilter(std::optional<std::vector<qsizetype>> narrowed)
{
    const bool filtered = !m_query.isEmpty() || m_predicate || m_scope;
    std::vector<qsizetype> matches;
    if (filtered) {
        matches = queryMatches(narrowed ? &*narrowed : nullptr);
        if (m_predicate)
            std::erase_if(matches, [this](qsizetype s) { return !m_predicate(s); });
        if (m_scope)
            std::erase_if(matches, [this](qsizetype s) { return !m_scope(s); });
    }
    // Without a filter before or after, the shown rows do not change. When a filter has just been
    // lifted, change() still has to run to bring the hidden rows back.
    if (!filtered && !m_filtered)
        return;
    change(m_present, filtered, std::move(matches));
}

void LinkTableModel::setFindText(const QString& text)
{
    if (text == m_findText)
        return;
    FindQuery query = FindQuery::Parse(text);
    // Typing on only narrows: search just the entries that matched before.
    const bool narrows = m_filtered && !m_predicate && !m_scope && query.narrows(m_query);
    // narrows was worked out above because it needs the old query. m_matches has also been cut by
    // the predicate and the scope, so it serves as a starting list only when neither is set.
    m_findText = text;
    m_query = std::move(query);
    refilter(narrows ? std::optional(m_matches) : std::nullopt);
}

void LinkTableModel::verdictsChanged()
{
    const auto& terms = m_query.terms;
    // A new verdict can add matches as well as take them away, so every scanned entry is searched
    // again.
    if (std::any_of(terms.begin(), terms.end(),
                    [](const FindTerm& t) { return t.field == FindTerm::Field::Is; }))
        refilter(std::nullopt);
}

void LinkTableModel::setPredicate(Predicate predicate)
{
    // The new predicate may accept entries the old one hid, so the search starts from the full
    // table. An empty function lifts the limit.
    m_predicate = std::move(predicate);
    refilter(std::nullopt);
}

void LinkTableModel::setScope(Predicate scope)
{
    m_scope = std::move(scope);
    refilter(std::nullopt);
}

} // namespace corvana
