/*
 * Runs the link checker against HTTP, TLS and proxy servers living in the test process on loopback
 * addresses, and compares both the verdicts and the requests the servers logged. Most tests build
 * a list of links, pass it to RunCheck, which starts the check and spins the event loop until it
 * finishes, and then look results up by the same URL text. The fixture's server listens on eight
 * addresses, which count as eight hosts, so links that wait do not hold up the others. The later
 * tests cover the result store on disk, address reading, verdict names and name look-ups on
 * threads.
 */
#include "httptestserver.h"
#include "linkcheck/linkchecker.h"
#include "linkcheck/namelookup.h"
#include "linkcheck/resultstore.h"
#include "linkcheck/weburl.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using corvana::LinkChecker;
using corvana::LinkCheckOptions;
using corvana::LinkCounts;
using corvana::LinkResult;
using corvana::LinkState;
using corvana::test::HttpTestServer;
using corvana::test::ReadBytes;

namespace {

// The first round's time-out. Server delays and waits below are fractions or multiples of it, so
// they keep their place between the two rounds if it changes.
constexpr int TimeoutMs = 1500;

// The second round gets twice the first round's time, 3000 ms against 1500. Tests with slow pages
// rely on that gap: an answer after 2000 ms misses the first round and makes the second.
LinkCheckOptions TestOptions()
{
    LinkCheckOptions options;
    options.timeoutMs = TimeoutMs;
    options.retryTimeoutMs = 2 * TimeoutMs;
    return options;
}

// Runs a check to its end; fails the test instead of hanging.
QList<QList<QVariant>> RunCheck(LinkChecker& checker, const QStringList& urls, int limitMs = 60000,
                                LinkChecker::Reuse reuse = LinkChecker::Reuse::AskAll)
{
    // Both spies must exist before start(), or signals sent while it runs would be lost.
    QSignalSpy finished(&checker, &LinkChecker::finished);
    QSignalSpy progress(&checker, &LinkChecker::progress);
    checker.start(urls, reuse);
    // QSignalSpy::wait counts signals that arrive during the wait, so a check has to report its
    // end from the event loop, even one with nothing to ask. An end announced inside start() would
    // be reported here as a check that hangs.
    EXPECT_TRUE(finished.wait(limitMs)) << "the check did not end";
    EXPECT_EQ(finished.size(), 1);
    // After a time-out the list is empty and first() would be invalid, so the flag is read only
    // when there is a signal. It is true for a cancelled check, which a check run to its end must
    // not report.
    if (!finished.isEmpty()) {
        EXPECT_FALSE(finished.first().first().toBool());
    }
    // Hands back a copy of the recorded signals, one inner list per progress signal with its
    // arguments, as the spy itself goes away here.
    return progress;
}

// A port that refuses: opened for a moment to be free, then closed.
quint16 ClosedPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
    // Read before close(): a server that no longer listens reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Answers every connection with plain text, or drops it at once: a TLS handshake fails; or
// resets it at once.
class PlainTextServer : public QObject
{
public:
    // Without flags the server sends its plain reply, with drop it closes without a word, and with
    // reset it forces a TCP reset. If both flags are set, reset wins, as it is looked at first.
    explicit PlainTextServer(bool drop = false, bool reset = false)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this, drop, reset] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // The socket starts as a child of m_server; moved to this object, it is deleted
                // with it.
                s->setParent(this);
                if (reset) {
                    const linger now = {1, 0}; // close sends RST
                    // Lingering switched on with a time of zero makes closing discard the
                    // connection with RST instead of the usual FIN. It has to be set before
                    // abort(), which gives up the descriptor.
                    setsockopt(static_cast<int>(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now,
                               sizeof now);
                    s->abort();
                    continue;
                }
                if (drop) {
                    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                    s->abort();
                    continue;
                }
                // To a client that opened a TLS handshake these bytes are no TLS record, so the
                // handshake breaks off.
                s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                // Closes after the pending reply has been written, where abort() would throw it
                // away.
                s->disconnectFromHost();
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// A row of the verdict table. The path and host go through LinkCheck::url() twice, once to build
// the list and once to find the result, so both calls must give the same text.
struct Case
{
    const char* path; // on the test server, or a whole address when it has a scheme
    LinkState state;
    const char* reason; // nullptr: any reason
    int host = 1;       // 127.0.0.N: each case that waits has a host of its own
};

// Gives each test a fresh server with an empty request log. The eight loopback addresses share one
// port, and the checker's limits and its giving up go by host, which is why tests pick different
// host numbers for links that must not influence one another.
class LinkCheck : public ::testing::Test
{
protected:
    // The slow page answers after 1500 * 4 / 3 = 2000 ms, between the 1500 ms of the first round
    // and the 3000 ms of the second. A failed listen is fatal, so the test body does not run
    // without its server.
    void SetUp() override
    {
        // Later than the first round allows, sooner than the second.
        m_server.setSlowMs(TimeoutMs * 4 / 3);
        QList<QHostAddress> addresses;
        for (int i = 1; i <= 8; ++i)
            addresses.append(QHostAddress(QStringLiteral("127.0.0.%1").arg(i)));
        ASSERT_TRUE(m_server.listen(addresses));
    }
    QString url(const char* path, int host = 1) const
    {
        QString p = QString::fromLatin1(path).replace(QStringLiteral("PORT"),
                                                      QString::number(m_server.port()));
        return p.startsWith(QLatin1Char('/'))
                   ? m_server.url(p, QStringLiteral("127.0.0.%1").arg(host))
                   : p;
    }
    // The methods come in the order the server logged them, which lets a test tell HEAD followed
    // by GET from the reverse. The path must be equal as a whole: "/hop/1" does not find
    // "/hop/10".
    QList<QByteArray> methodsFor(const QByteArray& path) const
    {
        QList<QByteArray> methods;
        for (const auto& r : m_server.requests())
            if (r.path == path)
                methods.append(r.method);
        return methods;
    }

    HttpTestServer m_server;
};

// Puts the whole table through a single check, so quick, slow, failing and skipped links also have
// to get along with one another. The verdicts come first, then the server's log shows how they
// were reached.
TEST_F(LinkCheck, ClassifiesEveryKindOfAnswer)
{
    PlainTextServer plain;
    PlainTextServer dropping(true);
    // These three addresses depend on ports known only at run time, so they stand outside the
    // table and are compared in a loop of their own.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/ok").arg(ClosedPort());
    const QString tls = QStringLiteral("https://127.0.0.1:%1/ok").arg(plain.port());
    const QString reset = QStringLiteral("https://127.0.0.1:%1/ok").arg(dropping.port());
    const Case cases[] = {
        {"/ok", LinkState::Ok, ""},
        {"/temp", LinkState::Ok, ""},
        {"/moved", LinkState::Moved, ""},
        {"/moved-twice", LinkState::Moved, ""},
        {"/nohead", LinkState::Ok, ""},
        {"/head403", LinkState::Ok, ""},
        {"/head404", LinkState::Ok, ""},
        {"/endless", LinkState::Ok, ""},
        {"/cookie-check", LinkState::Ok, ""},
        {"/raw-location", LinkState::Ok, ""},
        {"http://127.0.0.1:PORT\\status\\204", LinkState::Ok, ""},
        {"/loop-a", LinkState::Unreachable, "redirect loop"},
        {"/hop/0", LinkState::Unreachable, "more than 10 redirects"},
        {"/status/404", LinkState::Dead, "404 Not Found"},
        {"/status/410", LinkState::Dead, "410 Gone"},
        {"/status/500", LinkState::Uncertain, "500 Internal Server Error"},
        {"/status/503", LinkState::Uncertain, "503 Service Unavailable"},
        {"/status/401", LinkState::Uncertain, "401 Unauthorized"},
        {"/status/403", LinkState::Uncertain, "403 Forbidden"},
        {"/status/429", LinkState::Uncertain, "429 Too Many Requests"},
        {"/status/299", LinkState::Ok, ""},
        {"/status/418", LinkState::Uncertain, "418"},
        {"/garbage", LinkState::Uncertain, nullptr},
        {"/slow", LinkState::Ok, "", 2},
        {"/silent", LinkState::Unreachable, "timed out", 3},
        {"/trickle", LinkState::Unreachable, "timed out", 4},
        {"/trickle-headers", LinkState::Unreachable, "timed out", 5},
        {"/hang-head", LinkState::Ok, "", 6},
        {"http://nowhere.invalid/page", LinkState::Dead, "no such host"},
        {"https://deeper.name.invalid./", LinkState::Dead, "no such host"},
        {"http://", LinkState::Uncertain, "not a valid address"},
        {"mailto:someone@example.com", LinkState::NotChecked, ""},
        {"file:///etc/hostname", LinkState::NotChecked, ""},
        {"javascript:void(0)", LinkState::NotChecked, ""},
        {"place:sort=8&maxResults=10", LinkState::NotChecked, ""},
        {"relative/page.html", LinkState::NotChecked, ""},
    };
    QStringList urls;
    for (const Case& c : cases)
        urls.append(url(c.path, c.host));
    urls << refused << tls << reset;

    LinkChecker checker(TestOptions());
    const auto progress = RunCheck(checker, urls);

    for (const Case& c : cases) {
        const LinkResult r = checker.results().result(url(c.path, c.host));
        EXPECT_EQ(r.state, c.state) << c.path << ": " << qPrintable(r.reason);
        // A null reason leaves the text open, while "" demands that there is none.
        if (c.reason) {
            EXPECT_EQ(r.reason, QString::fromLatin1(c.reason)) << c.path;
        }
    }
    EXPECT_EQ(checker.results().result(url("/moved")).movedTo, url("/ok"));
    // A chain of permanent redirects is followed to its end.
    EXPECT_EQ(checker.results().result(url("/moved-twice")).movedTo, url("/ok"));
    // A temporary redirect leaves the entry's address valid, so the link is OK and no new address
    // is offered.
    EXPECT_EQ(checker.results().result(url("/temp")).movedTo, QString());
    const struct
    {
        QString url;
        const char* reason;
    } failures[] = {{refused, "connection refused"},
                    {tls, "TLS failure: handshake failed"},
                    {reset, "TLS failure: handshake failed"}};
    for (const auto& f : failures) {
        const LinkResult r = checker.results().result(f.url);
        EXPECT_EQ(r.state, LinkState::Unreachable) << qPrintable(f.url);
        EXPECT_EQ(r.reason, QString::fromLatin1(f.reason)) << qPrintable(f.url);
    }

    // A HEAD that is refused, answered with 404 or left hanging does not decide the verdict: GET
    // is asked next, and its answer makes these links OK.
    EXPECT_EQ(methodsFor("/nohead"), (QList<QByteArray>{"HEAD", "GET"}));
    EXPECT_EQ(methodsFor("/head403"), (QList<QByteArray>{"HEAD", "GET"}));
    EXPECT_EQ(methodsFor("/head404"), (QList<QByteArray>{"HEAD", "GET"}));
    EXPECT_EQ(methodsFor("/hang-head"), (QList<QByteArray>{"HEAD", "GET"}));
    // Only the first request is looked at, since the redirects that end at /ok ask for it as well.
    EXPECT_EQ(methodsFor("/ok").first(), "HEAD");
    // Gone only when GET says so too.
    EXPECT_EQ(methodsFor("/status/404"), (QList<QByteArray>{"HEAD", "GET"}));
    // The cookie set by the first answer comes back with the second request.
    EXPECT_EQ(methodsFor("/cookie-check").size(), 2);
    // A raw byte in Location is asked percent-encoded as it stands, not as U+FFFD.
    const auto requests = m_server.requests();
    // Compared in upper case, because the hex digits of a percent escape may be written either
    // way.
    EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                            [](const auto& r) { return r.path.toUpper() == "/CAF%E9"; }));
    // The link written with backslashes after the port arrived as this path, so they were read as
    // slashes.
    EXPECT_FALSE(methodsFor("/status/204").isEmpty());
    // The endless body is left after its headers: far less than a gigabyte ever left the server.
    EXPECT_LT(m_server.hostileBytesSent(), 16 * 1024 * 1024);
    // The start and ten redirects are asked, the eleventh redirect is not followed; in both
    // rounds, as the verdict is Unreachable after the first.
    EXPECT_EQ(methodsFor("/hop/10").size(), 2);
    // The chain starts at /hop/0, so ten redirects lead to /hop/10 and the eleventh would lead
    // here.
    EXPECT_TRUE(methodsFor("/hop/11").isEmpty());

