#include "httptestserver.h"
#include "linkcheck/linkchecker.h"
#include "linkcheck/resultstore.h"
#include "linkcheck/weburl.h"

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

#include <algorithm>
#include <optional>

using corvana::LinkChecker;
using corvana::LinkCheckOptions;
using corvana::LinkCounts;
using corvana::LinkResult;
using corvana::LinkState;
using corvana::test::HttpTestServer;

namespace {

constexpr int TimeoutMs = 1500;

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
    QSignalSpy finished(&checker, &LinkChecker::finished);
    QSignalSpy progress(&checker, &LinkChecker::progress);
    checker.start(urls, reuse);
    EXPECT_TRUE(finished.wait(limitMs)) << "the check did not end";
    EXPECT_EQ(finished.size(), 1);
    if (!finished.isEmpty()) {
        EXPECT_FALSE(finished.first().first().toBool());
    }
    return progress;
}

// A port that refuses: opened for a moment to be free, then closed.
quint16 ClosedPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Answers every connection with plain text, or drops it at once: a TLS handshake fails.
class PlainTextServer : public QObject
{
public:
    explicit PlainTextServer(bool drop = false)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this, drop] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                s->setParent(this);
                if (drop) {
                    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                    s->abort();
                    continue;
                }
                s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                s->disconnectFromHost();
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

struct Case
{
    const char* path; // on the test server, or a whole address when it has a scheme
    LinkState state;
    const char* reason; // nullptr: any reason
    int host = 1;       // 127.0.0.N: each case that waits has a host of its own
};

class LinkCheck : public ::testing::Test
{
protected:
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

TEST_F(LinkCheck, ClassifiesEveryKindOfAnswer)
{
    PlainTextServer plain;
    PlainTextServer dropping(true);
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
        if (c.reason) {
            EXPECT_EQ(r.reason, QString::fromLatin1(c.reason)) << c.path;
        }
    }
    EXPECT_EQ(checker.results().result(url("/moved")).movedTo, url("/ok"));
    // A chain of permanent redirects is followed to its end.
    EXPECT_EQ(checker.results().result(url("/moved-twice")).movedTo, url("/ok"));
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

    EXPECT_EQ(methodsFor("/nohead"), (QList<QByteArray>{"HEAD", "GET"}));
    EXPECT_EQ(methodsFor("/head403"), (QList<QByteArray>{"HEAD", "GET"}));
    EXPECT_EQ(methodsFor("/head404"), (QList<QByteArray>{"HEAD", "GET"}));
    EXPECT_EQ(methodsFor("/hang-head"), (QList<QByteArray>{"HEAD", "GET"}));
    EXPECT_EQ(methodsFor("/ok").first(), "HEAD");
    // Gone only when GET says so too.
    EXPECT_EQ(methodsFor("/status/404"), (QList<QByteArray>{"HEAD", "GET"}));
    // The cookie set by the first answer comes back with the second request.
    EXPECT_EQ(methodsFor("/cookie-check").size(), 2);
    // A raw byte in Location is asked percent-encoded as it stands, not as U+FFFD.
    const auto requests = m_server.requests();
    EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                            [](const auto& r) { return r.path.toUpper() == "/CAF%E9"; }));
    EXPECT_FALSE(methodsFor("/status/204").isEmpty());
    // The endless body is left after its headers: far less than a gigabyte ever left the server.
    EXPECT_LT(m_server.hostileBytesSent(), 16 * 1024 * 1024);
    // The start and ten redirects are asked, the eleventh redirect is not followed; in both
    // rounds, as the verdict is Unreachable after the first.
    EXPECT_EQ(methodsFor("/hop/10").size(), 2);
    EXPECT_TRUE(methodsFor("/hop/11").isEmpty());

    // Every link counts once in each round it is asked in; progress never goes back.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toLongLong(), progress.last().at(1).toLongLong());
    qint64 before = -1;
    for (const auto& step : progress) {
        EXPECT_GE(step.at(0).toLongLong(), before);
        before = step.at(0).toLongLong();
    }
}

