#pragma once

#include "linktable/duplicates.h"
#include "linktable/findquery.h"
#include "text/textlist.h"

#include <QAbstractListModel>
#include <QBrush>
#include <QUndoStack>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

// The link table: the scanned entries (URL and title spans), the ones still in the table,
// and the ones shown. Three kinds of index:
// - source index: an entry's place in the table as scanned; it never changes;
// - row: its place among the entries still in the table (what the lists' indexes count);
// - shown row: its place among the entries shown (the item model's rows).
// Without a filter, rows and shown rows are the same. Entries never change order, so a
// removal is undone by putting the source indexes back where they sort.
//
// Every removal is one step on undoStack(). Rows of the item model show titles (an
// untitled entry shows its address, greyed); their tooltip is the address. An address is the
// URL read as a browser reads an attribute: character references decoded.
class LinkTableModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Column { Urls = 0, Titles = 1 };
    enum Role { SourceIndexRole = Qt::UserRole + 1, UntitledRole };

    // An extra mark shown before an entry's title and an extra tooltip line (link checks,
    // folder paths); both may be empty.
    struct Note
    {
        QString mark;
        QString toolTip;
        bool italic = false; // set apart: an entry that is no link to a browser
    };
    using NoteProvider = std::function<Note(qsizetype source)>;
    // Decides by source index whether an entry may be shown, besides the find text.
    using Predicate = std::function<bool(qsizetype source)>;
    // Whether an entry's link check ended in a verdict ("dead", "ok", ...), for "is:" terms.
    using VerdictTest = std::function<bool(qsizetype source, const QString& verdict)>;
    // How a title or a URL is read (character references decoded, say); the find searches that.
    using Decoder = std::function<QString(QStringView)>;

    explicit LinkTableModel(QObject* parent = nullptr);
    ~LinkTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // A new table: every entry present, the history cleared, the filter kept.
    void setTable(TextList urls, TextList titles);
    // Replaces one column; the other is padded or cut to the same count with empty items.
    void setColumn(int column, TextList items);
    void setDecoder(Decoder decoder);
    // How a URL is read, when not as a title is (an address is an attribute value).
    void setAddressDecoder(Decoder decoder);

    // Entries still in the table.
    qsizetype count() const { return static_cast<qsizetype>(m_present.size()); }
    qsizetype scannedCount() const { return m_urls.size(); }
    qsizetype sourceIndex(qsizetype row) const { return m_present[static_cast<std::size_t>(row)]; }
    // -1 when the entry has been removed.
    qsizetype rowOfSource(qsizetype source) const;
    QString text(int column, qsizetype row) const;
    // The column's items of every entry still in the table, in order.
    TextList items(int column) const;
    // The source indexes of the entries still in the table, ascending.
    const std::vector<qsizetype>& presentSources() const { return m_present; }
    // The decoded URL of a scanned entry, or the address it was updated to: what is opened,
    // found, compared and written.
    QString address(qsizetype source) const;
    // The address as the document has it, whatever it was updated to.
    QString originalAddress(qsizetype source) const;
    bool isUpdated(qsizetype source) const { return m_updated.contains(source); }
    // The addresses entries were updated to, by source index.
    const std::map<qsizetype, QString>& updatedAddresses() const { return m_updated; }
    // Gives entries new addresses (by source index) as one undoable step; false when none
    // changes.
    bool updateAddresses(std::map<qsizetype, QString> addresses, const QString& label);
    // The URL column of the entries still in the table as the writers write it: an updated
    // entry's address in place of its URL (as attribute text), every other item as scanned.
    TextList writtenUrls() const;
    // Entry source's URL as written: its new address when it was given one.
    QString writtenUrl(qsizetype source) const { return comparedUrls().at(source); }
    // All scanned entries, removed ones included, by source index.
    const TextList& scanned(int column) const { return column == Urls ? m_urls : m_titles; }

    // Shown rows.
    qsizetype shownCount() const { return static_cast<qsizetype>(shown().size()); }
    qsizetype rowOfShown(qsizetype shownRow) const;
    // -1 when the row is not shown.
    qsizetype shownRowOfRow(qsizetype row) const;
    qsizetype shownRowOfSource(qsizetype source) const;

    // Removes the entries at these rows as one undoable step; false when there are none.
    bool removeTableRows(const std::vector<qsizetype>& rows, const QString& label = {});
    // The same by source index (entries already removed are skipped).
    bool removeSources(std::vector<qsizetype> sources, const QString& label = {});
    // Entries whose URL is the same as an earlier entry's (see UrlKey), by source index.
    std::vector<qsizetype> duplicateSources() const;
    // The copies among the entries still in the table ("is:duplicate", "is:similar").
    const CopyGroups& copies(Likeness likeness) const;
    QUndoStack& undoStack() { return m_undo; }
    // Folders the user dropped (Remove Empty Folders), by folder number; may be shorter than
    // the document's folders.
    const std::vector<bool>& droppedFolders() const { return m_dropped; }
    // Drops these folders as one undoable step; false when there are none.
    bool dropFolders(const std::vector<int>& folders, const QString& label);
    static QString removalLabel(qsizetype count);

    // Filtering: an entry is shown when it matches the find text (a FindQuery) and the
    // predicate, when set, accepts it.
    void setFindText(const QString& text);
    QString findText() const { return m_findText; }
    // Why the find text matches nothing, when a term of it cannot be read; else empty.
    QString findProblem() const { return m_query.problem; }
    void setPredicate(Predicate predicate);
    // A second predicate, for the part of the document the user works on (a folder).
    void setScope(Predicate scope);
    // The entries a "folder:NAME" term matches, by source index; unset, it matches none.
    using FolderTest = std::function<Predicate(const QString& name)>;
    void setFolderTest(FolderTest test) { m_folderTest = std::move(test); }
    // The folder path of an entry, for the tooltip of one of several copies.
    void setFolderNamer(std::function<QString(qsizetype source)> namer)
    {
        m_folderNamer = std::move(namer);
    }
    void setVerdictTest(VerdictTest test) { m_verdictTest = std::move(test); }
    // Verdicts changed: a find with "is:" terms is searched again.
    void verdictsChanged();
    bool isFiltered() const { return m_filtered; }
    // Whether the find field holds terms, whatever else limits the list.
    bool isFinding() const { return !m_query.isEmpty(); }
    // The entries still in the table that the find text matches (by source index, ascending),
    // whatever the predicate and the scope say.
    std::vector<qsizetype> findMatches() const;
    // Builds the find's cache now (when the find field opens) rather than at the first key.
    void prepareFind() const { findIndex(); }
    // The memory the find's cache holds (built on first use), in bytes.
    qsizetype findCacheBytes() const { return m_find ? m_find->bytes() : 0; }

    void setNoteProvider(NoteProvider provider);
    // The provider's answers changed: the shown rows are asked again.
    void notesChanged();

    // How a title is shown: its decoded text, or the address for an untitled entry.
    QString shownTitle(qsizetype source) const;

