#include "httptestserver.h"
#include "linkcheck/linkchecker.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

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
    return options;
}

// Runs a check to its end; fails the test instead of hanging.
QList<QList<QVariant>> RunCheck(LinkChecker& checker, const QStringList& urls, int limitMs = 30000)
{
    QSignalSpy finished(&checker, &LinkChecker::finished);
    QSignalSpy progress(&checker, &LinkChecker::progress);
    checker.start(urls);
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

// Answers every connection with plain text, so a TLS handshake fails.
class PlainTextServer : public QObject
{
public:
    PlainTextServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                s->setParent(this);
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
};

class LinkCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server.setSlowMs(TimeoutMs * 3);
        ASSERT_TRUE(m_server.listen());
    }
    QString url(const char* path) const
    {
        const QString p = QString::fromLatin1(path);
        return p.startsWith(QLatin1Char('/')) ? m_server.url(p) : p;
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
    const QString refused = QStringLiteral("http://127.0.0.1:%1/ok").arg(ClosedPort());
    const QString tls = QStringLiteral("https://127.0.0.1:%1/ok").arg(plain.port());
    const Case cases[] = {
        {"/ok", LinkState::Ok, ""},
        {"/temp", LinkState::Ok, ""},
        {"/moved", LinkState::Moved, ""},
        {"/moved-twice", LinkState::Moved, ""},
        {"/nohead", LinkState::Ok, ""},
        {"/head403", LinkState::Ok, ""},
        {"/endless", LinkState::Ok, ""},
        {"/loop-a", LinkState::Dead, "redirect loop"},
        {"/hop/0", LinkState::Dead, "more than 10 redirects"},
        {"/status/404", LinkState::Dead, "404 Not Found"},
        {"/status/410", LinkState::Dead, "410 Gone"},
        {"/status/500", LinkState::Uncertain, "500 Internal Server Error"},
        {"/status/503", LinkState::Uncertain, "503 Service Unavailable"},
        {"/status/401", LinkState::Uncertain, "401 Unauthorized"},
        {"/status/403", LinkState::Uncertain, "403 Forbidden"},
        {"/status/429", LinkState::Uncertain, "429 Too Many Requests"},
        {"/slow", LinkState::Dead, "timed out"},
        {"/silent", LinkState::Dead, "timed out"},
        {"/trickle", LinkState::Dead, "timed out"},
        {"/garbage", LinkState::Uncertain, nullptr},
        {"http://nowhere.invalid/page", LinkState::Dead, "no such host"},
        {"https://deeper.name.invalid./", LinkState::Dead, "no such host"},
        {"http://", LinkState::Dead, "not a valid address"},
        {"mailto:someone@example.com", LinkState::NotChecked, ""},
        {"file:///etc/hostname", LinkState::NotChecked, ""},
        {"javascript:void(0)", LinkState::NotChecked, ""},
        {"place:sort=8&maxResults=10", LinkState::NotChecked, ""},
        {"relative/page.html", LinkState::NotChecked, ""},
    };
    QStringList urls;
    for (const Case& c : cases)
        urls.append(url(c.path));
    urls << refused << tls;

    LinkChecker checker(TestOptions());
    const auto progress = RunCheck(checker, urls);

    for (const Case& c : cases) {
        const LinkResult r = checker.results().result(url(c.path));
        EXPECT_EQ(r.state, c.state) << c.path << ": " << qPrintable(r.reason);
        if (c.reason) {
            EXPECT_EQ(r.reason, QString::fromLatin1(c.reason)) << c.path;
        }
    }
    EXPECT_EQ(checker.results().result(url("/moved")).movedTo, url("/ok"));
    // A chain of permanent redirects is followed to its end.
    EXPECT_EQ(checker.results().result(url("/moved-twice")).movedTo, url("/ok"));
    EXPECT_EQ(checker.results().result(url("/temp")).movedTo, QString());
    EXPECT_EQ(checker.results().result(refused).reason, QStringLiteral("connection refused"));
    EXPECT_EQ(checker.results().result(tls).reason, QStringLiteral("TLS failure"));

    EXPECT_EQ(methodsFor("/nohead"), (QList<QByteArray>{"HEAD", "GET"}));
    EXPECT_EQ(methodsFor("/head403"), (QList<QByteArray>{"HEAD", "GET"}));
    EXPECT_EQ(methodsFor("/ok").first(), "HEAD");
    EXPECT_EQ(methodsFor("/status/404"), QList<QByteArray>{"HEAD"});
    // The endless body is left after its headers: far less than a gigabyte ever left the server.
    EXPECT_LT(m_server.hostileBytesSent(), 16 * 1024 * 1024);
    // The start and ten redirects are asked, the eleventh redirect is not followed.
    EXPECT_EQ(methodsFor("/hop/10").size(), 1);
    EXPECT_TRUE(methodsFor("/hop/11").isEmpty());

    ASSERT_FALSE(progress.isEmpty());
    const qint64 webLinks = urls.size() - 5;
    EXPECT_EQ(progress.last().at(0).toLongLong(), webLinks);
    EXPECT_EQ(progress.last().at(1).toLongLong(), webLinks);
    qint64 before = -1;
    for (const auto& step : progress) {
        EXPECT_GE(step.at(0).toLongLong(), before);
        before = step.at(0).toLongLong();
    }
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

TEST_F(LinkCheck, SendsNoCookiesNoCredentialsAndNamesItself)
{
    QString withUser = url("/status/401");
    withUser.replace(QStringLiteral("http://"), QStringLiteral("http://user:secret@"));
    LinkChecker checker(TestOptions());
    RunCheck(checker, {url("/cookie"), url("/cookie"), withUser, url("/ok")});

    EXPECT_EQ(checker.state(url("/cookie")), LinkState::Ok);
    EXPECT_EQ(checker.state(withUser), LinkState::Uncertain);
    // The same URL text in two entries is asked once.
    EXPECT_EQ(methodsFor("/cookie").size(), 1);
    const QRegularExpression agent(QStringLiteral("^Corvana/\\d+(\\.\\d+)*$"));
    for (const auto& r : m_server.requests()) {
        EXPECT_FALSE(r.hadCookie) << r.path.constData();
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
    EXPECT_EQ(methodsFor("/status/404"), QList<QByteArray>{"HEAD"});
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

    EXPECT_EQ(corvana::Summary({4180, 512, 96, 40, 0}),
              QStringLiteral("4,180 OK \u00b7 512 dead \u00b7 96 moved \u00b7 40 uncertain"));
    EXPECT_EQ(corvana::Summary({1234567, 0, 1000, 999, 3}),
              QStringLiteral("1,234,567 OK \u00b7 0 dead \u00b7 1,000 moved \u00b7 999 uncertain "
                             "\u00b7 3 not checked"));
    EXPECT_EQ(corvana::DescribeResult(results.result(QStringLiteral("b"))),
              QStringLiteral("Dead: 404 Not Found"));
    EXPECT_EQ(corvana::DescribeResult({LinkState::Moved, 200, {}, QStringLiteral("https://x/")}),
              QStringLiteral("Moved to https://x/"));
}

} // namespace