TEST_F(LinkCheck, StalledTransferEndsLongBeforeTheTimeOut)
{
    LinkCheckOptions options = TestOptions();
    options.timeoutMs = 40000;
    options.retryTimeoutMs = 40000;
    options.stallSeconds = 1;
    LinkChecker checker(options);
    QElapsedTimer clock;
    clock.start();
    RunCheck(checker, {url("/stall")});
    EXPECT_EQ(checker.results().result(url("/stall")).reason, QStringLiteral("timed out"));
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST_F(LinkCheck, SilentHostCostsThreeTimeOutsNotOneEach)
{
    QStringList urls;
    for (int i = 0; i < 60; ++i)
        urls.append(url("/silent", 3) + QStringLiteral("?%1").arg(i));
    urls.append(url("/ok", 2));
    LinkChecker checker(TestOptions());
    RunCheck(checker, urls);
    const auto counts = checker.results().count(urls);
    EXPECT_EQ(counts.unreachable, 60);
    EXPECT_EQ(counts.ok, 1);
    EXPECT_EQ(checker.results().result(urls.at(59)).reason, QStringLiteral("host not answering"));
    // Two at a time, HEAD then GET each, until three time-outs; one more in the second round.
    qsizetype asked = 0;
    for (const auto& r : m_server.requests())
        asked += r.path.startsWith("/silent") ? 1 : 0;
    EXPECT_LE(asked, 8);
}

TEST_F(LinkCheck, RedirectFromTheWebIntoTheLocalNetworkIsNotFollowed)
{
    const QByteArray port = QByteArray::number(m_server.port());
    LinkCheckOptions options = TestOptions();
    // Names that stand for outside hosts here.
    options.resolve = {"site.test:" + port + ":127.0.0.1", "other.test:" + port + ":127.0.0.1"};
    LinkChecker checker(options);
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
    EXPECT_TRUE(methodsFor("/status/201").isEmpty());
    EXPECT_TRUE(methodsFor("/status/202").isEmpty());
    EXPECT_EQ(checker.state(sameHost), LinkState::Ok);
    EXPECT_EQ(checker.state(fromLocal), LinkState::Ok);
}

TEST_F(LinkCheck, ProxiesAsTheEnvironmentSetsThem)
{
    HttpTestServer proxy; // logs what it is asked, answers everything itself
    ASSERT_TRUE(proxy.listen());
    const QByteArray proxyUrl = "http://127.0.0.1:" + QByteArray::number(proxy.port());
    const QByteArray port = QByteArray::number(m_server.port());
    const char* const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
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
        const int before = static_cast<int>(proxy.requestCount());
        LinkChecker checker(TestOptions());
        RunCheck(checker, {url(c.link)});
        const QList<HttpTestServer::Request> seen = proxy.requests().mid(before);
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
    EXPECT_EQ(proxy.requestCount(), before);
    for (const char* name : names)
        qunsetenv(name);
}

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
    EXPECT_LT(m_server.hostileBytesSent(), 16 * 1024 * 1024);
}

TEST_F(LinkCheck, KeepsCookiesForOneCheckOnlyNoCredentialsAndNamesItself)
{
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

TEST(LinkCheckLimits, AtMostSixteenInAllAndTwoPerHost)
{
    HttpTestServer server;
    server.setDelayMs(150);
    QList<QHostAddress> addresses;
    for (int i = 1; i <= 12; ++i)
        addresses.append(QHostAddress(QStringLiteral("127.0.0.%1").arg(i)));
    ASSERT_TRUE(server.listen(addresses));
    QStringList urls;
    for (int i = 0; i < 120; ++i)
        urls.append(server.url(QStringLiteral("/page/%1").arg(i),
                               QStringLiteral("127.0.0.%1").arg(i % 12 + 1)));
    LinkChecker checker(TestOptions());
    RunCheck(checker, urls);

    EXPECT_EQ(checker.results().count(urls).ok, urls.size());
    const auto [all, perHost] = server.peakDelayed();
    EXPECT_EQ(all, 16);
    EXPECT_EQ(perHost, 2);
}

TEST_F(LinkCheck, CancelKeepsResultsSoFarAndStopsAtOnce)
{
    LinkChecker checker(TestOptions());
    QSignalSpy finished(&checker, &LinkChecker::finished);
    QSignalSpy checked(&checker, &LinkChecker::linkChecked);
    checker.start({url("/ok"), url("/silent"), url("/status/404")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return checked.size() == 2; }, 5000));
    EXPECT_TRUE(checker.isRunning());
    checker.cancel();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_FALSE(checker.isRunning());
    EXPECT_EQ(checker.state(url("/ok")), LinkState::Ok);
    EXPECT_EQ(checker.state(url("/status/404")), LinkState::Dead);
    EXPECT_EQ(checker.state(url("/silent")), LinkState::Unchecked);
    // Nothing more arrives after the cancel, not even the silent link's time-out.
    QTest::qWait(TimeoutMs + 300);
    EXPECT_EQ(checked.size(), 2);
    EXPECT_EQ(finished.size(), 1);

    checker.clear();
    EXPECT_TRUE(checker.results().isEmpty());
}