    // Every link counts once in each round it is asked in; progress never goes back.
    ASSERT_FALSE(progress.isEmpty());
    // The first argument counts what is done and the second the total; they must meet at the end.
    EXPECT_EQ(progress.last().at(0).toLongLong(), progress.last().at(1).toLongLong());
    // Starts below zero so that a first step of 0 passes. Equal steps are allowed, smaller ones
    // are not.
    qint64 before = -1;
    for (const auto& step : progress) {
        EXPECT_GE(step.at(0).toLongLong(), before);
        before = step.at(0).toLongLong();
    }
}

// A stalled transfer and a time-out give the same reason text, so the clock tells them apart: with
// 40 s for each round and 1 s for a stall, ending within 20 s means the stall rule ended it.
TEST_F(LinkCheck, StalledTransferEndsLongBeforeTheTimeOut)
{
    LinkCheckOptions options = TestOptions();
    options.timeoutMs = 40000;
    options.retryTimeoutMs = 40000;
    options.stallMs = 1000;
    LinkChecker checker(options);
    QElapsedTimer clock;
    clock.start();
    RunCheck(checker, {url("/stall")});
    EXPECT_EQ(checker.results().result(url("/stall")).reason, QStringLiteral("timed out"));
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST_F(LinkCheck, SilentHostCostsThreeTimeOutsNotOneEach)
{
    // The number in the query makes 60 different links; the same text repeated would be asked just
    // once. The OK link sits on another host and must not suffer from the silent one.
    QStringList urls;
    for (int i = 0; i < 60; ++i)
        urls.append(url("/silent", 3) + QStringLiteral("?%1").arg(i));
    urls.append(url("/ok", 2));
    LinkChecker checker(TestOptions());
    RunCheck(checker, urls);
    const auto counts = checker.results().count(urls);
    EXPECT_EQ(counts.unreachable, 60);
    EXPECT_EQ(counts.ok, 1);
    // Index 59 is the last silent link, as /ok follows it at 60. Its reason shows it was settled
    // by what the host had done before, not by a time-out of its own.
    EXPECT_EQ(checker.results().result(urls.at(59)).reason, QStringLiteral("host not answering"));
    // Two at a time, HEAD then GET each, until three time-outs; one more in the second round.
    qsizetype asked = 0;
    for (const auto& r : m_server.requests())
        asked += r.path.startsWith("/silent") ? 1 : 0;
    // Asking every link with HEAD and GET would take 120 requests in the first round alone.
    EXPECT_LE(asked, 8);
}

// Each redirect target has a status number of its own, so the server's log shows which targets
// were really asked. From an outside host, a jump to a local address or to a name that leads to
// one is stopped with an uncertain verdict; a jump within the same host, or from one local address
// to another, goes through.
TEST_F(LinkCheck, RedirectFromTheWebIntoTheLocalNetworkIsNotFollowed)
{
    const QByteArray port = QByteArray::number(m_server.port());
    LinkCheckOptions options = TestOptions();
    // Names that stand for outside hosts here.
    options.resolve = {"site.test:" + port + ":127.0.0.1", "other.test:" + port + ":127.0.0.1"};
    LinkChecker checker(options);
    // The query after /go is the address the server redirects to.
    const QString toAddress = url("http://site.test:PORT/go?http://127.0.0.1:PORT/status/201");
    const QString toName = url("http://site.test:PORT/go?http://other.test:PORT/status/202");
    const QString sameHost = url("http://site.test:PORT/go?/status/203");
    const QString fromLocal = url("/go?http://127.0.0.2:PORT/status/206");
    RunCheck(checker, {toAddress, toName, sameHost, fromLocal});

    for (const QString& blocked : {toAddress, toName}) {
        const LinkResult r = checker.results().result(blocked);
        EXPECT_EQ(r.state, LinkState::Uncertain) << qPrintable(blocked);
        EXPECT_EQ(r.reason, QStringLiteral("redirect to a local address")) << qPrintable(blocked);
    }
    // The verdict alone would not prove it: the forbidden targets must not have received a single
    // request.
    EXPECT_TRUE(methodsFor("/status/201").isEmpty());
    EXPECT_TRUE(methodsFor("/status/202").isEmpty());
    EXPECT_EQ(checker.state(sameHost), LinkState::Ok);
    EXPECT_EQ(checker.state(fromLocal), LinkState::Ok);
}

// Proxy variables belong to the whole process, so the loop clears all eight names before it sets
// one, and the checker is created after that. What the proxy logged shows whether the variable
// took effect and for which scheme.
TEST_F(LinkCheck, ProxiesAsTheEnvironmentSetsThem)
{
    HttpTestServer proxy; // logs what it is asked, answers everything itself
    ASSERT_TRUE(proxy.listen());
    const QByteArray proxyUrl = "http://127.0.0.1:" + QByteArray::number(proxy.port());
    const QByteArray port = QByteArray::number(m_server.port());
    const char* const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    // The last row sets a proxy for https while the link is http, so the link must be asked
    // directly. An https link reaches the proxy as CONNECT with host and port; an http link
    // reaches it as a request for the full address.
    const struct
    {
        const char* variable;
        const char* link;
        const char* proxyFirstLine; // method and target the proxy sees; "" when not used
    } cases[] = {
        {"http_proxy", "http://plain.test/a", "HEAD http://plain.test/a"},
        {"HTTP_PROXY", "http://plain.test/b", "HEAD http://plain.test/b"},
        {"all_proxy", "http://plain.test/c", "HEAD http://plain.test/c"},
        {"https_proxy", "https://secure.test/d", "CONNECT secure.test:443"},
        {"HTTPS_PROXY", "https://secure.test/e", "CONNECT secure.test:443"},
        {"https_proxy", "http://127.0.0.1:PORT/ok", ""},
    };
    for (const auto& c : cases) {
        for (const char* name : names)
            qunsetenv(name);
        qputenv(c.variable, proxyUrl);
        // The proxy's log runs on through all rows, so the requests of this row are those after
        // this count.
        const int before = static_cast<int>(proxy.requestCount());
        LinkChecker checker(TestOptions());
        RunCheck(checker, {url(c.link)});
        const QList<HttpTestServer::Request> seen = proxy.requests().mid(before);
        // With an empty expectation there is no request to look at; the link must still be OK,
        // which means the test server answered it.
        if (*c.proxyFirstLine == 0) {
            EXPECT_TRUE(seen.isEmpty()) << c.variable << " " << c.link;
            EXPECT_EQ(checker.state(url(c.link)), LinkState::Ok);
            continue;
        }
        ASSERT_FALSE(seen.isEmpty()) << c.variable << " " << c.link;
        EXPECT_EQ(seen.first().method + ' ' + seen.first().path, QByteArray(c.proxyFirstLine));
        EXPECT_EQ(seen.first().userAgent.left(8), QByteArray("Corvana/")) << c.variable;
    }
    // no_proxy names the hosts that are asked directly.
    qputenv("http_proxy", proxyUrl);
    qputenv("NO_PROXY", "127.0.0.1");
    const int before = static_cast<int>(proxy.requestCount());
    LinkChecker direct(TestOptions());
    RunCheck(direct, {url("/ok")});
    EXPECT_EQ(direct.state(url("/ok")), LinkState::Ok);
    // http_proxy is set at this moment too, so an unchanged count shows that NO_PROXY overrides it
    // for this host.
    EXPECT_EQ(proxy.requestCount(), before);
    // The variables would otherwise send the links of later tests in this process through the
    // proxy.
    for (const char* name : names)
        qunsetenv(name);
}

// One link sends headers without end while another needs 200 ms for its answer. The second being
// OK shows that the flood does not take the event loop for itself, and the byte count shows that
// reading was given up early.
TEST_F(LinkCheck, HeadersWithoutEndCostAFewKilobytesAndHoldUpNothingElse)
{
    HttpTestServer other;
    other.setDelayMs(200);
    ASSERT_TRUE(other.listen({QHostAddress(QStringLiteral("127.0.0.2"))}));
    const QString live = other.url(QStringLiteral("/page"), QStringLiteral("127.0.0.2"));
    LinkChecker checker(TestOptions());
    RunCheck(checker, {url("/endless-headers"), live});
    const LinkResult r = checker.results().result(url("/endless-headers"));
    EXPECT_EQ(r.state, LinkState::Uncertain);
    EXPECT_EQ(r.reason, QStringLiteral("garbled answer"));
    EXPECT_EQ(checker.state(live), LinkState::Ok);
    // The limit is 16,777,216 bytes, counted on the sending side, so data still in socket buffers
    // is included.
    EXPECT_LT(m_server.hostileBytesSent(), 16 * 1024 * 1024);
}

// One checker runs the same list twice, so cookies kept from the first check would show up in the
// second. The requests are then searched for cookies, an Authorization header and the user agent.
TEST_F(LinkCheck, KeepsCookiesForOneCheckOnlyNoCredentialsAndNamesItself)
{
    // The address carries a name and password and leads to a 401 page. The password must not be
    // sent, so the verdict stays uncertain.
    QString withUser = url("/status/401");
    withUser.replace(QStringLiteral("http://"), QStringLiteral("http://user:secret@"));
    LinkChecker checker(TestOptions());
    for (int round = 0; round < 2; ++round) {
        RunCheck(checker, {url("/cookie"), url("/cookie"), withUser, url("/ok")});
        EXPECT_EQ(checker.state(url("/cookie")), LinkState::Ok);
        EXPECT_EQ(checker.state(withUser), LinkState::Uncertain);
    }
    // The same URL text in two entries is asked once per check.
    EXPECT_EQ(methodsFor("/cookie").size(), 2);
    // Anchored at both ends: "Corvana/1.2" fits, while a missing version or further text after it
    // does not.
    const QRegularExpression agent(QStringLiteral("^Corvana/\\d+(\\.\\d+)*$"));
    for (const auto& r : m_server.requests()) {
        // A new check starts without the cookies of the last.
        if (r.path == "/cookie") {
            EXPECT_FALSE(r.hadCookie);
        }
        EXPECT_FALSE(r.hadAuthorization) << r.path.constData();
        EXPECT_TRUE(agent.match(QString::fromLatin1(r.userAgent)).hasMatch())
            << r.userAgent.constData();
    }
}

// Every page is held back for 300 ms so that requests overlap and the server can record the
// highest number open at once, in total and per host. The 400 links are spread evenly, ten for
// each of 40 hosts.
TEST(LinkCheckLimits, AtMostTheSetNumberInAllAndTwoPerHost)
{
    // With 16 the setting is the limit, with 1000 it is the hosts: 40 * 2 = 80.
    const struct
    {
        int setting; // 0: the default
        int expected;
    } cases[] = {{0, 64}, {16, 16}, {1000, 80}};
    for (const auto& c : cases) {
        HttpTestServer server;
        server.setDelayMs(300);
        QList<QHostAddress> addresses;
        for (int i = 1; i <= 40; ++i)
            addresses.append(QHostAddress(QStringLiteral("127.0.0.%1").arg(i)));
        ASSERT_TRUE(server.listen(addresses));
        QStringList urls;
        for (int i = 0; i < 400; ++i)
            urls.append(server.url(QStringLiteral("/page/%1").arg(i),
                                   QStringLiteral("127.0.0.%1").arg(i % 40 + 1)));
        LinkChecker checker(TestOptions());
        // A zero leaves the checker's own default in place instead of being passed on.
        if (c.setting > 0)
            checker.setMaxRequests(c.setting);
        RunCheck(checker, urls);

        EXPECT_EQ(checker.results().count(urls).ok, urls.size());
        // With 64 open, 40 hosts have one each and 24 of them a second, so the peak per host is 2.
        // With 16 there are hosts enough for one each.
        const auto [all, perHost] = server.peakDelayed();
        // 40 hosts at two each allow 80; a setting above 256 counts as 256.
        EXPECT_EQ(all, c.expected) << c.setting;
        // Hosts take turns: a second request at a host only once every host has one.
        EXPECT_EQ(perHost, c.expected > 40 ? 2 : 1) << c.setting;
    }
}

// Two links answer at once and one stays silent, so the cancel falls while a request is surely
// open. Results that were in must stay, and the open link must look as if it had not been asked.
TEST_F(LinkCheck, CancelKeepsResultsSoFarAndStopsAtOnce)
{
    LinkChecker checker(TestOptions());
    QSignalSpy finished(&checker, &LinkChecker::finished);
    QSignalSpy checked(&checker, &LinkChecker::linkChecked);
    checker.start({url("/ok"), url("/silent"), url("/status/404")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return checked.size() == 2; }, 60000));
    EXPECT_TRUE(checker.isRunning());
    checker.cancel();
    // No event loop runs between cancel() and this line, so finished must be sent from within
    // cancel().
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_FALSE(checker.isRunning());
    EXPECT_EQ(checker.state(url("/ok")), LinkState::Ok);
    EXPECT_EQ(checker.state(url("/status/404")), LinkState::Dead);
    // Unchecked means there is no result, unlike NotChecked, the verdict for links such as mailto:
    // that are not asked.
    EXPECT_EQ(checker.state(url("/silent")), LinkState::Unchecked);
    // Nothing more arrives after the cancel, not even the silent link's time-out.
    QTest::qWait(TimeoutMs + 300);
    EXPECT_EQ(checked.size(), 2);
    EXPECT_EQ(finished.size(), 1);

    // Cancelling keeps the results, so dropping them takes a call of its own.
    checker.clear();
    EXPECT_TRUE(checker.results().isEmpty());
}

