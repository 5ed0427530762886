// The link checker against loopback servers: speed with a slow server, memory with many links
// that cannot connect.
//   bench_linkcheck [LIVE_LINKS=2000] [UNREACHABLE_LINKS=100000]
#include "httptestserver.h"
#include "linkcheck/linkchecker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using corvana::LinkChecker;
using corvana::LinkCheckOptions;
using corvana::test::HttpTestServer;

namespace {

long StatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

long RssKb()
{
    return StatusKb("VmRSS:");
}

long PeakKb()
{
    return StatusKb("VmHWM:");
}

double RunToEnd(LinkChecker& checker, const QStringList& urls)
{
    QEventLoop loop;
    QObject::connect(&checker, &LinkChecker::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    checker.start(urls);
    loop.exec();
    return clock.nsecsElapsed() / 1e9;
}

void SlowServer(int links)
{
    constexpr int DelayMs = 50;
    constexpr int Hosts = 16;
    QThread thread;
    auto* server = new HttpTestServer;
    server->setDelayMs(DelayMs);
    server->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
    thread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        server,
        [&] {
            QList<QHostAddress> addresses;
            for (int i = 1; i <= Hosts; ++i)
                addresses.append(QHostAddress(QStringLiteral("127.0.0.%1").arg(i)));
            listening = server->listen(addresses);
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        std::printf("could not listen on 127.0.0.1-%d\n", Hosts);
        thread.quit();
        thread.wait();
        return;
    }
    QStringList urls;
    for (int i = 0; i < links; ++i)
        urls.append(server->url(QStringLiteral("/page/%1").arg(i),
                                QStringLiteral("127.0.0.%1").arg(i % Hosts + 1)));

    const long before = RssKb();
    LinkChecker checker;
    const double seconds = RunToEnd(checker, urls);
    const double ideal = links * (DelayMs / 1000.0) / checker.options().maxRequests;
    const auto counts = checker.results().count(urls);
    const auto [inFlight, perHost] = server->peakDelayed();
    const qsizetype requests = server->requestCount();
    thread.quit();
    thread.wait();

    std::printf("%d links, each answered after %d ms, %d at once\n", links, DelayMs,
                checker.options().maxRequests);
    std::printf("  whole check          %.2f s (ideal %.2f s, %.2f x)\n", seconds, ideal,
                seconds / ideal);
    std::printf("  results              %s\n", qPrintable(corvana::Summary(counts)));
    std::printf("  requests             %lld (peak %d waiting at the server, %d per host)\n",
                static_cast<long long>(requests), inFlight, perHost);
    std::printf("  memory               RSS %ld KB before, %ld KB after; peak %ld KB\n", before,
                RssKb(), PeakKb());
}

void Unreachable(int links)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
    }
    // Each link on its own loopback address, a port nobody listens on: refused at once.
    QStringList urls;
    urls.reserve(links);
    for (int i = 0; i < links; ++i)
        urls.append(QStringLiteral("http://127.%1.%2.%3:%4/x%5")
                        .arg(i / 62500)
                        .arg(i / 250 % 250)
                        .arg(i % 250 + 1)
                        .arg(port)
                        .arg(i));

    LinkChecker checker;
    std::printf("%d links that cannot connect\n", links);
    const long start = RssKb();
    std::printf("  RSS with the list    %ld KB\n", start);
    QObject::connect(&checker, &LinkChecker::progress, [&](qint64 done, qint64 total) {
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
    const int live = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int unreachable = argc > 2 ? std::atoi(argv[2]) : 100000;
    if (live > 0)
        SlowServer(live);
    if (unreachable > 0)
        Unreachable(unreachable);
    return 0;
}
