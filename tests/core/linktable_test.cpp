/*
 * Tests a link table that keeps URLs and titles as parallel columns, removes and restores entries
 * through an undo stack, and filters what a view shows. Three numberings run through the tests:
 * the source index, fixed when the table is set; the table row, which shifts as entries go and
 * return; and the shown row, counted after filtering. Fill numbers its entries so that Entries can
 * read the columns back and check pairing, while Shown reads source indexes through the view's
 * interface. The later tests compare URL keys for exact and near copies, and follow copies into
 * finds and tooltips. No state is shared between tests.
 */
#include "linktable/duplicates.h"
#include "linktable/findindex.h"
#include "linktable/linktablemodel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace corvana;

namespace {

// Entry i: URL "u<i>" and title "t<i>", as a scan would give them.
void Fill(LinkTableModel& model, int n)
{
    // The number in both texts equals the entry's source index, which lets Entries recognise an
    // entry after rows have shifted. Setting the table also clears the undo history, so a second
    // call on the same model starts anew.
    QStringList urls, titles;
    for (int i = 0; i < n; ++i) {
        urls << QStringLiteral("u%1").arg(i);
        titles << QStringLiteral("t%1").arg(i);
    }
    model.setTable(TextList::FromStrings(urls), TextList::FromStrings(titles));
}

// The table as "i" per entry, checking on the way that URL and title still belong together.
QString Entries(const LinkTableModel& model)
{
    // Reads the whole table, filtered or not. It suits only tables made by Fill, because whatever
    // follows a URL's first character is taken as the entry's source index.
    const QStringList urls = model.items(LinkTableModel::Urls).toStringList();
    const QStringList titles = model.items(LinkTableModel::Titles).toStringList();
    QStringList out;
    for (qsizetype r = 0; r < urls.size(); ++r) {
        const QString n = urls[r].mid(1);
        EXPECT_EQ(titles[r], u't' + n) << "row " << r << " lost its pair";
        EXPECT_EQ(model.sourceIndex(r), n.toLongLong()) << "row " << r;
        EXPECT_EQ(model.text(LinkTableModel::Urls, r), urls[r]);
        out << n;
    }
    return out.join(u' ');
}

// Goes through rowCount() and data() as a view would, so the filter applies. The result holds
// source indexes in shown order, not table rows: with entry 0 removed from three, it gives {1, 2}.
std::vector<qsizetype> Shown(const LinkTableModel& model)
{
    std::vector<qsizetype> out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.push_back(model.data(model.index(r), LinkTableModel::SourceIndexRole).toLongLong());
    return out;
}

struct Step
{
    // Anything other than 'r' or 'u' runs as a redo, so a mistyped letter would not be reported.
    char op;                     // 'r' remove rows, 'u' undo, 'y' redo
    // Table rows as they stand when the step runs, not source indexes. In "first_and_last" the
    // second removal names row 2 of "1 2 3", which is entry 3.
    std::vector<qsizetype> rows; // for 'r'
    // What Entries must return after the step: the remaining source indexes joined by single
    // spaces, or an empty string for an empty table.
    const char* after;
};

struct Sequence
{
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // ASCII letters, digits and underscores, as GoogleTest demands.
    const char* name;
    int entries;
    std::vector<Step> steps;
};

class RemoveUndoRedo : public ::testing::TestWithParam<Sequence>
{
};

// One model lives through the whole sequence, so each step starts from the state the one before it
// left. The checks don't stop the test, and a wrong early step can therefore make later ones fail
// too; read the lowest step number first.
TEST_P(RemoveUndoRedo, ListsStayParallelAndEntriesReturnToTheirPlaces)
{
    LinkTableModel model;
    Fill(model, GetParam().entries);
    int i = 0;
    for (const Step& step : GetParam().steps) {
        if (step.op == 'r')
            model.removeTableRows(step.rows);
        else if (step.op == 'u')
            model.undoStack().undo();
        else
            model.undoStack().redo();
        EXPECT_EQ(Entries(model), QString::fromLatin1(step.after)) << "after step " << i;
        // A view reads the same entries through the model's rows.
        std::vector<qsizetype> present;
        // No filter is set here, so the shown rows must equal the table's rows one for one. With a
        // filter the two lists could differ.
        for (qsizetype r = 0; r < model.count(); ++r)
            present.push_back(model.sourceIndex(r));
        EXPECT_EQ(Shown(model), present) << "after step " << i;
        ++i;
    }
}

// In "undo_interleaved_with_later_removals", rows {0, 3} of "0 3 4 5" are entries 0 and 5, which
// leaves "3 4". After the undo, removing row 1 takes entry 3 and drops the redo, so the next 'y'
// changes nothing; two undos then lead back to the full table. In "everything", removing row 0 of
// an empty table must add no undo step, or the single undo would not bring back the three entries.
// The repeated 1 in {5, 1, 3, 1} counts once.
INSTANTIATE_TEST_SUITE_P(
    Sequences, RemoveUndoRedo,
    ::testing::Values(
        Sequence{"one", 5, {{'r', {2}, "0 1 3 4"}, {'u', {}, "0 1 2 3 4"}, {'y', {}, "0 1 3 4"}}},
        Sequence{
            "first_and_last",
            4,
            {{'r', {0}, "1 2 3"}, {'r', {2}, "1 2"}, {'u', {}, "1 2 3"}, {'u', {}, "0 1 2 3"}}},
        Sequence{"scattered_set_in_any_order",
                 7,
                 {{'r', {5, 1, 3, 1}, "0 2 4 6"}, {'u', {}, "0 1 2 3 4 5 6"}}},
        Sequence{"undo_interleaved_with_later_removals",
                 6,
                 {{'r', {1, 2}, "0 3 4 5"},
                  {'r', {0, 3}, "3 4"},
                  {'u', {}, "0 3 4 5"},
                  {'r', {1}, "0 4 5"}, // a new step drops the redo
                  {'y', {}, "0 4 5"},
                  {'u', {}, "0 3 4 5"},
                  {'u', {}, "0 1 2 3 4 5"},
                  {'y', {}, "0 3 4 5"}}},
        Sequence{"everything", 3, {{'r', {0, 1, 2}, ""}, {'r', {0}, ""}, {'u', {}, "0 1 2"}}},
        Sequence{"out_of_range_changes_nothing", 2, {{'r', {-1, 2}, "0 1"}, {'u', {}, "0 1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkTableModel, StepsAreNamedByWhatTheyRemove)
{
    LinkTableModel model;
    Fill(model, 6);
    // An empty removal returns false and adds no step, so the user never meets an undo that does
    // nothing.
    EXPECT_FALSE(model.removeTableRows({}));
    EXPECT_FALSE(model.undoStack().canUndo());
    model.removeTableRows({0});
    EXPECT_EQ(model.undoStack().undoText(), QStringLiteral("Remove Link"));
    // Entry 0 is gone, so rows 0 to 2 now hold sources 1, 2 and 3, leaving 4 and 5. The count in
    // the step's name comes from this removal alone.
    model.removeTableRows({0, 1, 2});
    EXPECT_EQ(model.undoStack().undoText(), QStringLiteral("Remove 3 Links"));
    // Takes source indexes, unlike removeTableRows: source 5 sits in table row 1 by now. A name
    // passed in replaces the counted one.
    model.removeSources({5}, QStringLiteral("Remove Dead Links"));
    EXPECT_EQ(model.undoStack().undoText(), QStringLiteral("Remove Dead Links"));
    EXPECT_FALSE(model.removeSources({0, 1})); // already gone
    Fill(model, 2);                            // a new document forgets the history
    EXPECT_FALSE(model.undoStack().canUndo());
}

TEST(LinkTableModel, SignalsTellTheViewWhereToGoOn)
{
    LinkTableModel model;
    Fill(model, 6);
    QSignalSpy removed(&model, &LinkTableModel::entriesRemoved);
    QSignalSpy restored(&model, &LinkTableModel::entriesRestored);
    model.removeTableRows({4, 2});
    // An ASSERT, since the next line reads the first recorded signal and would index an empty list
    // if none had come.
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][0].toLongLong(), 2); // the first removed one's shown row
    model.undoStack().undo();
    ASSERT_EQ(restored.size(), 1);
    // The rows were given as {4, 2} but come back in ascending order. With the table whole again
    // and no filter, source index, table row and shown row are the same number here.
    EXPECT_EQ(restored[0][0].value<std::vector<qsizetype>>(), (std::vector<qsizetype>{2, 4}));
}

// The filter leaves sources 0, 2 and 4 in shown rows 0, 1 and 2. A caller acting on a shown row
// must map it with rowOfShown first, or it would remove a different entry; the way back gives -1
// for a row the filter hides.
TEST(LinkTableModel, RowsOfAFilteredTableMapToTheirRealPlaces)
{
    LinkTableModel model;
    QStringList urls{"https://a.org/x", "https://b.org/", "https://a.org/y", "https://c.org/",
                     "https://a.org/z"};
    QStringList titles{"Alpha", "Beta", "", "Gamma", "Delta"};
    model.setTable(TextList::FromStrings(urls), TextList::FromStrings(titles));
    model.setFindText(QStringLiteral("A.ORG"));
    EXPECT_TRUE(model.isFiltered());
    EXPECT_EQ(Shown(model), (std::vector<qsizetype>{0, 2, 4}));
    EXPECT_EQ(model.rowOfShown(1), 2);
    EXPECT_EQ(model.shownRowOfRow(4), 2);
    EXPECT_EQ(model.shownRowOfRow(1), -1);

    // Removing shown row 1 removes table row 2; the rest keep their pairs.
    model.removeTableRows({model.rowOfShown(1)});
    EXPECT_EQ(
        model.items(LinkTableModel::Urls).toStringList(),
        (QStringList{"https://a.org/x", "https://b.org/", "https://c.org/", "https://a.org/z"}));
    EXPECT_EQ(model.items(LinkTableModel::Titles).toStringList(),
              (QStringList{"Alpha", "Beta", "Gamma", "Delta"}));
    // The last entry has moved up to table row 3 but keeps source index 4. The filter stays in
    // force across the removal, and count() still includes the hidden rows.
    EXPECT_EQ(Shown(model), (std::vector<qsizetype>{0, 4}));
    EXPECT_EQ(model.count(), 4);

    // A restored entry that the filter hides stays hidden but is back in the table.
    model.setFindText(QStringLiteral("delta"));
    EXPECT_EQ(Shown(model), (std::vector<qsizetype>{4}));
    model.undoStack().undo();
    EXPECT_EQ(model.count(), 5);
    EXPECT_EQ(Shown(model), (std::vector<qsizetype>{4}));
    model.setFindText(QString());
    EXPECT_FALSE(model.isFiltered());
    EXPECT_EQ(Shown(model), (std::vector<qsizetype>{0, 1, 2, 3, 4}));
}

TEST(LinkTableModel, FindMatchesShownTitlesAndUrlsWithCaseFolding)
{
    LinkTableModel model;
    // Stands in for entity decoding. The lambda returns by value, so the text is copied out before
    // the temporary that replace() changed is destroyed.
    model.setDecoder([](QStringView t) { return t.toString().replace("&amp;", "&"); });
    QStringList urls{"https://x.org/CAFÉ", "https://y.org/", "https://z.org/", "https://w.org/"};
    QStringList titles{"one", "Tom &amp; Jerry", "ΣΊΣΥΦΟΣ", "ab"};
    model.setTable(TextList::FromStrings(urls), TextList::FromStrings(titles));
    const struct
    {
        const char* find;
        std::vector<qsizetype> shown;
    } cases[] = {
        {"café", {0}},    // in the URL, case folded beyond ASCII
        {"tom & j", {1}}, // the shown (decoded) title
        {"&amp;", {}},    // not the raw bytes
        {"σίσυφος", {2}}, // final sigma folds too
        {"b", {3}},       // "ab" title; the URLs ".../y.org/" hold no "b"
        {"abhttps", {}},  // never across the title and the URL
        {"", {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        // The literals are UTF-8 bytes and must be decoded as such, or the accented and Greek
        // cases would search for other characters.
        model.setFindText(QString::fromUtf8(c.find));
        EXPECT_EQ(Shown(model), c.shown) << c.find;
    }
    // The last find was empty, so this also shows that clearing the text does not drop the cache.
    EXPECT_GT(model.findCacheBytes(), 0);
}

TEST(LinkTableModel, NarrowingAsTheUserTypesGivesTheSameAsAFreshFind)
{
    LinkTableModel model;
    QStringList urls, titles;
    for (int i = 0; i < 300; ++i) {
        urls << QStringLiteral("https://h%1.example/p%2").arg(i % 7).arg(i);
        titles << QStringLiteral("Title %1").arg(i * 13);
    }
    model.setTable(TextList::FromStrings(urls), TextList::FromStrings(titles));
    QString typed;
    // Each added character can only shrink the result, so a model may search just the rows it
    // already shows. The fresh model has no earlier result to build on and serves as the
    // reference.
    for (const QChar c : QStringLiteral("h3.example/p1")) {
        typed += c;
        model.setFindText(typed);
        const std::vector<qsizetype> narrowed = Shown(model);
        LinkTableModel fresh;
        fresh.setTable(TextList::FromStrings(urls), TextList::FromStrings(titles));
        fresh.setFindText(typed);
        EXPECT_EQ(narrowed, Shown(fresh)) << qPrintable(typed);
    }
    // Shortening the text must bring back rows the longer one had ruled out, such as entry 3 with
    // "h3.example/p3". The 43 matches are the entries with i % 7 == 3 below 300: 3, 10, and so on
    // up to 297.
    model.setFindText(QStringLiteral("h3")); // widening searches afresh
    EXPECT_EQ(model.rowCount(), 43);
}

TEST(LinkTableModel, PredicateFiltersBySourceIndexBesidesTheFindText)
{
    LinkTableModel model;
    Fill(model, 12);
    // The predicate is given source indexes, so its answer for an entry doesn't change when rows
    // shift. Both filters must pass: "1" matches 1, 10 and 11, of which only 10 is even. An empty
    // predicate lifts this filter and leaves the find text in place.
    model.setPredicate([](qsizetype s) { return s % 2 == 0; });
    EXPECT_EQ(Shown(model), (std::vector<qsizetype>{0, 2, 4, 6, 8, 10}));
    model.setFindText(QStringLiteral("1"));
    EXPECT_EQ(Shown(model), (std::vector<qsizetype>{10}));
    model.setPredicate({});
    EXPECT_EQ(Shown(model), (std::vector<qsizetype>{1, 10, 11}));
}

TEST(LinkTableModel, UntitledEntriesShowTheirUrlGreyedAndNotesAddMarks)
{
    LinkTableModel model;
    model.setTable(TextList::FromStrings({"https://a.org/", "https://b.org/"}),
                   TextList::FromStrings({"", "B"}));
    // The URL stands in for the missing title only in what the view is given; text() still returns
    // the empty title, so code that needs the real one must not read DisplayRole.
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), "https://a.org/");
    EXPECT_TRUE(model.data(model.index(0), LinkTableModel::UntitledRole).toBool());
    EXPECT_TRUE(model.data(model.index(0), Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model.data(model.index(1), Qt::ForegroundRole).isValid());
    EXPECT_EQ(model.text(LinkTableModel::Titles, 0), QString()); // the table keeps it empty
    // The note's first text goes before the title and its second on a line below the URL in the
    // tooltip. A default Note adds nothing, not even a line break, as entry 0 shows.
    model.setNoteProvider([](qsizetype s) {
        return s == 1 ? LinkTableModel::Note{"✗", "404 Not Found"} : LinkTableModel::Note{};
    });
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), "✗ B");
    EXPECT_EQ(model.data(model.index(1), Qt::ToolTipRole).toString(),
              "https://b.org/\n404 Not Found");
    EXPECT_EQ(model.data(model.index(0), Qt::ToolTipRole).toString(), "https://a.org/");
}

TEST(LinkTableModel, OneColumnSetAloneIsPaddedToParallel)
{
    LinkTableModel model;
    // The column set last decides the length. Three titles pad the URLs to three empty strings; a
    // single URL then cuts the titles to one, and "b" and "c" are lost.
    model.setColumn(LinkTableModel::Titles, TextList::FromStrings({"a", "b", "c"}));
    EXPECT_EQ(model.items(LinkTableModel::Urls).toStringList(), (QStringList{"", "", ""}));
    model.setColumn(LinkTableModel::Urls, TextList::FromStrings({"x"}));
    EXPECT_EQ(model.items(LinkTableModel::Titles).toStringList(), (QStringList{"a"}));
}

TEST(UrlKey, SchemeAndHostIgnoreCaseAndAnEmptyPathItsSlash)
{
    // Only equality of the two keys is checked, so their form may change freely. The slash of an
    // empty path is dropped before a query or fragment too, while the case of user, path, query
    // and fragment counts.
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"HTTP://A.com", "http://a.com/", true},
        {"https://Example.ORG/", "https://example.org", true},
        {"https://a.com/?q=1", "https://a.com?q=1", true},
        {"https://a.com/#top", "https://a.com#top", true},
        {"https://a.com:8080/", "https://A.COM:8080", true},
        {"https://BÜCHER.de/", "https://bücher.de", true},
        {"https://a.com/Path", "https://a.com/path", false}, // paths keep their case
        {"https://a.com/x/", "https://a.com/x", false},      // only an empty path's slash
        {"https://a.com//", "https://a.com", false},         // only one slash
        {"https://a.com/?Q", "https://a.com/?q", false},
        {"https://a.com/#A", "https://a.com/#a", false},
        {"https://User@a.com/", "https://user@a.com/", false}, // the user is not the host
        {"https://a.com", "https://a.com ", false},
        {"http://a.com", "https://a.com", false},
        {"MAILTO:Me@x.org", "mailto:Me@x.org", true},
        {"mailto:Me@x.org", "mailto:me@x.org", false},
        {"Page.html", "page.html", false}, // no scheme: exact
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlKey(c.a, TextEncoding::Utf8) == UrlKey(c.b, TextEncoding::Utf8), c.same)
            << c.a << " / " << c.b;
    }
}