// The entry's text holds a character reference for 0, and the function set with setAddressOf turns
// "4&#48;4" into "404". The server must see the decoded address while the result is found under
// the text as written.
TEST_F(LinkCheck, AsksTheAddressAnEntryStandsForAndKeysByTheEntry)
{
    const QString entry =
        url("/status/404").replace(QStringLiteral("404"), QStringLiteral("4&#48;4"));
    LinkChecker checker(TestOptions());
    checker.setAddressOf([](const QString& text) {
        // Works on a copy, because QString::replace changes the string it is called on.
        return QString(text).replace(QStringLiteral("&#48;"), QStringLiteral("0"));
    });
    RunCheck(checker, {entry});
    EXPECT_EQ(checker.state(entry), LinkState::Dead);
    EXPECT_EQ(methodsFor("/status/404"), (QList<QByteArray>{"HEAD", "GET"}));
}

// A link that is not for the web and an empty one lead to no request, yet RunCheck still waits for
// finished, so the end must be signalled when there is nothing to wait for.
TEST_F(LinkCheck, NothingToCheckStillFinishes)
{
    LinkChecker checker(TestOptions());
    RunCheck(checker, {QStringLiteral("mailto:a@b.c"), QString()});
    EXPECT_EQ(checker.state(QStringLiteral("mailto:a@b.c")), LinkState::NotChecked);
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// The two hosts differ in one point: the first answers some of its pages, the second none. Three
// time-outs must make the checker give up the second but not the first, and the silent pages of
// the first must not change the verdicts of its neighbours.
TEST_F(LinkCheck, HostThatAnswersIsNeverGivenUpAndEachLinkHasItsOwnAnswer)
{
    // Three pages that never answer first on a host that answers everything else at once, and
    // a host that never says a word.
    QStringList fast;
    for (int i = 0; i < 3; ++i)
        fast.append(url("/silent", 3) + QStringLiteral("?%1").arg(i));
    for (int i = 0; i < 20; ++i)
        fast.append(url("/page", 3) + QStringLiteral("?%1").arg(i));
    QStringList mute;
    for (int i = 0; i < 30; ++i)
        mute.append(url("/silent", 4) + QStringLiteral("?%1").arg(i));
    LinkChecker checker(TestOptions());
    RunCheck(checker, fast + mute);

    // The first three entries are the silent pages; the 20 that answer begin at index 3.
    for (int i = 3; i < fast.size(); ++i)
        EXPECT_EQ(checker.state(fast.at(i)), LinkState::Ok) << qPrintable(fast.at(i));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(checker.results().result(fast.at(i)).reason, QStringLiteral("timed out"));
    EXPECT_EQ(checker.results().count(mute).unreachable, mute.size());
    EXPECT_EQ(checker.results().result(mute.last()).reason, QStringLiteral("host not answering"));
    // Each silent page of the answering host is asked again in the second round (one GET);
    // the silent host is not: two at a time, HEAD then GET, until three time-outs.
    qsizetype silentOnFast = 0;
    qsizetype silentOnMute = 0;
    for (const auto& r : m_server.requests()) {
        if (r.path.startsWith("/silent"))
            (r.host.startsWith("127.0.0.3") ? silentOnFast : silentOnMute) += 1;
    }
    // Exactly nine: for each of three pages HEAD and GET in the first round and GET in the second.
    // Fewer would mean that the host had been given up.
    EXPECT_EQ(silentOnFast, 3 * 3);
    EXPECT_LE(silentOnMute, 8);
}

// With a stall limit of 500 ms, a page whose first byte comes after 1200 ms must still be OK,
// while /stall must end as timed out. The second half moves the delay to 2500 ms, past the first
// round's 1500 but within the second's 3000.
TEST_F(LinkCheck, SlowFirstByteIsWaitedForAndOnlyASilenceAfterItIsAStall)
{
    // Answers after four fifths of the first round's time: within it, as the GET after the
    // HEAD's time-out has the round's whole time; the stall rule, far shorter, waits for the
    // first byte.
    m_server.setSlowMs(TimeoutMs * 4 / 5);
    LinkCheckOptions options = TestOptions();
    options.stallMs = TimeoutMs / 3;
    LinkChecker checker(options);
    const QString slow = url("/slow", 2);
    RunCheck(checker, {slow, url("/stall", 3)});
    // The request log must be read before the second check, which asks the slow page again under
    // another query.
    EXPECT_EQ(checker.state(slow), LinkState::Ok);
    EXPECT_EQ(methodsFor("/slow"), (QList<QByteArray>{"HEAD", "GET"})); // no second round
    EXPECT_EQ(checker.results().result(url("/stall", 3)).reason, QStringLiteral("timed out"));

    // In the second round a page may take more than the first round's whole time.
    m_server.setSlowMs(TimeoutMs * 5 / 3);
    LinkChecker again(options);
    RunCheck(again, {url("/slow?2", 2)});
    EXPECT_EQ(again.state(url("/slow?2", 2)), LinkState::Ok);
}

// All 20 links share one host that leaves HEAD unanswered. Once it has done so, going on with HEAD
// would cost a wait per link, so the number of HEADs and the total time of under 4500 ms are both
// limited.
TEST_F(LinkCheck, HostThatIgnoresHeadIsAskedWithGetOnceItHasShownIt)
{
    QStringList urls;
    for (int i = 0; i < 20; ++i)
        urls.append(url("/hang-head", 5) + QStringLiteral("?%1").arg(i));
    LinkChecker checker(TestOptions());
    QElapsedTimer clock;
    clock.start();
    RunCheck(checker, urls);
    EXPECT_EQ(checker.results().count(urls).ok, urls.size());
    qsizetype heads = 0;
    for (const auto& r : m_server.requests())
        heads += r.method == "HEAD" ? 1 : 0;
    // The first two went out together; every later link is a GET at once.
    EXPECT_LE(heads, 2);
    EXPECT_LT(clock.elapsed(), 3 * TimeoutMs);
}

// Collects failures that need a special server: a port that takes no connections, a reset, and
// answers with unusual headers. Each must get its own reason, as that text is what the user sees.
TEST_F(LinkCheck, ReasonsSayWhatHappened)
{
    PlainTextServer dropping(false, true);
    // A port whose queue is full: its connections are never accepted.
    QTcpServer full;
    full.setListenBacklogSize(0);
    ASSERT_TRUE(full.listen(QHostAddress::LocalHost));
    // The sockets are held until the test ends, so the connections they opened stay in place
    // during the check.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, full.serverPort());
    }
    // The queue has taken a connection; the check below waits for no more.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fillers.front()->state() == QAbstractSocket::ConnectedState; }, 60000));
    const QByteArray port = QByteArray::number(full.serverPort());
    // The connection limit of 300 ms is far below the round's time-out. The resolve entry has the
    // form name:port:address and leads the invented name to the full port.
    LinkCheckOptions options = TestOptions();
    options.connectMs = 300;
    options.resolve = {"queue.test:" + port + ":127.0.0.1"};
    LinkChecker checker(options);
    const QString byName = QStringLiteral("http://queue.test:%1/").arg(full.serverPort());
    const QString reset = QStringLiteral("http://127.0.0.1:%1/ok").arg(dropping.port());
    const QString twoPlaces = url("/two-locations");
    const QString rawUtf8 = url("/raw-utf8");
    RunCheck(checker, {byName, reset, twoPlaces, rawUtf8});

    const struct
    {
        QString url;
        LinkState state;
        const char* reason;
    } cases[] = {
        {byName, LinkState::Unreachable, "timed out"},
        {reset, LinkState::Unreachable, "connection reset"},
        {twoPlaces, LinkState::Uncertain, "garbled answer"},
        {rawUtf8, LinkState::Ok, ""},
    };
    for (const auto& c : cases) {
        const LinkResult r = checker.results().result(c.url);
        EXPECT_EQ(r.state, c.state) << qPrintable(c.url) << ": " << qPrintable(r.reason);
        EXPECT_EQ(r.reason, QString::fromLatin1(c.reason)) << qPrintable(c.url);
    }
    // The letter is sent as its two UTF-8 bytes, C3 and A9, while the lone byte E9 in the verdict
    // test stays a single escape.
    EXPECT_FALSE(methodsFor("/caf%C3%A9").isEmpty());
}