TEST_F(LinkCheck, AsksTheAddressAnEntryStandsForAndKeysByTheEntry)
{
    const QString entry =
        url("/status/404").replace(QStringLiteral("404"), QStringLiteral("4&#48;4"));
    LinkChecker checker(TestOptions());
    checker.setAddressOf([](const QString& text) {
        return QString(text).replace(QStringLiteral("&#48;"), QStringLiteral("0"));
    });
    RunCheck(checker, {entry});
    EXPECT_EQ(checker.state(entry), LinkState::Dead);
    EXPECT_EQ(methodsFor("/status/404"), (QList<QByteArray>{"HEAD", "GET"}));
}

TEST_F(LinkCheck, NothingToCheckStillFinishes)
{
    LinkChecker checker(TestOptions());
    RunCheck(checker, {QStringLiteral("mailto:a@b.c"), QString()});
    EXPECT_EQ(checker.state(QStringLiteral("mailto:a@b.c")), LinkState::NotChecked);
    EXPECT_TRUE(m_server.requests().isEmpty());
}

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
    qunsetenv("CORVANA_CHECK_TIMEOUT_MS");
    EXPECT_EQ(LinkCheckOptions::fromEnvironment().timeoutMs, 15000);
}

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

    EXPECT_EQ(corvana::Summary({4180, 512, 96, 40, 0, 12}),
              QStringLiteral("4,180 OK \u00b7 512 dead \u00b7 96 moved \u00b7 40 uncertain \u00b7 "
                             "12 unreachable"));
    EXPECT_EQ(corvana::Summary({1234567, 0, 1000, 999, 3, 0}),
              QStringLiteral("1,234,567 OK \u00b7 0 dead \u00b7 1,000 moved \u00b7 999 uncertain "
                             "\u00b7 0 unreachable \u00b7 3 not checked"));
    EXPECT_EQ(corvana::DescribeResult(results.result(QStringLiteral("b"))),
              QStringLiteral("Dead: 404 Not Found"));
    EXPECT_EQ(corvana::DescribeResult({LinkState::Moved, 200, {}, QStringLiteral("https://x/")}),
              QStringLiteral("Moved to https://x/"));
}

} // namespace

namespace {

// An HTTPS server on 127.0.0.1 with the certificate given; answers 200 to every request.
class TlsServer : public QObject
{
public:
    TlsServer(const QString& dir, const QString& name)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate::fromPath(dir + '/' + name + ".pem").value(0));
        QFile key(dir + '/' + name + ".key");
        EXPECT_TRUE(key.open(QIODevice::ReadOnly)) << qPrintable(key.fileName());
        config.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        m_server.setSslConfiguration(config);
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                s->setParent(this);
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
    std::vector<std::unique_ptr<TlsServer>> servers;
    QStringList urls;
    for (const auto& c : cases) {
        servers.push_back(std::make_unique<TlsServer>(dir.path(), QLatin1String(c.certificate)));
        urls.append(servers.back()->url());
    }
    LinkCheckOptions options = TestOptions();
    options.caFile = QFile::encodeName(dir.path() + QStringLiteral("/ca.pem"));
    LinkChecker checker(options);
    RunCheck(checker, urls);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const LinkResult r = checker.results().result(urls.at(static_cast<qsizetype>(i)));
        EXPECT_EQ(r.state, cases[i].state) << cases[i].certificate << ": " << qPrintable(r.reason);
        EXPECT_EQ(r.reason, QString::fromLatin1(cases[i].reason)) << cases[i].certificate;
    }
}

