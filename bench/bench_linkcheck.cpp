// The link checker against loopback servers: speed with slow servers on many host:port pairs
// and the longest the event loop stalls meanwhile, the time for one silent host, memory with
// many links that cannot connect, the time for a host that ignores HEAD against one that
// answers it.
//   bench_linkcheck [LIVE_LINKS=10000] [REFUSED_LINKS=100000] [SILENT_LINKS=2000]
//                   [HEAD_LINKS=2000]
#include "httptestserver.h"
#include "linkcheck/linkchecker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using corvana::LinkChecker;
using corvana::LinkCheckOptions;
using corvana::test::HttpTestServer;

namespace {

// Runs up to four scenarios one after another in a single process, each with its own link list and
// a new LinkChecker. Those that need a server start it through ServerThread, on another thread, so
// that only the checker's work loads the main event loop. RunToEnd starts the check, spins the
// loop until the checker reports the end and returns the seconds taken. Memory figures come from
// /proc and belong to the whole process, so a later scenario's numbers include what earlier ones
// left behind.
long StatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    // If the file cannot be opened or lacks the field, the result is -1.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:     5120 kB" loses the field name, is trimmed and split at the space,
    // which leaves 5120.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

long RssKb()
{
    return StatusKb("VmRSS:");
}

// The highest RSS since the process started. To get the peak of one scenario, run it with the
// other counts at 0.
long PeakKb()
{
    return StatusKb("VmHWM:");
}

// How late a 10 ms timer fires at most while the event loop runs: the longest the window
// (whose event loop the checker shares) would take to open a menu.
class StallMeter
{
public:
    // Measuring starts here, and ticks arrive only while the creating thread runs an event loop.
    StallMeter()
    {
        // Qt's default coarse timer may shift its ticks by some percent of the interval, which
        // would show up as lateness.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // A tick 35 ms after the last one is 25 ms late. An early tick gives a negative value,
            // which never beats the initial 0.
            const qint64 late = m_since.nsecsElapsed() - qint64{kTickMs} * 1000000;
            m_longest = std::max(m_longest, late);
            // Restarting at each tick measures gaps one by one, so small delays do not add up.
            m_since.start();
        });
        m_since.start();
        m_timer.start();
    }
    double longestMs() const { return static_cast<double>(m_longest) / 1e6; }