// Failures of the proxy must not be blamed on the site. A 403 from a site is an uncertain verdict,
// but the same number from the proxy, in answer to CONNECT, makes the link unreachable with a
// reason that names the proxy.
TEST_F(LinkCheck, ProxyThatRefusesOrIsDownIsNamed)
{
    HttpTestServer proxy;
    ASSERT_TRUE(proxy.listen());
    const char* const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    // A proxy or exception set in the environment of the test run would change which way the two
    // links go.
    for (const char* name : names)
        qunsetenv(name);
    qputenv("https_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.port()));
    // No one listens on this port, so http links find their proxy down while https links reach the
    // working one.
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(ClosedPort()));
    LinkChecker checker(TestOptions());
    const QString refused = QStringLiteral("https://refuse.test/page");
    const QString down = QStringLiteral("http://plain.test/page");
    RunCheck(checker, {refused, down});
    for (const char* name : names)
        qunsetenv(name);
    const LinkResult r = checker.results().result(refused);
    EXPECT_EQ(r.state, LinkState::Unreachable);
    EXPECT_EQ(r.reason, QStringLiteral("proxy refused (403)"));
    EXPECT_EQ(checker.results().result(down).reason, QStringLiteral("proxy not reachable"));
    EXPECT_EQ(checker.state(down), LinkState::Unreachable);
}