TEST(UrlKey, DuplicatesKeepTheFirstOfEachAmongThePresentEntries)
{
    const TextList urls =
        TextList::FromStrings({"http://a.com", "HTTP://A.com/", "http://b.com/x", "http://a.com/",
                               "http://b.com/X", "http://b.com/x"});
    // Entries 0, 1 and 3 share one key, and 2 and 5 another; 4 differs by the case of its path.
    // The result lists the later copies, not the ones to keep.
    EXPECT_EQ(DuplicateEntries(urls, {0, 1, 2, 3, 4, 5}), (std::vector<qsizetype>{1, 3, 5}));
    // With the first removed, the next of its kind is the one kept.
    EXPECT_EQ(DuplicateEntries(urls, {1, 3, 4, 5}), (std::vector<qsizetype>{3}));

    LinkTableModel model;
    model.setTable(urls, TextList::FromStrings({"1", "2", "3", "4", "5", "6"}));
    // Removing the duplicates is one undo step, so a single undo restores the three removed
    // entries. In between, duplicateSources() must look only at what is still present, or it would
    // name them again.
    model.removeSources(model.duplicateSources(), QStringLiteral("Remove Duplicate Links"));
    EXPECT_EQ(model.items(LinkTableModel::Titles).toStringList(), (QStringList{"1", "3", "5"}));
    EXPECT_TRUE(model.duplicateSources().empty());
    model.undoStack().undo();
    EXPECT_EQ(model.count(), 6);
}

