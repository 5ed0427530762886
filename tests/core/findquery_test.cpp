/*
 * Checks the find language of the link table from the typed text to the rows left. Most tests load
 * a small set of links into a model, set a find text, and compare the source indices of the shown
 * rows with lists worked out by hand. Others go below the model, to the parsed query's narrowing
 * rule, the host taken from an address and the search for duplicates. Several check that addresses
 * are compared and shown with character references decoded, while the stored text stays as it was.
 */
#include "extract/charrefs.h"
#include "linktable/duplicates.h"
#include "linktable/findquery.h"
#include "linktable/linktablemodel.h"

#include <gtest/gtest.h>

using namespace corvana;

namespace {

struct Link
{
    // UTF-8 bytes. In the table below, a literal is split after "\xbc" because a hex escape takes
    // in every hex digit that follows, and would swallow the "c" of "cher".
    const char* url;
    const char* title;
};

// The links every find case searches: sites and titles that mention other sites.
const Link kLinks[] = {
    {"https://ja.wikipedia.org/wiki/Python", "Python - Wikipedia"},      // 0
    {"https://en.wikipedia.org/wiki/Tokyo", "Tokyo"},                    // 1
    {"https://example.com/about-ja.wikipedia", "Notes on ja.wikipedia"}, // 2
    {"https://notwikipedia.org/", "A look-alike"},                       // 3
    {"https://WIKIPEDIA.org:443/", "The front page"},                    // 4
    {"https://x.example/search?q=a&amp;hl=en", "Search a and en"},       // 5
    {"https://user@b\xc3\xbc"
     "cher.de/kaufen",
     "Books"},                                                // 6
    {"https://xn--bcher-kva.de/", "Books (ASCII)"},           // 7
    {"ftp://files.example.org/pub", "two words here"},        // 8
    {"relative/page.html", "a relative link to python docs"}, // 9
};

// An entry's place in kLinks becomes its source index, so adding a link anywhere but at the end
// shifts the numbers in the expected lists. The decoder is what lets entry 5 be found by "a&hl".
void FillLinks(LinkTableModel& model)
{
    QStringList urls, titles;
    for (const Link& l : kLinks) {
        urls << QString::fromUtf8(l.url);
        titles << QString::fromUtf8(l.title);
    }
    model.setDecoder(DecodeCharacterReferences);
    model.setTable(TextList::FromStrings(urls), TextList::FromStrings(titles));
}

// Rows are renumbered as entries are hidden, so they can't be compared between searches; the
// source index can. With "title:python" rows 0 and 1 give 0 and 9.
std::vector<qsizetype> ShownSources(const LinkTableModel& model)
{
    std::vector<qsizetype> out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.push_back(model.data(model.index(r), LinkTableModel::SourceIndexRole).toLongLong());
    return out;
}

struct FindCase
{
    const char* name;
    const char* text;
    // Indices into kLinks in row order. Whole vectors are compared, so a wrong order fails as well
    // as a missing entry; an empty list means that nothing may be shown.
    std::vector<qsizetype> shown;
};

class FindSyntax : public ::testing::TestWithParam<FindCase>
{
};

// The find problem must stay empty even where no row is expected: "site:pedia.org" is a
// well-formed term that happens to match no host, which differs from a term that can't be read.
TEST_P(FindSyntax, ShowsExactlyTheEntriesThatMatchEveryTerm)
{
    LinkTableModel model;
    FillLinks(model);
    model.setFindText(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(ShownSources(model), GetParam().shown) << GetParam().text;
    EXPECT_TRUE(model.findProblem().isEmpty()) << model.findProblem().toStdString();
}

// The "Cases" prefix registers these as Cases/FindSyntax, apart from the plain tests named
// FindSyntax, which use another fixture class; GoogleTest refuses two fixtures in one suite. Case
// names become test names, so they must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindSyntax,
    ::testing::Values(
        // Plain text matches the title or the address, as before.
        FindCase{"PlainMatchesTitleOrAddress", "ja.wikipedia", {0, 2}},
        // site: is the host, not a mention: the look-alike and the notes page stay out.
        FindCase{"SiteIsHostOrSubdomain", "site:wikipedia.org", {0, 1, 4}},
        FindCase{"SiteExactSubdomain", "site:ja.wikipedia.org", {0}},
        FindCase{"SiteIgnoresCaseAndPort", "site:Wikipedia.ORG", {0, 1, 4}},
        FindCase{"SiteIsWholeLabels", "site:pedia.org", {}},
        FindCase{"SiteUnicodeMatchesBothForms",
                 "site:b\xc3\xbc"
                 "cher.de",
                 {6, 7}},
        FindCase{"SiteAsciiMatchesBothForms", "site:xn--bcher-kva.de", {6, 7}},
        FindCase{"SiteOtherScheme", "site:example.org", {8}},
        FindCase{"UrlOnly", "url:python", {0}}, FindCase{"TitleOnly", "title:python", {0, 9}},
        FindCase{"TermsAllMatch", "site:wikipedia.org title:python", {0}},
        FindCase{"QuotedIsOneTerm", "\"two words\"", {8}},
        FindCase{"QuotedWordsApartDoNotMatch", "\"words two\"", {}},
        FindCase{"UnquotedWordsAnyOrder", "words two", {8}},
        FindCase{"QuotedAfterPrefix", "title:\"a relative\"", {9}},
        // The address is read decoded: "&amp;" is "&".
        FindCase{"DecodedAddress", "a&hl", {5}}, FindCase{"RawReferenceNotFound", "url:&amp;", {}},
        FindCase{"OnlyBlanksIsNoFilter", "   ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers prefixes with no value, a host with a path in it and a verdict that is not known. "python
// site:" shows that a readable word beside the bad term does not bring rows back.
TEST(FindSyntax, TermThatCannotBeReadMatchesNothingAndSaysWhy)
{
    for (const char* text :
         {"site:", "python site:", "url:", "title:", "site:a/b", "is:", "is:gone"}) {
        LinkTableModel model;
        FillLinks(model);
        model.setFindText(QString::fromUtf8(text));
        EXPECT_EQ(model.rowCount(), 0) << text;
        // An unreadable text still counts as a filter, so the empty list can't be taken for an
        // empty table.
        EXPECT_TRUE(model.isFiltered()) << text;
        EXPECT_FALSE(model.findProblem().isEmpty()) << text;
        // The same model must recover: a good text clears the problem and shows entries 0, 1 and 4
        // again, though the text before it had left no rows to start from.
        model.setFindText(QStringLiteral("site:wikipedia.org"));
        EXPECT_TRUE(model.findProblem().isEmpty()) << text;
        EXPECT_EQ(model.rowCount(), 3) << text;
    }
}

TEST(FindSyntax, VerdictTermsFollowTheCheckAndCombineWithTheOthers)
{
    LinkTableModel model;
    FillLinks(model);
    // One verdict for each source index, not for each row. The even ones are made dead, so of ten
    // links 0, 2, 4, 6 and 8 are dead and the rest ok.
    std::vector<QString> verdicts(static_cast<std::size_t>(model.scannedCount()),
                                  QStringLiteral("ok"));
    for (std::size_t i = 0; i < verdicts.size(); i += 2)
        verdicts[i] = QStringLiteral("dead");
    // Holds verdicts by reference, so later edits to the vector are seen without setting the test
    // again. The comparison is exact, so "IS:Dead" can find rows only if the query passes the
    // verdict on in lower case.
    model.setVerdictTest([&](qsizetype source, const QString& verdict) {
        return verdicts[static_cast<std::size_t>(source)] == verdict;
    });
    auto shownSources = [&] {
        std::vector<qsizetype> out;
        for (int row = 0; row < model.rowCount(); ++row)
            out.push_back(model.index(row).data(LinkTableModel::SourceIndexRole).toLongLong());
        return out;
    };
    model.setFindText(QStringLiteral("IS:Dead"));
    // Without a row the loop below would pass without checking anything.
    ASSERT_GT(model.rowCount(), 0);
    for (qsizetype source : shownSources())
        EXPECT_EQ(verdicts[static_cast<std::size_t>(source)], QStringLiteral("dead")) << source;
    // Rounds up because index 0 is dead: ten entries give 11 / 2 = 5, and nine would give 5 too.
    EXPECT_EQ(model.rowCount(), static_cast<int>((verdicts.size() + 1) / 2));

    model.setFindText(QStringLiteral("is:dead site:wikipedia.org"));
    std::vector<qsizetype> both = shownSources();
    model.setFindText(QStringLiteral("site:wikipedia.org"));
    // Worked out from the site search alone: it shows 0, 1 and 4, of which 0 and 4 are dead. The
    // combined search must give the same two in the same order.
    std::vector<qsizetype> expected;
    for (qsizetype source : shownSources()) {
        if (verdicts[static_cast<std::size_t>(source)] == QStringLiteral("dead"))
            expected.push_back(source);
    }
    EXPECT_EQ(both, expected);

    // A new result shows at once.
    model.setFindText(QStringLiteral("is:dead"));
    const int before = model.rowCount();
    // Entry 1 turns from ok to dead, so five rows become six. The model can't notice an edit to a
    // captured vector, hence the call that follows.
    verdicts[1] = QStringLiteral("dead");
    model.verdictsChanged();
    EXPECT_EQ(model.rowCount(), before + 1);
    model.setVerdictTest({}); // no check: nothing has a verdict
    model.verdictsChanged();
    EXPECT_EQ(model.rowCount(), 0);
}

// The typed model carries its state from one prefix to the next, while the fresh one starts from
// the full table. Longer text can also show more: "site:en" is no whole host of any link, yet
// "site:en.wikipedia.org" shows entry 1. Half-typed terms such as "title:" are passed through on
// the way.
TEST(FindSyntax, TypingOnGivesWhatAFreshFindGives)
{
    // Each prefix of these texts is typed in turn; a narrowed search must never hide an entry
    // that a fresh search of the same text shows, nor show one it hides.
    for (const char* text : {"site:wikipedia.org title:python", "title:a url:wiki",
                             "url:title:python", "site:en.wikipedia.org", "\"two words\" two"}) {
        LinkTableModel typed;
        FillLinks(typed);
        const QString full = QString::fromUtf8(text);
        for (qsizetype n = 1; n <= full.size(); ++n) {
            typed.setFindText(full.left(n));
            LinkTableModel fresh;
            FillLinks(fresh);
            fresh.setFindText(full.left(n));
            ASSERT_EQ(ShownSources(typed), ShownSources(fresh)) << full.left(n).toStdString();
        }
    }
}

TEST(FindSyntax, AccentsMatchHoweverTheyAreStored)
{
    // Titles and addresses with "crème brûlée" composed, decomposed (as macOS writes it) and
    // without accents; a term in either form finds both accented ones and only those.
    const QString composed = QString::fromUtf8("Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e");
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    // If normalizing changed nothing, both forms would be the same text and the test would prove
    // nothing.
    ASSERT_NE(composed, decomposed);
    LinkTableModel model;
    // The fourth entry has its accents in the address alone: mid(6) of the decomposed text starts
    // at the space, leaving "brûlée" after it.
    model.setTable(TextList::FromStrings({QStringLiteral("https://a.example/"),
                                          QStringLiteral("https://b.example/"),
                                          QStringLiteral("https://c.example/"),
                                          QStringLiteral("https://d.example/") + decomposed.mid(6)}),
                   TextList::FromStrings({composed, decomposed, QStringLiteral("Creme brulee"),
                                          QStringLiteral("recipe")}));
    const std::vector<qsizetype> accented{0, 1};
    for (const QString& term :
         {composed, decomposed, composed.toUpper(), decomposed.toUpper(),
          QStringLiteral("title:\"") + decomposed.toLower() + u'"',
          QStringLiteral("\"") + composed.left(4) + u'"'}) {
        model.setFindText(term);
        EXPECT_EQ(ShownSources(model), accented) << term.toStdString();
    }
    // Characters 6 to 9 of the composed text are "brûl", sought in the address where the
    // decomposed form is stored.
    model.setFindText(QStringLiteral("url:") + composed.mid(6, 4).toLower());
    EXPECT_EQ(ShownSources(model), std::vector<qsizetype>{3});
    // Typing the accent as a mark after its letter, one key at a time, ends as a fresh find.
    const QString typed = decomposed.left(4);
    // The four keys are C, r, e and the combining grave. The last one changes the letter before
    // it, so an entry hidden at "Cre" may belong at "Crè" and the shorter text's rows are not
    // enough.
    for (qsizetype n = 1; n <= typed.size(); ++n)
        model.setFindText(typed.left(n));
    EXPECT_EQ(ShownSources(model), accented);
}

// A true answer promises that the rows left by the earlier text contain those of the later one.
// "site:wiki" to "site:wikip" breaks that, as hosts match by whole labels, and "site:" had matched
// nothing. False where it would have held, as for "ab c" to "abc", loses no entry; a wrong true
// could.
TEST(FindQueryParse, NarrowsOnlyWhenEveryEntryLeftMatchedBefore)
{
    struct Case
    {
        const char* before;
        const char* after;
        bool narrows;
    } cases[] = {
        {"pyth", "python", true},
        {"python", "python site:a.org", true},
        {"title:py", "title:pyt", true},
        {"title:py", "url:py", false},
        {"site:wiki", "site:wikip", false},
        {"site:a.org", "site:a.org x", true},
        {"a b", "a bc", true},
        {"ab c", "abc", false},
        {"site:", "site:a", false},
    };
    for (const Case& c : cases) {
        // Asked of the later query, with the earlier one as argument; swapping them reverses the
        // question.
        EXPECT_EQ(FindQuery::Parse(QString::fromUtf8(c.after))
                      .narrows(FindQuery::Parse(QString::fromUtf8(c.before))),
                  c.narrows)
            << c.before << " -> " << c.after;
    }
}

TEST(HostOfAddress, ReadsTheHostAsABrowserDoes)
{
    struct Case
    {
        const char* address;
        const char* host;
    } cases[] = {
        {"https://Example.COM/path", "example.com"},
        {"http://user:pw@host.org:8080/x?y#z", "host.org"},
        {"https://host.org.", "host.org"},
        {"http://[::1]:80/", "[::1]"},
        {"https://b\xc3\xbc"
         "cher.de",
         "xn--bcher-kva.de"},
        {"mailto:a@b.org", ""},
        {"relative/page.html", ""},
        {"file:///home/a", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostOf(QString::fromUtf8(c.address)), c.host) << c.address;
}

// The second entry has no title, so its row shows the address instead. Its two references are the
// decimal and hex forms of one character, 38 being 0x26, which gives "&&".
TEST(AddressesDecoded, TooltipUntitledRowAndAddressAreDecoded)
{
    LinkTableModel model;
    model.setDecoder(DecodeCharacterReferences);
    model.setTable(TextList::FromStrings({QStringLiteral("https://a.example/?x=1&amp;y=2"),
                                          QStringLiteral("https://b.example/?p=&#38;&#x26;")}),
                   TextList::FromStrings({QStringLiteral("A"), QString()}));
    EXPECT_EQ(model.address(0), QStringLiteral("https://a.example/?x=1&y=2"));
    EXPECT_EQ(model.data(model.index(0), Qt::ToolTipRole).toString(),
              QStringLiteral("https://a.example/?x=1&y=2"));
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(),
              QStringLiteral("https://b.example/?p=&&"));
    // What is saved keeps the document's text.
    EXPECT_EQ(model.items(LinkTableModel::Urls).at(0),
              QStringLiteral("https://a.example/?x=1&amp;y=2"));
}

// The result lists the later copies, not the first: 1 and 2 repeat entry 0 once decoded, while 3
// differs in y=3. Without a decoder the four texts all differ and nothing is listed.
TEST(AddressesDecoded, DuplicatesCompareDecodedAddresses)
{
    const TextList urls = TextList::FromStrings({
        QStringLiteral("https://a.example/?x=1&y=2"),
        QStringLiteral("https://a.example/?x=1&amp;y=2"),
        QStringLiteral("https://a.example/?x=1&#38;y=2"),
        QStringLiteral("https://a.example/?x=1&amp;y=3"),
    });
    EXPECT_EQ(DuplicateEntries(urls, {0, 1, 2, 3}, DecodeCharacterReferences),
              (std::vector<qsizetype>{1, 2}));
    EXPECT_TRUE(DuplicateEntries(urls, {0, 1, 2, 3}).empty());
}

} // namespace