signals:
    // Entries left the table; shownPlace is the shown row the first shown one had, or -1.
    void entriesRemoved(qsizetype shownPlace);
    // Entries came back (an undo); sources ascending.
    void entriesRestored(const std::vector<qsizetype>& sources);
    // The number of entries or of shown entries changed.
    void countsChanged();
    // Entries were given new addresses, or their old ones back by an undo.
    void addressesChanged();
    // Folders were dropped, or put back by an undo.
    void droppedFoldersChanged();

private:
    class RemoveCommand;
    friend class RemoveCommand;
    class DropFoldersCommand;
    friend class DropFoldersCommand;
    class UpdateAddressesCommand;
    friend class UpdateAddressesCommand;

    // A row shows the start of a very long item: laying out megabytes of text for one row
    // would stall the window. The find searches the same start.
    static constexpr qsizetype kShownBytes = 2048;
    static std::vector<qsizetype> allSources(qsizetype n);
    const std::vector<qsizetype>& shown() const { return m_filtered ? m_shown : m_present; }
    bool isUntitled(qsizetype source) const;
    void takeOut(const std::vector<qsizetype>& sources);
    void putBack(const std::vector<qsizetype>& sources);
    // Moves to new present and matching entries, keeping the views' persistent rows.
    void change(std::vector<qsizetype> present, bool filtered, std::vector<qsizetype> matches);
    void refilter(std::optional<std::vector<qsizetype>> narrowed);
    // The scanned entries (or those of among) that the find text matches.
    std::vector<qsizetype> queryMatches(const std::vector<qsizetype>* among) const;
    const FindCache& findIndex() const;
    QString shownAddress(qsizetype source) const;
    // "1 of 3 copies; the others are in FOLDER, FOLDER", or empty for an entry without copies.
    QString copiesNote(qsizetype source) const;
    void forgetCopies();
    // The URLs by source index with the updated addresses in place.
    UrlColumn comparedUrls() const;
    // The updated addresses as attribute text, by source index ascending.
    struct WrittenAddresses
    {
        std::vector<qsizetype> sources;
        TextList items; // as attribute text, in the URLs' encoding
    };
    const WrittenAddresses& writtenAddresses() const;
    void setUpdated(const std::map<qsizetype, QString>& addresses);
    bool findsCopies() const;

    TextList m_urls;
    TextList m_titles;
    std::vector<qsizetype> m_present;
    std::vector<qsizetype> m_shown;   // while filtered: present entries that match
    std::vector<qsizetype> m_matches; // while filtered: scanned entries that match
    bool m_filtered = false;
    QString m_findText;
    FindQuery m_query;
    Predicate m_predicate;
    Predicate m_scope;
    std::vector<bool> m_dropped;
    std::map<qsizetype, QString> m_updated; // by source index
    // Built on first use: only the updated entries hold a second URL.
    mutable std::optional<WrittenAddresses> m_written;
    FolderTest m_folderTest;
    std::function<QString(qsizetype)> m_folderNamer;
    mutable std::unique_ptr<CopyGroups> m_copies[2]; // by Likeness, built on first use
    VerdictTest m_verdictTest;
    NoteProvider m_notes;
    Decoder m_decoder;
    Decoder m_addressDecoder;
    const Decoder& addressDecoder() const
    {
        return m_addressDecoder ? m_addressDecoder : m_decoder;
    }
    mutable std::unique_ptr<FindCache> m_find;
    // The greyed colour of title-less rows, worked out again only when the palette changes.
    mutable QBrush m_subdued;
    mutable qint64 m_subduedPalette = -1;
    QUndoStack m_undo;
};

} // namespace corvana