// Once the host has set its cookie, the requests for the long addresses follow one at a time. An
// address that is merely long must not turn into a failure.
TEST_F(LinkCheck, LongAddressOnAHostThatSetACookieIsCheckedAsAnyOther)
{
    LinkCheckOptions options = TestOptions();
    options.maxPerHost = 1; // the cookie is set before the long address is asked
    LinkChecker checker(options);
    QStringList urls = {url("/cookie")};
    // The queries are 7,992, 20,280 and 65,336 characters long.
    for (const int kb : {8, 20, 64})
        urls.append(url("/page?") + QString(kb * 1024 - 200, QLatin1Char('a')));
    RunCheck(checker, urls);
    EXPECT_EQ(checker.results().count(urls).ok, urls.size());
}

// Verdicts must come from the links and not from timing. The list mixes a host that is silent now
// and then, one that ignores HEAD, one that answers at once and one that says nothing, and a new
// checker for each run keeps anything learnt from carrying over.
TEST_F(LinkCheck, TheSameCheckTwiceGivesTheSameVerdicts)
{
    QStringList urls;
    for (int i = 0; i < 3; ++i)
        urls.append(url("/silent", 3) + QStringLiteral("?%1").arg(i));
    for (int i = 0; i < 10; ++i) {
        urls.append(url("/page", 3) + QStringLiteral("?%1").arg(i));
        urls.append(url("/hang-head", 5) + QStringLiteral("?%1").arg(i));
    }
    urls << url("/moved", 6) << url("/status/410", 6) << url("/two-locations", 6)
         << url("/silent", 7) << url("/silent?x", 7);
    // Filled by the first run and compared by the second, with the URL text as key.
    QHash<QString, LinkResult> first;
    for (int run = 0; run < 2; ++run) {
        LinkChecker checker(TestOptions());
        RunCheck(checker, urls);
        for (const QString& u : urls) {
            const LinkResult r = checker.results().result(u);
            if (run == 0) {
                first.insert(u, r);
                continue;
            }
            EXPECT_EQ(r.state, first.value(u).state) << qPrintable(u);
            EXPECT_EQ(r.reason, first.value(u).reason) << qPrintable(u);
        }
    }
}