TEST(FindIndex, MatchesLieWithinOneText)
{
    const QStringList texts[] = {{"abc", "def"}, {"xyz", ""}, {"cd", "ABC"}};
    // The callback hands over both texts of entry i and captures the array by reference, so the
    // array must outlive the index.
    FindIndex index(3, [&](qsizetype i) { return texts[i]; });
    EXPECT_EQ(index.matches("abc"), (std::vector<qsizetype>{0, 2}));
    EXPECT_EQ(index.matches("cd"), (std::vector<qsizetype>{2})); // not "abc"+"def"
    // The second argument limits the search to the given entries: entry 0 also holds "abc" but is
    // left out.
    EXPECT_EQ(index.matches("abc", {2}), (std::vector<qsizetype>{2}));
    EXPECT_EQ(index.matches("").size(), 3u);
    // A string of one NUL character is not empty, so it must not match everything as "" does, nor
    // match a boundary between texts.
    EXPECT_TRUE(index.matches(QString(QChar(0))).empty());
}

} // namespace

namespace {

TEST(SimilarKey, NearCopiesMeetAndOtherAddressesStayApart)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool similar;
    };
    const Case cases[] = {
        {"http://a.com/x", "https://a.com/x", true},
        {"https://www.a.com/x", "https://a.com/x", true},
        {"https://a.com/x/", "https://a.com/x", true},
        {"https://a.com/x#part", "https://a.com/x", true},
        {"https://a.com/x?utm_source=feed&utm_Medium=m", "https://a.com/x", true},
        {"https://a.com/x?id=1&fbclid=z&gclid=y&MC_EID=w", "https://a.com/x?id=1", true},
        {"HTTP://WWW.A.com/x/?utm_campaign=c#top", "https://a.com/x", true},
        {"https://a.com/x?id=1", "https://a.com/x?id=2", false},
        {"https://a.com/x?id=1", "https://a.com/x", false},
        {"https://a.com/X", "https://a.com/x", false},      // paths keep their case
        {"https://www2.a.com/x", "https://a.com/x", false}, // only "www."
        {"https://a.com/x//", "https://a.com/x", false},    // only one "/"
        {"https://a.com/utm_x", "https://a.com/", false},   // not a parameter
        {"ftp://a.com/x", "https://a.com/x", false},        // only http and https
        {"https://a.com/x?autm_x=1", "https://a.com/x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SimilarKey(c.a, TextEncoding::Utf8) == SimilarKey(c.b, TextEncoding::Utf8),
                  c.similar)
            << c.a << " / " << c.b;
    }
}