TEST(LinkCheckDns, NoSuchNameIsDeadOnlyWhenTheResolverSaysSoInBothRounds)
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
        {QStringLiteral("http://fail.flaky.test/"), LinkState::Unreachable,
         "temporary DNS failure"},
        {QStringLiteral("http://mute.slow.test/"), LinkState::Unreachable, "temporary DNS failure"},
        {fine, LinkState::Ok, ""},
    };
    QStringList urls;
    for (const auto& c : cases)
        urls.append(c.url);
    LinkChecker checker(TestOptions());
    RunCheck(checker, urls);
    for (const auto& c : cases) {
        const LinkResult r = checker.results().result(c.url);
        EXPECT_EQ(r.state, c.state) << qPrintable(c.url) << ": " << qPrintable(r.reason);
        EXPECT_EQ(r.reason, QString::fromLatin1(c.reason)) << qPrintable(c.url);
    }
    // Every query went to the test's own server, the gone name in both rounds.
    QFile log(qEnvironmentVariable("CORVANA_TEST_DNS_LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray queries = log.readAll();
    EXPECT_GE(queries.count("nx.gone.test\n"), 2);
    EXPECT_GE(queries.count("ok.fine.test\n"), 1);
}

TEST(LinkCheckStore, AsksAgainOnlyWhatIsNotFreshlyOkOrMoved)
{
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache/results.sqlite"));
    const QString ok = server.url(QStringLiteral("/ok"));
    const QString moved = server.url(QStringLiteral("/moved"));
    const QString gone = server.url(QStringLiteral("/status/404"));
    const QString stale = server.url(QStringLiteral("/status/200"));
    {
        auto opened = corvana::ResultStore::open(path);
        ASSERT_TRUE(opened.store) << qPrintable(opened.message);
        EXPECT_TRUE(opened.message.isEmpty());
        const qint64 eightDaysAgo = QDateTime::currentSecsSinceEpoch() - 8 * 24 * 3600;
        EXPECT_TRUE(opened.store->put(stale, {LinkState::Ok, 200, {}, {}}, eightDaysAgo));
    }
    LinkChecker checker(TestOptions());
    checker.setStore(corvana::ResultStore::open(path).store);
    ASSERT_TRUE(checker.hasStore());
    const QStringList urls = {ok, moved, gone, stale};
    RunCheck(checker, urls, 60000, LinkChecker::Reuse::FreshResults);
    const qsizetype first = server.requestCount();
    EXPECT_GE(first, 4);

    // Again: only the dead link is asked; the stored results stand for the rest.
    RunCheck(checker, urls, 60000, LinkChecker::Reuse::FreshResults);
    QList<QByteArray> asked;
    for (const auto& r : server.requests().mid(first))
        asked.append(r.path);
    EXPECT_EQ(asked, (QList<QByteArray>{"/status/404", "/status/404"}));
    EXPECT_EQ(checker.state(moved), LinkState::Moved);
    EXPECT_EQ(checker.results().result(moved).movedTo, ok);
    EXPECT_EQ(checker.state(stale), LinkState::Ok);

    // Check All Links Again asks everything.
    const qsizetype second = server.requestCount();
    RunCheck(checker, urls, 60000, LinkChecker::Reuse::AskAll);
    EXPECT_GE(server.requestCount() - second, 5);
}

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
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
    EXPECT_TRUE(damaged.store->put(QStringLiteral("http://a/"), {LinkState::Ok, 200, {}, {}}, 1));
    EXPECT_TRUE(damaged.store->commit());
    damaged.store.reset();

    // Another program holds the database locked: no store this time, a message, no wait.
    const QString lockedPath = dir.filePath(QStringLiteral("locked.sqlite"));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(lockedPath.toUtf8().constData(), &holder), SQLITE_OK);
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
    EXPECT_EQ(corvana::HostKey(QUrl(QStringLiteral("https://Example.org/x"))),
              QStringLiteral("example.org:443"));
    EXPECT_EQ(corvana::HostKey(QUrl(QStringLiteral("http://example.org:8080/x"))),
              QStringLiteral("example.org:8080"));
}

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