// A value from the environment counts when it is a number above zero and shorter than the default.
// So 250 gives 250 and 500 ms for the two rounds, while 0, -5, abc and 60000 leave 15000 and
// 30000.
TEST(LinkCheckOptionsTest, EnvironmentOnlyShortensTheTimeOut)
{
    const struct
    {
        const char* value;
        int expected;
    } cases[] = {{"250", 250}, {"0", 15000}, {"-5", 15000}, {"abc", 15000}, {"60000", 15000}};
    for (const auto& c : cases) {
        qputenv("CORVANA_CHECK_TIMEOUT_MS", c.value);
        EXPECT_EQ(LinkCheckOptions::fromEnvironment().timeoutMs, c.expected) << c.value;
        EXPECT_EQ(LinkCheckOptions::fromEnvironment().retryTimeoutMs,
                  c.expected == 15000 ? 30000 : 2 * c.expected)
            << c.value;
    }
    // Taken away again for the tests that follow, and to see the default without the variable.
    qunsetenv("CORVANA_CHECK_TIMEOUT_MS");
    EXPECT_EQ(LinkCheckOptions::fromEnvironment().timeoutMs, 15000);
}

// The counts go by entry and not by address: "a" is listed twice and gives two OK. An address
// without a result is none of the three verdicts counted and reads as Unchecked.
TEST(LinkCheckSummary, CountsEntriesAndGroupsThousands)
{
    corvana::LinkResults results;
    results.set(QStringLiteral("a"), {LinkState::Ok, 200, {}, {}});
    results.set(QStringLiteral("b"), {LinkState::Dead, 404, QStringLiteral("404 Not Found"), {}});
    results.set(QStringLiteral("m"), {LinkState::NotChecked, 0, {}, {}});
    const LinkCounts counts = results.count(QStringList{"a", "a", "b", "m", "unknown"});
    EXPECT_EQ(counts.ok, 2);
    EXPECT_EQ(counts.dead, 1);
    EXPECT_EQ(counts.notChecked, 1);
    EXPECT_EQ(results.state(QStringLiteral("unknown")), LinkState::Unchecked);

    // The fifth number, links not checked, is left out of the text when it is 0, while the other
    // verdicts are written even at 0, as the next call shows.
    EXPECT_EQ(corvana::Summary({4180, 512, 96, 40, 0, 12}),
              QStringLiteral("4,180 OK \u00b7 512 dead \u00b7 96 moved \u00b7 40 uncertain \u00b7 "
                             "12 unreachable"));
    EXPECT_EQ(corvana::Summary({1234567, 0, 1000, 999, 3, 0}),
              QStringLiteral("1,234,567 OK \u00b7 0 dead \u00b7 1,000 moved \u00b7 999 uncertain "
                             "\u00b7 0 unreachable \u00b7 3 not checked"));
    EXPECT_EQ(corvana::DescribeResult(results.result(QStringLiteral("b"))),
              QStringLiteral("Dead: 404 Not Found"));
    // A moved link is described by its new address, which is the last field; the reason before it
    // stays empty.
    EXPECT_EQ(corvana::DescribeResult({LinkState::Moved, 200, {}, QStringLiteral("https://x/")}),
              QStringLiteral("Moved to https://x/"));
}

} // namespace

namespace {

// An HTTPS server on 127.0.0.1 with the certificate given; answers 200 to every request.
class TlsServer : public QObject
{
public:
    // Expects name.pem and name.key in the folder, the key being an elliptic curve one. Problems
    // are reported with EXPECT because a constructor cannot use gtest's ASSERT macros, which
    // return from the function.
    TlsServer(const QString& dir, const QString& name)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // value(0) yields a null certificate if none was found, where indexing into an empty list
        // would be invalid.
        config.setLocalCertificate(QSslCertificate::fromPath(dir + '/' + name + ".pem").value(0));
        QFile key(dir + '/' + name + ".key");
        EXPECT_TRUE(key.open(QIODevice::ReadOnly)) << qPrintable(key.fileName());
        config.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        m_server.setSslConfiguration(config);
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        // QSslServer queues a connection when its handshake is done, which is later than
        // newConnection, so this is the signal to take sockets on.
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                s->setParent(this);
                // With the socket as context, the connection ends together with it. The blank line
                // that ends the request headers triggers the reply, and the zero length tells the
                // client that it is complete without closing.
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (s->readAll().contains("\r\n\r\n"))
                        s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                });
            }
        });
    }
    QString url() const
    {
        return QStringLiteral("https://127.0.0.1:%1/").arg(m_server.serverPort());
    }

private:
    QSslServer m_server;
};

} // namespace

// Starts one server per certificate, each on a port of its own, and has a single check judge them
// all. The certificates are made by a script at run time, so their dates fit the day of the test.
TEST(LinkCheckTls, TrustedCertificateIsOkAndEachFailureIsNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess make;
    make.start(QStringLiteral("python3"),
               {QStringLiteral(CORVANA_NETSUPPORT "/makecerts.py"), dir.path()});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().constData();

    const struct
    {
        const char* certificate;
        LinkState state;
        const char* reason;
    } cases[] = {
        {"good", LinkState::Ok, ""},
        {"expired", LinkState::Unreachable, "TLS failure: certificate expired"},
        {"wronghost", LinkState::Unreachable, "TLS failure: wrong host"},
        {"selfsigned", LinkState::Unreachable, "TLS failure: self-signed certificate"},
    };
    // Held by pointer, since a QObject can be neither copied nor moved when the vector grows.
    std::vector<std::unique_ptr<TlsServer>> servers;
    QStringList urls;
    for (const auto& c : cases) {
        servers.push_back(std::make_unique<TlsServer>(dir.path(), QLatin1String(c.certificate)));
        urls.append(servers.back()->url());
    }
    LinkCheckOptions options = TestOptions();
    // The checker gets the CA file that the script wrote, so the outcome does not depend on the
    // certificates installed on the machine.
    options.caFile = QFile::encodeName(dir.path() + QStringLiteral("/ca.pem"));
    LinkChecker checker(options);
    RunCheck(checker, urls);
    // Servers, links and cases were filled in the same order, so one index fits them all.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const LinkResult r = checker.results().result(urls.at(static_cast<qsizetype>(i)));
        EXPECT_EQ(r.state, cases[i].state) << cases[i].certificate << ": " << qPrintable(r.reason);
        EXPECT_EQ(r.reason, QString::fromLatin1(cases[i].reason)) << cases[i].certificate;
    }
}

