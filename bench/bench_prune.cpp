// Pruning the 100,000-bookmark export: find narrowing per keystroke, plain text and terms
// (site:, url:, title:, several at once), with the window's title list showing the model,
// and removing duplicate links, with their targets.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "bookmarkgen.h"
#include "extract/anchorscan.h"
#include "extract/charrefs.h"
#include "extract/loader.h"
#include "linktable/linktablemodel.h"
#include "widgets/listbox.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

using namespace corvana;
using namespace corvana::test;

namespace {

double Ms(const std::chrono::steady_clock::time_point& t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = BenchmarkFile(app.arguments());

    DocumentFile doc = ReadDocumentFile(file);
    TextBuffer buffer;
    LoadDocument(std::move(*doc.bytes), buffer);
    NoProgress none;
    LinkTable scanned = ScanAnchors(buffer, none);

    LinkTableModel model;
    model.setDecoder(DecodeCharacterReferences);
    model.setAddressDecoder(DecodeAttributeValue);
    model.setTable(scanned.urls, scanned.titles);
    ListBox view(1, model, nullptr);
    view.resize(400, 600);
    view.show();
    QCoreApplication::processEvents();

    const long rssBefore = PeakRssKiB();
    auto t0 = std::chrono::steady_clock::now();
    model.prepareFind();
    const double cacheMs = Ms(t0);
    const long rssAfter = PeakRssKiB();

    // Typing words letter by letter, then taking them back: every keystroke a new find.
    // Each keystroke is timed alone, best of 5 (the machine is shared), text and list both.
    auto keystroke = [&](const QString& from, const QString& to, double& modelMs) {
        double best = 1e300;
        modelMs = 1e300;
        for (int run = 0; run < 5; ++run) {
            model.setFindText(from);
            QCoreApplication::processEvents();
            t0 = std::chrono::steady_clock::now();
            model.setFindText(to);
            modelMs = std::min(modelMs, Ms(t0));
            QCoreApplication::processEvents(); // the view lays out and paints
            best = std::min(best, Ms(t0));
        }
        return best;
    };
    struct Typing
    {
        double worst = 0;
        double worstModel = 0;
        double total = 0;
        int keys = 0;
        QString worstText;
    };
    // Each text typed letter by letter from empty, and each letter taken back.
    auto typeAll = [&](std::initializer_list<const char*> texts) {
        Typing t;
        for (const char* text : texts) {
            const QString w = QString::fromUtf8(text);
            for (qsizetype n = 1; n <= w.size(); ++n) {
                for (const bool typing : {true, false}) {
                    const QString shorter = w.left(n - 1);
                    const QString longer = w.left(n);
                    double modelMs = 0;
                    const double ms = typing ? keystroke(shorter, longer, modelMs)
                                             : keystroke(longer, shorter, modelMs);
                    t.total += ms;
                    ++t.keys;
                    t.worstModel = std::max(t.worstModel, modelMs);
                    if (ms > t.worst) {
                        t.worst = ms;
                        t.worstText =
                            (typing ? QStringLiteral("typing ") : QStringLiteral("erasing ")) +
                            u'"' + longer + u'"';
                    }
                }
            }
        }
        return t;
    };
    const Typing plain = typeAll({"e", "example", "github.com/", "CAFÉ", "zzzq", "news"});
    // Terms: a host and its subdomains, the address or the title alone, several at once.
    const Typing terms = typeAll({"site:wikipedia.org", "site:example.org title:news",
                                  "url:page-9 \"news example\"", "site:zz"});
    const double worst = std::max(plain.worst, terms.worst);
    model.setFindText(QString());

    // Duplicates: found and removed as one step, then the step undone.
    qsizetype removed = 0;
    double dupMs = 1e300;
    for (int run = 0; run < 5; ++run) {
        if (model.undoStack().canUndo())
            model.undoStack().undo();
        QCoreApplication::processEvents();
        t0 = std::chrono::steady_clock::now();
        std::vector<qsizetype> dups = model.duplicateSources();
        removed = static_cast<qsizetype>(dups.size());
        model.removeSources(std::move(dups), QStringLiteral("Remove Duplicate Links"));
        QCoreApplication::processEvents();
        dupMs = std::min(dupMs, Ms(t0));
    }
    t0 = std::chrono::steady_clock::now();
    model.undoStack().undo();
    QCoreApplication::processEvents();
    const double undoMs = Ms(t0);

    // The export holds few duplicates; a copy where every 20th URL repeats an earlier one
    // (a case variant of its scheme and host would count too) measures the removal itself.
    std::vector<qsizetype> picks;
    for (qsizetype i = 0; i < scanned.urls.size(); ++i)
        picks.push_back(i % 20 == 19 ? i - 7 : i);
    LinkTableModel repeated;
    repeated.setTable(scanned.urls.subset(picks), scanned.titles.subset(picks));
    ListBox repeatedView(1, repeated, nullptr);
    repeatedView.show();
    QCoreApplication::processEvents();
    const double searchMs = BestSeconds(5, [&] { (void)repeated.duplicateSources(); }) * 1000;
    long long repeatCount = 0;
    double repeatMs = 1e300;
    for (int run = 0; run < 5; ++run) {
        if (repeated.undoStack().canUndo())
            repeated.undoStack().undo();
        QCoreApplication::processEvents();
        t0 = std::chrono::steady_clock::now();
        std::vector<qsizetype> repeats = repeated.duplicateSources();
        repeatCount = static_cast<long long>(repeats.size());
        repeated.removeSources(std::move(repeats));
        QCoreApplication::processEvents();
        repeatMs = std::min(repeatMs, Ms(t0));
    }

    // is:duplicate and is:similar from an empty find, the copies not yet grouped (the find's
    // own cache is built when the field opens): the copy above, and one where every 20th
    // address is a near copy of an earlier one (http, "www.", a "/", a fragment, utm_*).
    QStringList nearUrls;
    const char* const kVariants[] = {"#top", "/", "?utm_source=feed", "&fbclid=x"};
    for (qsizetype i = 0; i < scanned.urls.size(); ++i) {
        QString url = scanned.urls.at(i % 20 == 19 ? i - 7 : i);
        if (i % 20 == 19) {
            const int v = static_cast<int>(i / 20 % 6);
            if (v < 4)
                url += QLatin1String(kVariants[v]);
            else if (v == 4)
                url.replace(QStringLiteral("https://"), QStringLiteral("http://"));
            else
                url.replace(QStringLiteral("https://"), QStringLiteral("https://www."));
        }
        nearUrls << url;
    }
    const TextList near = TextList::FromStrings(nearUrls);
    struct CopyFind
    {
        const char* text;
        const TextList* urls;
        double ms = 1e300;
        double cpuMs = 1e300; // the thread's own time: the machine may be busy with others
        qsizetype shown = 0;
    };
    auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    const TextList repeatedUrls = scanned.urls.subset(picks);
    CopyFind copyFinds[] = {{"is:duplicate", &repeatedUrls}, {"is:similar", &near}};
    for (CopyFind& c : copyFinds) {
        for (int run = 0; run < 5; ++run) {
            LinkTableModel fresh;
            fresh.setTable(*c.urls, scanned.titles);
            fresh.prepareFind();
            const double cpu0 = cpuNow();
            t0 = std::chrono::steady_clock::now();
            fresh.setFindText(QString::fromLatin1(c.text));
            c.ms = std::min(c.ms, Ms(t0));
            c.cpuMs = std::min(c.cpuMs, cpuNow() - cpu0);
            c.shown = fresh.shownCount();
        }
    }

    std::printf("file                   %s, %lld entries\n", qPrintable(file),
                static_cast<long long>(model.count()));
    std::printf("find cache build       %.1f ms (once, when the find field opens)\n", cacheMs);
    std::printf("find cache memory      %.1f MB (%.0f bytes an entry; peak RSS +%.1f MB)\n",
                model.findCacheBytes() / 1e6,
                static_cast<double>(model.findCacheBytes()) / std::max<qsizetype>(1, model.count()),
                (rssAfter - rssBefore) / 1024.0);
    for (const auto& [name, t] : {std::pair{"plain text", &plain}, std::pair{"terms", &terms}}) {
        std::printf("find per keystroke     %s: worst %.2f ms (%s), mean %.2f ms over %d keys"
                    " (target <= 30 ms)\n",
                    name, t->worst, qPrintable(t->worstText), t->total / t->keys, t->keys);
        std::printf("  of which the model   worst %.2f ms (the rest is the list's layout)\n",
                    t->worstModel);
    }
    std::printf("remove duplicates      %.2f ms for %lld duplicates (target <= 50 ms)\n", dupMs,
                static_cast<long long>(removed));
    std::printf("remove duplicates      %.2f ms for %lld duplicates in a copy with 5%% repeated"
                " (target <= 50 ms)\n",
                repeatMs, repeatCount);
    std::printf("  of which the search  %.2f ms (the rest is the removal and the list's layout)\n",
                searchMs);
    std::printf("undo that removal      %.2f ms\n", undoMs);
    for (const CopyFind& c : copyFinds) {
        std::printf("find %-17s %.2f ms (%.2f ms of CPU), %lld of %lld shown (target <= 50 ms)\n",
                    c.text, c.ms, c.cpuMs, static_cast<long long>(c.shown),
                    static_cast<long long>(c.urls->size()));
    }
    return worst <= 30 && dupMs <= 50 && repeatMs <= 50 && copyFinds[0].ms <= 50 &&
                   copyFinds[1].ms <= 50
               ? 0
               : 1;
}