private:
    static constexpr int kTickMs = 10;
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// Blocks until the checker emits finished. That signal has to come after start() has returned,
// because quit() does nothing to a loop that is not running yet.
double RunToEnd(LinkChecker& checker, const QStringList& urls, double* longestStallMs = nullptr)
{
    QEventLoop loop;
    QObject::connect(&checker, &LinkChecker::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    checker.start(urls);
    // Created after start(), so time spent inside that call counts in the seconds returned but not
    // as a stall.
    StallMeter stalls;
    loop.exec();
    if (longestStallMs)
        *longestStallMs = stalls.longestMs();
    return clock.nsecsElapsed() / 1e9;
}

// Servers on a thread of their own, so that serving does not share the checker's event loop.
class ServerThread
{
public:
    // Ports servers, each listening on hosts loopback addresses, answering after delayMs.
    ServerThread(int ports, int hosts, int delayMs)
    {
        // The thread must be running before the blocking calls below, which would otherwise wait
        // forever.
        m_thread.start();
        for (int p = 0; p < ports; ++p) {
            // Has no parent, since an object with a parent cannot be moved to another thread.
            auto* server = new HttpTestServer;
            server->setDelayMs(delayMs);
            server->moveToThread(&m_thread);
            // The server is deleted in its own thread as that thread ends, whether or not it
            // managed to listen.
            QObject::connect(&m_thread, &QThread::finished, server, &QObject::deleteLater);
            bool listening = false;
            // listen() runs on the server's thread so that its sockets belong there. The call
            // blocks until the lambda is done, which keeps the captured locals valid.
            QMetaObject::invokeMethod(
                server,
                [&] {
                    QList<QHostAddress> addresses;
                    for (int i = 1; i <= hosts; ++i)
                        addresses.append(QHostAddress(QStringLiteral("127.0.0.%1").arg(i)));
                    listening = server->listen(addresses);
                },
                Qt::BlockingQueuedConnection);
            // A server that could not listen is left out, and ok() notices by the count.
            if (listening)
                m_servers.push_back(server);
        }
    }
    // Waiting makes sure the servers are gone before m_thread is destroyed.
    ~ServerThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    bool ok(int ports) const { return static_cast<int>(m_servers.size()) == ports; }
    const std::vector<HttpTestServer*>& servers() const { return m_servers; }
    qsizetype requests() const
    {
        qsizetype n = 0;
        for (const HttpTestServer* s : m_servers)
            n += s->requestCount();
        return n;
    }

private:
    QThread m_thread;
    // Not owned: the thread's finished signal deletes the servers.
    std::vector<HttpTestServer*> m_servers;
};

void SlowServers(int links)
{
    constexpr int DelayMs = 300;
    constexpr int Ports = 10;
    constexpr int Hosts = 200;
    ServerThread servers(Ports, Hosts, DelayMs);
    if (!servers.ok(Ports)) {
        std::printf("could not listen on %d ports of 127.0.0.1-%d\n", Ports, Hosts);
        return;
    }
    QStringList urls;
    for (int i = 0; i < links; ++i) {
        // Neighbouring links go to different hosts. Link 2345 has pair 345, so it uses server 345
        // / 200 = 1 and address 127.0.0.146.
        const int pair = i % (Ports * Hosts);
        urls.append(servers.servers()[static_cast<std::size_t>(pair / Hosts)]->url(
            QStringLiteral("/page/%1").arg(i), QStringLiteral("127.0.0.%1").arg(pair % Hosts + 1)));
    }

    // Taken after the list is built, so growth from here on is not the URLs themselves.
    const long before = RssKb();
    LinkChecker checker;
    double stallMs = 0;
    const double seconds = RunToEnd(checker, urls, &stallMs);
    // The time if each link took one request and all slots stayed busy: 10,000 links at 0.3 s with
    // 100 slots would take 30 s.
    const double ideal = links * (DelayMs / 1000.0) / checker.options().maxRequests;
    const auto counts = checker.results().count(urls);
    // The servers may peak at different moments, so this sum can exceed what was open at once.
    int inFlight = 0;
    for (const HttpTestServer* s : servers.servers())
        inFlight += s->peakDelayed().first;

    std::printf("%d links over %d host:port pairs, each answered after %d ms, %d at once\n", links,
                Ports * Hosts, DelayMs, checker.options().maxRequests);
    std::printf("  whole check          %.2f s (ideal %.2f s, %.2f x)\n", seconds, ideal,
                seconds / ideal);
    std::printf("  results              %s\n", qPrintable(corvana::Summary(counts)));
    std::printf("  longest stall        %.1f ms (how late a 10 ms timer fired at most)\n",
                stallMs);
    std::printf("  requests             %lld (peaks per server added: %d)\n",
                static_cast<long long>(servers.requests()), inFlight);
    std::printf("  memory               RSS %ld KB before, %ld KB after; peak %ld KB\n", before,
                RssKb(), PeakKb());
}

void SilentHost(int links)
{
    ServerThread servers(1, 1, 0);
    if (!servers.ok(1)) {
        std::printf("could not listen on 127.0.0.1\n");
        return;
    }
    // The number in the query keeps the URLs distinct while the path stays the same.
    QStringList urls;
    for (int i = 0; i < links; ++i)
        urls.append(servers.servers().front()->url(QStringLiteral("/silent?%1").arg(i)));
    LinkChecker checker;
    const double seconds = RunToEnd(checker, urls);
    const auto counts = checker.results().count(urls);
    std::printf("%d links to one host that accepts and never answers (time-outs %d s, %d s)\n",
                links, checker.options().timeoutMs / 1000, checker.options().retryTimeoutMs / 1000);
    std::printf("  whole check          %.2f s; %s\n", seconds,
                qPrintable(corvana::Summary(counts)));
    std::printf("  requests             %lld\n", static_cast<long long>(servers.requests()));
}

// The same links on a host that answers HEAD and on one that never answers it.
void HeadSilentHost(int links)
{
    constexpr int DelayMs = 20;
    // One server on two addresses, so the checker sees two hosts with the same delay.
    ServerThread servers(1, 2, DelayMs);
    if (!servers.ok(1)) {
        std::printf("could not listen on 127.0.0.1-2\n");
        return;
    }
    double seconds[2] = {};
    QString summaries[2];
    for (int host = 0; host < 2; ++host) {
        QStringList urls;
        const QString path =
            host == 0 ? QStringLiteral("/page?%1") : QStringLiteral("/hang-head?%1");
        for (int i = 0; i < links; ++i)
            urls.append(servers.servers().front()->url(path.arg(i),
                                                       QStringLiteral("127.0.0.%1").arg(host + 1)));
        // A new checker for each host, so nothing kept from the first run affects the second.
        LinkChecker checker;
        seconds[host] = RunToEnd(checker, urls);
        summaries[host] = corvana::Summary(checker.results().count(urls));
    }
    std::printf("%d links on one host, each answered after %d ms\n", links, DelayMs);
    std::printf("  answering HEAD       %.2f s; %s\n", seconds[0], qPrintable(summaries[0]));
    std::printf("  ignoring HEAD        %.2f s (%.2f x); %s\n", seconds[1], seconds[1] / seconds[0],
                qPrintable(summaries[1]));
}

void Unreachable(int links)
{
    quint16 port = 0;
    {
        // Listening without a port number lets the system pick a free one; leaving the block
        // closes it again, so connections to it are refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
    }
    // Each link on its own loopback address, a port nobody listens on: refused at once.
    QStringList urls;
    urls.reserve(links);
    // Counts in base 250 to keep each part a valid address byte: link 99999 becomes 127.1.149.250.
    for (int i = 0; i < links; ++i)
        urls.append(QStringLiteral("http://127.%1.%2.%3:%4/x%5")
                        .arg(i / 62500)
                        .arg(i / 250 % 250)
                        .arg(i % 250 + 1)
                        .arg(port)
                        .arg(i));

    LinkChecker checker;
    std::printf("%d links that cannot connect\n", links);
    // The URL list is already in memory, so later growth comes from the check.
    const long start = RssKb();
    std::printf("  RSS with the list    %ld KB\n", start);
    QObject::connect(&checker, &LinkChecker::progress, [&](qint64 done, qint64 total) {
        // Prints at a tenth and at every fifth: 10,000, 20,000, 40,000 and so on for 100,000
        // links. Below five links total / 5 is 0, so 1 is used to avoid dividing by zero.
        if (done > 0 && (done % (total / 5 > 0 ? total / 5 : 1) == 0 || done == total / 10))
            std::printf("  after %7lld        RSS %ld KB\n", static_cast<long long>(done), RssKb());
    });
    const double seconds = RunToEnd(checker, urls);
    const auto counts = checker.results().count(urls);
    std::printf("  whole check          %.2f s; %s\n", seconds,
                qPrintable(corvana::Summary(counts)));
    std::printf("  memory               RSS %ld KB at the end; peak %ld KB\n", RssKb(), PeakKb());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An argument of 0, or one that is not a number, skips its scenario.
    const int live = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int unreachable = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int silent = argc > 3 ? std::atoi(argv[3]) : 2000;
    const int headSilent = argc > 4 ? std::atoi(argv[4]) : 2000;
    if (live > 0)
        SlowServers(live);
    if (silent > 0)
        SilentHost(silent);
    if (headSilent > 0)
        HeadSilentHost(headSilent);
    if (unreachable > 0)
        Unreachable(unreachable);
    return 0;
}