// Covers names that do not resolve. A missing public name is dead only after a second look-up, a
// missing local name is unreachable because another network may know it, and a resolver that fails
// or stays mute is a temporary failure. Without the environment variable the test is skipped.
TEST(LinkCheckDns, NoSuchNameIsDeadOnlyWhenTheResolverSaysSoAgainLater)
{
    if (qEnvironmentVariableIsEmpty("CORVANA_TEST_DNS"))
        GTEST_SKIP()
            << "runs inside a private namespace with its own DNS server (dns_namespace.sh)";
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    const QString fine = QStringLiteral("http://ok.fine.test:%1/ok").arg(server.port());
    const struct
    {
        QString url;
        LinkState state;
        const char* reason;
    } cases[] = {
        {QStringLiteral("http://nx.gone.test/"), LinkState::Dead, "no such host"},
        // Not found for a moment: the second ask waits for the name's second chance.
        {QStringLiteral("http://blip.flaky.test:%1/ok").arg(server.port()), LinkState::Ok, ""},
        {QStringLiteral("http://intranet/"), LinkState::Unreachable,
         "local network name not found"},
        {QStringLiteral("http://wiki.corp/"), LinkState::Unreachable,
         "local network name not found"},
        {QStringLiteral("http://nas.home.arpa/"), LinkState::Unreachable,
         "local network name not found"},
        {QStringLiteral("http://fail.flaky.test/"), LinkState::Unreachable,
         "temporary DNS failure"},
        {QStringLiteral("http://mute.slow.test/"), LinkState::Unreachable, "temporary DNS failure"},
        {fine, LinkState::Ok, ""},
    };
    QStringList urls;
    for (const auto& c : cases)
        urls.append(c.url);
    LinkCheckOptions options = TestOptions();
    options.nameRecheckMs = 3000; // longer than the blip
    LinkChecker checker(options);
    QElapsedTimer clock;
    clock.start();
    RunCheck(checker, urls);
    // The check may not end before the pause between the two look-ups has passed, which shows that
    // the second one was really put off.
    EXPECT_GE(clock.elapsed(), options.nameRecheckMs);
    for (const auto& c : cases) {
        const LinkResult r = checker.results().result(c.url);
        EXPECT_EQ(r.state, c.state) << qPrintable(c.url) << ": " << qPrintable(r.reason);
        EXPECT_EQ(r.reason, QString::fromLatin1(c.reason)) << qPrintable(c.url);
    }
    // Every query went to the test's own server, the gone name in both rounds.
    QFile log(qEnvironmentVariable("CORVANA_TEST_DNS_LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray queries = log.readAll();
    // The log has one name per line; with the line end in the pattern, a longer name that merely
    // starts the same is not counted.
    EXPECT_GE(queries.count("nx.gone.test\n"), 2);
    EXPECT_GE(queries.count("ok.fine.test\n"), 1);
}

// The same four links are checked three times. The first run fills the store, the second may ask
// again only for the dead link, and the third ignores stored results. The request counts taken
// between the runs show what was asked.
TEST(LinkCheckStore, AsksAgainOnlyWhatIsNotFreshlyOkOrMoved)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    QTemporaryDir dir;
    // The folder "cache" does not exist yet, so opening the store has to create it.
    const QString path = dir.filePath(QStringLiteral("cache/results.sqlite"));
    const QString ok = server.url(QStringLiteral("/ok"));
    const QString moved = server.url(QStringLiteral("/moved"));
    const QString gone = server.url(QStringLiteral("/status/404"));
    const QString stale = server.url(QStringLiteral("/status/200"));
    {
        auto opened = corvana::ResultStore::open(path);
        ASSERT_TRUE(opened.store) << qPrintable(opened.message);
        EXPECT_TRUE(opened.message.isEmpty());
        // Eight days is too old to count as fresh. The block closes this store before the checker
        // opens the same file.
        const qint64 eightDaysAgo = QDateTime::currentSecsSinceEpoch() - 8 * 24 * 3600;
        EXPECT_TRUE(opened.store->put(stale, {LinkState::Ok, 200, {}, {}}, eightDaysAgo));
    }
    LinkChecker checker(TestOptions());
    checker.setStore(corvana::ResultStore::open(path).store);
    ASSERT_TRUE(checker.hasStore());
    const QStringList urls = {ok, moved, gone, stale};
    RunCheck(checker, urls, 60000, LinkChecker::Reuse::FreshResults);
    const qsizetype first = server.requestCount();
    // At least one request per link, the stale one included.
    EXPECT_GE(first, 4);

    // Again: only the dead link is asked; the stored results stand for the rest.
    RunCheck(checker, urls, 60000, LinkChecker::Reuse::FreshResults);
    QList<QByteArray> asked;
    for (const auto& r : server.requests().mid(first))
        asked.append(r.path);
    // A single dead link gives two entries, HEAD and then GET. The stale link is missing because
    // the first run renewed its result.
    EXPECT_EQ(asked, (QList<QByteArray>{"/status/404", "/status/404"}));
    EXPECT_EQ(checker.state(moved), LinkState::Moved);
    EXPECT_EQ(checker.results().result(moved).movedTo, ok);
    EXPECT_EQ(checker.state(stale), LinkState::Ok);

    // Check All Links Again asks everything.
    const qsizetype second = server.requestCount();
    RunCheck(checker, urls, 60000, LinkChecker::Reuse::AskAll);
    // At least five requests: the dead link takes two and the other three links one or more each.
    EXPECT_GE(server.requestCount() - second, 5);
}

// The two failures call for opposite handling. A file that is no database is renamed and replaced
// by a new store, with its bytes kept; a database that another program has locked is left in place
// and the checker does without a store.
TEST(LinkCheckStore, DamagedStoreIsSetAsideAndLockedOneLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.sqlite"));
    const QByteArray garbage(8192, '\x5a');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    auto damaged = corvana::ResultStore::open(path);
    ASSERT_TRUE(damaged.store);
    EXPECT_TRUE(damaged.message.contains(QStringLiteral("set aside")))
        << qPrintable(damaged.message);
    const QStringList aside =
        QDir(dir.path()).entryList({QStringLiteral("results.sqlite.damaged-*")}, QDir::Files);
    // Exactly one file with the damaged name, holding the same bytes as before, shows that it was
    // moved and not rewritten.
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
    EXPECT_TRUE(damaged.store->put(QStringLiteral("http://a/"), {LinkState::Ok, 200, {}, {}}, 1));
    EXPECT_TRUE(damaged.store->commit());
    // Closes the new store before the second half goes on in the same folder.
    damaged.store.reset();

    // Another program holds the database locked: no store this time, a message, no wait.
    const QString lockedPath = dir.filePath(QStringLiteral("locked.sqlite"));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(lockedPath.toUtf8().constData(), &holder), SQLITE_OK);
    // The transaction is left open on purpose: the exclusive lock lasts until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(holder, "CREATE TABLE t(x); BEGIN EXCLUSIVE; INSERT INTO t VALUES(1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto locked = corvana::ResultStore::open(lockedPath);
    EXPECT_FALSE(locked.store);
    EXPECT_TRUE(locked.message.contains(QStringLiteral("in use"))) << qPrintable(locked.message);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_TRUE(QFileInfo::exists(lockedPath)); // not set aside: nothing wrong with it
}

// A link planted at the database, or at its journal, is never followed: the other program's
// database stays as it was, a dangling link creates nothing where it points, and the link is
// set aside with the usual message.
TEST(LinkCheckStore, APlantedLinkIsSetAsideNeverFollowed)
{
    // Four combinations: the link stands at the database or at its journal, and points to a real
    // database or to nothing.
    for (const char* planted : {"results.sqlite", "results.sqlite-wal"}) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(planted) + (dangling ? " dangling" : " to a database"));
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("results.sqlite"));
            const QString other = dir.filePath(QStringLiteral("other/theirs.sqlite"));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(other).path()));
            if (!dangling) {
                sqlite3* theirs = nullptr;
                ASSERT_EQ(sqlite3_open(other.toUtf8().constData(), &theirs), SQLITE_OK);
                ASSERT_EQ(sqlite3_exec(theirs, "CREATE TABLE mine(x); INSERT INTO mine VALUES(1);",
                                       nullptr, nullptr, nullptr),
                          SQLITE_OK);
                sqlite3_close(theirs);
            }
            // Read before the link is made, so that it is the state to compare with at the end.
            const QByteArray before = dangling ? QByteArray() : ReadBytes(other);
            ASSERT_TRUE(QFile::link(other, dir.filePath(QLatin1String(planted))));

            auto opened = corvana::ResultStore::open(path);
            ASSERT_TRUE(opened.store) << qPrintable(opened.message);
            EXPECT_TRUE(
                opened.store->put(QStringLiteral("http://a/"), {LinkState::Ok, 200, {}, {}}, 1));
            EXPECT_TRUE(opened.store->commit());
            // Closing the store finishes its writing, so the checks that follow see the final
            // state of the files.
            opened.store.reset();
            if (dangling)
                EXPECT_FALSE(QFileInfo::exists(other));
            else
                EXPECT_EQ(ReadBytes(other), before);
            // A journal beside the other database would be a sign that SQLite had opened it
            // through the link.
            EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("-wal")));
            EXPECT_FALSE(QFileInfo(path).isSymLink());
            EXPECT_FALSE(QFileInfo(path + QStringLiteral("-wal")).isSymLink());
            // The message is looked at only when the link stood at the database itself.
            if (QLatin1String(planted) == QLatin1String("results.sqlite"))
                EXPECT_TRUE(opened.message.contains(QStringLiteral("set aside")))
                    << qPrintable(opened.message);
        }
    }
}