TEST(CopyFinds, DuplicateAndSimilarTermsAndTheCopiesTooltip)
{
    LinkTableModel model;
    // Entries 0, 1 and 7 are exact copies and 2 is a near copy of them. Entries 3 and 4 differ
    // only by a tracking parameter, while 5 and 6 differ by a real one and so belong to no group.
    model.setTable(
        TextList::FromStrings({"https://a.com/x", "https://a.com/x", "http://www.a.com/x/#top",
                               "https://b.com/y?utm_source=z&id=1", "https://b.com/y?id=1",
                               "https://c.com/z", "https://c.com/z?id=2", "https://a.com/x"}),
        TextList::FromStrings({"0", "1", "2", "3", "4", "5", "6", "7"}));
    const QStringList folders{"Top", "Dev", "", "", "", "", "", "Dev/Old"};
    model.setFolderNamer([&](qsizetype s) { return folders[s]; });

    model.setFindText(QStringLiteral("is:duplicate"));
    // The find shows the first copy as well, unlike duplicateSources(), which leaves it out
    // because it names what to remove.
    EXPECT_EQ(Shown(model), (std::vector<qsizetype>{0, 1, 7}));
    EXPECT_TRUE(model.findProblem().isEmpty());
    model.setFindText(QStringLiteral("IS:Similar"));
    EXPECT_EQ(Shown(model), (std::vector<qsizetype>{0, 1, 2, 3, 4, 7}));
    // Combined with other terms, as any term.
    model.setFindText(QStringLiteral("is:similar site:b.com"));
    EXPECT_EQ(Shown(model), (std::vector<qsizetype>{3, 4}));

    // Clearing the find text makes shown row and source index the same number, which index()
    // relies on here. That holds only while no entry is removed, so the tooltips are checked
    // before the removal below.
    const auto tip = [&](qsizetype source) {
        model.setFindText(QString());
        return model.data(model.index(static_cast<int>(source)), Qt::ToolTipRole).toString();
    };
    // Entry 1 is the second of 0, 1 and 7. The folders named are those of the other two, in table
    // order, and its own "Dev" is not among them.
    EXPECT_TRUE(tip(1).endsWith(QStringLiteral("\n2 of 3 copies; the others are in Top, Dev/Old")))
        << tip(1).toStdString();
    EXPECT_FALSE(tip(2).contains(QStringLiteral("copies"))); // a near copy is not a copy
    EXPECT_FALSE(tip(5).contains(QStringLiteral("copies")));

    // Removed copies are no longer copies; undone, they are again.
    model.removeSources({1, 7});
    // Only entry 0 of its group is left, and a single entry is no duplicate. The find text then
    // stays set during the undo, so the matches must be worked out anew when entries return.
    model.setFindText(QStringLiteral("is:duplicate"));
    EXPECT_TRUE(Shown(model).empty());
    model.undoStack().undo();
    EXPECT_EQ(Shown(model), (std::vector<qsizetype>{0, 1, 7}));
}

} // namespace