// A folder that others may write, or that is not the user's, keeps no results: another user
// could swap the database for a link at any moment.
TEST(LinkCheckStore, NotKeptInAFolderOthersCanWrite)
{
    // Writable by everyone with the sticky bit, by the group, and by others: each of these alone
    // is reason enough to refuse the folder.
    for (const mode_t mode : {01777, 0775, 0757}) {
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("shared"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // Set with chmod after the folder is made, because the umask takes bits away from a new
        // folder.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        const QString path = folder + QStringLiteral("/results.sqlite");
        auto opened = corvana::ResultStore::open(path);
        EXPECT_FALSE(opened.store);
        EXPECT_TRUE(opened.message.contains(QStringLiteral("cannot be kept")))
            << qPrintable(opened.message);
        // Nothing may be left behind in the refused folder; the System flag makes the list show
        // dangling links too.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList());
    }
    if (::geteuid() != 0)
        return; // only root can give a folder away
    QTemporaryDir dir;
    const QString foreign = dir.filePath(QStringLiteral("foreign"));
    ASSERT_TRUE(QDir().mkpath(foreign));
    // Here the owner is changed and the mode is not, so the refusal is put down to the owner.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    EXPECT_FALSE(corvana::ResultStore::open(foreign + QStringLiteral("/results.sqlite")).store);
}

// Compares the address sent for a given text with what a browser would make of it, then checks
// hosts that must be refused, which hosts count as local, and the key made of host and port.
TEST(LinkCheckAddresses, ReadAsABrowserReadsThem)
{
    const struct
    {
        const char* text;
        const char* address;
    } cases[] = {
        {"http://h:80\\ok", "http://h/ok"},
        {"  https://h\\a\\b?q=\\x#\\y ", "https://h/a/b?q=\\x#\\y"},
        {"HTTP://H/a", "http://h/a"},
        {"http://example.com/a%20b/100%/x?q=50%25off&r=%zz",
         "http://example.com/a%20b/100%/x?q=50%25off&r=%zz"},
        {"http://h/%7e%41/{x}|y?{x}|y", "http://h/%7e%41/%7Bx%7D|y?{x}|y"},
        {"http:example.com/", "http://example.com/"},
        {"mailto:a\\b@c", "mailto:a%5Cb@c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corvana::WebAddressRequest(QString::fromLatin1(c.text)), QByteArray(c.address))
            << c.text;
    }
    // What a browser refuses is not asked for: no host to look up.
    for (const char* refused : {"http://256.256.256.256", "http://4294967296",
                                "http://f:18446744073709551697/c", "http://a:65536/", "https://"}) {
        const QUrl url = corvana::ReadWebAddress(QString::fromLatin1(refused));
        EXPECT_TRUE(corvana::IsWebScheme(url)) << refused;
        EXPECT_TRUE(url.host().isEmpty()) << refused;
    }
    const struct
    {
        const char* host;
        bool local;
    } hosts[] = {{"localhost", true},   {"a.localhost", true}, {"127.3.4.5", true},
                 {"10.1.2.3", true},    {"172.16.0.1", true},  {"172.32.0.1", false},
                 {"192.168.1.1", true}, {"169.254.9.9", true}, {"::1", true},
                 {"fd00::1", true},     {"fe80::1", true},     {"::ffff:10.0.0.1", true},
                 {"0.0.0.0", true},     {"8.8.8.8", false},    {"example.org", false},
                 {"2001:db8::1", false}};
    for (const auto& h : hosts)
        EXPECT_EQ(corvana::IsLocalHost(QString::fromLatin1(h.host)), h.local) << h.host;
    // The host comes out in lower case, and the scheme's default port is filled in when the
    // address names none.
    EXPECT_EQ(corvana::HostKey(QUrl(QStringLiteral("https://Example.org/x"))),
              QStringLiteral("example.org:443"));
    EXPECT_EQ(corvana::HostKey(QUrl(QStringLiteral("http://example.org:8080/x"))),
              QStringLiteral("example.org:8080"));
}

// Case does not matter, as "OK" and "Unreachable" show. A word that names no verdict, or an empty
// one, gives no value instead of some default state.
TEST(LinkCheckVerdicts, NamedAsFindTermsSpellThem)
{
    const struct
    {
        const char* word;
        std::optional<LinkState> state;
    } cases[] = {{"dead", LinkState::Dead},
                 {"OK", LinkState::Ok},
                 {"moved", LinkState::Moved},
                 {"Unreachable", LinkState::Unreachable},
                 {"uncertain", LinkState::Uncertain},
                 {"gone", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(corvana::VerdictNamed(QString::fromLatin1(c.word)), c.state) << c.word;
}

// The resolver's threads outlive a look-up that was forgotten or whose owner went: their
// answers must reach nobody then. localhost resolves from the hosts file, without a server.
TEST(NameLookup, AnswersOnlyWhatWasAskedSinceItForgot)
{
    using corvana::NameLookup;
    // The same name is asked before and after forget(), so the two answers look alike and only
    // their number can show that the first was dropped.
    NameLookup lookup;
    QSignalSpy answered(&lookup, &NameLookup::answered);
    lookup.ask(QStringLiteral("localhost"));
    lookup.forget(); // a new check: the answer under way is for the old one
    lookup.ask(QStringLiteral("localhost"));
    ASSERT_TRUE(answered.wait(60000));
    // A later look-up on another owner answers after the first two threads have reported.
    NameLookup later;
    QSignalSpy laterAnswered(&later, &NameLookup::answered);
    later.ask(QStringLiteral("localhost"));
    ASSERT_TRUE(laterAnswered.wait(60000));
    // Delivers what is still queued, so that an answer too many would be counted before the size
    // is compared.
    QCoreApplication::processEvents();
    ASSERT_EQ(answered.size(), 1);
    EXPECT_EQ(answered.first().at(0).toString(), QStringLiteral("localhost"));
    EXPECT_EQ(answered.first().at(1).value<NameLookup::Answer>(), NameLookup::Answer::Resolves);
    // Known now: asked again, it answers from what it learnt.
    lookup.ask(QStringLiteral("localhost"));
    // A known answer also has to come through the event loop: sent from inside ask(), it would be
    // over before this wait began.
    ASSERT_TRUE(answered.wait(60000));
    EXPECT_EQ(answered.size(), 2);
}

// The owner is deleted while look-ups are still under way or waiting their turn, as more names are
// asked than there may be threads. The counter belongs to the test and the receiver is the parent,
// which lives on, so a late answer would be noticed.
TEST(NameLookup, AnswerAfterItsOwnerIsGoneReachesNobody)
{
    using corvana::NameLookup;
    QObject parent;
    int reached = 0;
    auto* gone = new NameLookup(&parent);
    QObject::connect(gone, &NameLookup::answered, &parent, [&] { ++reached; });
    for (int i = 0; i < NameLookup::MaxThreads + 2; ++i)
        gone->ask(QStringLiteral("127.0.0.%1").arg(i + 1)); // no resolver asked
    gone->ask(QStringLiteral("localhost"));
    // No event loop has run since the names were asked, so no queued answer can have been
    // delivered before the owner goes.
    delete gone;
    // The threads report while the event loop runs; by the time a later look-up has its answer,
    // theirs have come in too, to an owner that is no more (ASan sees any use of it).
    NameLookup later;
    QSignalSpy laterAnswered(&later, &NameLookup::answered);
    later.ask(QStringLiteral("localhost"));
    ASSERT_TRUE(laterAnswered.wait(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(reached, 0);
}
