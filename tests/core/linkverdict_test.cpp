/*
 * Feeds made-up transfer reports, HTTP statuses, Location values and host names to the link
 * checker's decision functions and compares the verdicts, without opening a connection. Classify
 * turns a report into one step: the link is settled, the answer can be read, the time ran out, or
 * the resolver must be asked. StatusVerdict judges a final status, NoSuchNameVerdict a name that
 * was not found, and EncodeRawBytes and ResolveLocation prepare redirect targets. Each test is a
 * table or a few direct calls with no shared state, so the order of the tests does not matter.
 */
#include "linkcheck/linkrequest.h"
#include "linkcheck/verdict.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>

using namespace corvana;

namespace {

// Starts from a transfer that did connect, so a row has to change only what makes it special. A
// status of 0 stands for an exchange in which no header arrived, hence headBytes 0; any real
// status gets 40 header bytes.
CurlReport Report(CURLcode code, long status = 0)
{
    CurlReport r;
    r.code = code;
    r.status = status;
    r.connected = true;
    r.headBytes = status > 0 ? 40 : 0;
    return r;
}

} // namespace

TEST(LinkVerdict, WhatCurlReportsBecomesOneStep)
{
    // The report is taken by value: change edits this copy, and the edited copy becomes the table
    // entry. That keeps each row a single expression.
    const auto with = [](CurlReport r, auto change) {
        change(r);
        return r;
    };
    const struct
    {
        const char* name;
        CurlReport report;
        Step step;
        // Rows with another step leave this as {} and the reason empty, because neither is
        // compared for them.
        LinkState state; // for Settled
        const char* reason;
        // The default lets rows leave the field out; it is compared for TimedOut rows only.
        bool canRetry = false;
    } cases[] = {
        {"200", Report(CURLE_OK, 200), Step::Answered, {}, ""},
        {"body cut after the headers",
         with(Report(CURLE_WRITE_ERROR, 200), [](auto& r) { r.bodyStarted = true; }),
         Step::Answered,
         {},
         ""},
        {"one Location twice",
         with(Report(CURLE_OK, 302),
              [](auto& r) {
                  // Repeating the same target leaves no doubt where the redirect goes, so the
                  // answer still counts. With "/a" and "/b", as in the next row, there is no
                  // single target and the link is settled as uncertain.
                  r.locations = {"/a", "/a"};
              }),
         Step::Answered,
         {},
         ""},
        {"two different Locations",
         with(Report(CURLE_OK, 302),
              [](auto& r) {
                  r.locations = {"/a", "/b"};
              }),
         Step::Settled, LinkState::Uncertain, "garbled answer"},
        {"headers without end",
         with(Report(CURLE_WRITE_ERROR, 200), [](auto& r) { r.headTooLong = true; }), Step::Settled,
         LinkState::Uncertain, "garbled answer"},
        {"into the local network",
         with(Report(CURLE_COULDNT_CONNECT), [](auto& r) { r.hitLocal = true; }), Step::Settled,
         LinkState::Uncertain, "redirect to a local address"},
        {"no first byte in time", Report(CURLE_OPERATION_TIMEDOUT), Step::TimedOut, {}, "", true},
        {"stalled after the first byte",
         with(Report(CURLE_OPERATION_TIMEDOUT, 200), [](auto& r) { r.stalled = true; }),
         Step::TimedOut,
         {},
         "",
         true},
        {"connect time-out, by name or not",
         with(Report(CURLE_OPERATION_TIMEDOUT),
              [](auto& r) {
                  // The curl code is the same as for "no first byte in time"; the missing
                  // connection is what turns canRetry from true to false.
                  r.connected = false;
                  r.errorText = "Connection timed out after 10001 milliseconds";
              }),
         Step::TimedOut,
         {},
         "",
         false},
        {"resolver silent",
         with(Report(CURLE_OPERATION_TIMEDOUT),
              [](auto& r) {
                  // Code and connected flag equal those of the row above, so the two can be told
                  // apart only by the error text. A silent resolver is settled at once as a DNS
                  // failure instead of being counted as a time-out.
                  r.connected = false;
                  r.errorText = "Resolving timed out after 1500 milliseconds";
              }),
         Step::Settled, LinkState::Unreachable, "temporary DNS failure"},
        {"name not resolved", Report(CURLE_COULDNT_RESOLVE_HOST), Step::AskResolver, {}, ""},
        {"refused", Report(CURLE_COULDNT_CONNECT), Step::Settled, LinkState::Unreachable,
         "connection refused"},
        {"reset while connecting",
         with(Report(CURLE_COULDNT_CONNECT), [](auto& r) { r.osError = ECONNRESET; }),
         Step::Settled, LinkState::Unreachable, "connection reset"},
        {"reset after the request", Report(CURLE_RECV_ERROR), Step::Settled, LinkState::Unreachable,
         "connection reset"},
        {"reset in the middle of the headers",
         with(Report(CURLE_RECV_ERROR), [](auto& r) { r.headBytes = 20; }), Step::Settled,
         LinkState::Uncertain, "garbled answer"},
        {"closed without a word", Report(CURLE_GOT_NOTHING), Step::Settled, LinkState::Unreachable,
         "closed without an answer"},
        {"proxy down", with(Report(CURLE_COULDNT_CONNECT), [](auto& r) { r.viaProxy = true; }),
         Step::Settled, LinkState::Unreachable, "proxy not reachable"},
        {"proxy name unknown", Report(CURLE_COULDNT_RESOLVE_PROXY), Step::Settled,
         LinkState::Unreachable, "proxy not reachable"},
        {"proxy refuses CONNECT",
         with(Report(CURLE_RECV_ERROR),
              [](auto& r) {
                  // Without the proxy fields this would be the "reset after the request" row. The
                  // status of the CONNECT reply takes precedence over the receive error and
                  // appears in the reason.
                  r.viaProxy = true;
                  r.connectStatus = 403;
              }),
         Step::Settled, LinkState::Unreachable, "proxy refused (403)"},
        {"wrong host",
         with(Report(CURLE_PEER_FAILED_VERIFICATION),
              [](auto& r) {
                  r.errorText =
                      "SSL: no alternative certificate subject name matches target host name";
                  // A verify result of 0 means that the certificate chain itself passed, so the
                  // wrong host shows only in the error text. The next row is the reverse: no text,
                  // and the expiry is known from the verify result alone.
                  r.verifyResult = 0;
              }),
         Step::Settled, LinkState::Unreachable, "TLS failure: wrong host"},
        {"expired",
         with(Report(CURLE_PEER_FAILED_VERIFICATION), [](auto& r) { r.verifyResult = 10; }),
         Step::Settled, LinkState::Unreachable, "TLS failure: certificate expired"},
        {"handshake", Report(CURLE_SSL_CONNECT_ERROR), Step::Settled, LinkState::Unreachable,
         "TLS failure: handshake failed"},
        {"not HTTP", Report(CURLE_WEIRD_SERVER_REPLY), Step::Settled, LinkState::Uncertain,
         "garbled answer"},
    };
    for (const auto& c : cases) {
        const Outcome o = Classify(c.report);
        // The row's name is added to each message, since a failed EXPECT lets the loop go on and
        // the line number is the same for all rows.
        EXPECT_EQ(o.step, c.step) << c.name;
        // Only a settled outcome carries a final verdict. For the other steps the result is left
        // unchecked.
        if (c.step == Step::Settled) {
            EXPECT_EQ(o.result.state, c.state) << c.name;
            EXPECT_EQ(o.result.reason, QString::fromLatin1(c.reason)) << c.name;
        }
        if (c.step == Step::TimedOut) {
            EXPECT_EQ(o.canRetry, c.canRetry) << c.name;
        }
    }
}

TEST(LinkVerdict, FinalStatusesAndMoves)
{
    const struct
    {
        long status;
        // Empty when no redirect was followed.
        const char* movedTo;
        LinkState state;
        const char* reason;
    } cases[] = {
        {200, "", LinkState::Ok, ""},
        {204, "http://new/", LinkState::Moved, ""},
        {404, "", LinkState::Dead, "404 Not Found"},
        {410, "http://new/", LinkState::Dead, "410 Gone"},
        {403, "", LinkState::Uncertain, "403 Forbidden"},
        {503, "", LinkState::Uncertain, "503 Service Unavailable"},
        {301, "", LinkState::Uncertain, "301"}, // a redirect without a Location
    };
    for (const auto& c : cases) {
        const LinkResult r = StatusVerdict(c.status, QString::fromLatin1(c.movedTo));
        EXPECT_EQ(r.state, c.state) << c.status;
        EXPECT_EQ(r.reason, QString::fromLatin1(c.reason)) << c.status;
        EXPECT_EQ(r.httpStatus, c.status);
        // The target is compared for Moved rows only; the 410 row leaves open what movedTo holds.
        if (c.state == LinkState::Moved) {
            EXPECT_EQ(r.movedTo, QString::fromLatin1(c.movedTo));
        }
    }
}

TEST(LinkVerdict, RawBytesInLocationAreSentAsBrowsersSendThem)
{
    // Each byte outside ASCII is escaped by itself, C3 A9 becoming %C3%A9, and the blank becomes
    // %20. Escapes already present keep even their lower-case digits, and the marks ? = # keep
    // their meaning, as the next check shows.
    EXPECT_EQ(EncodeRawBytes("/caf\xc3\xa9 x"), QByteArray("/caf%C3%A9%20x"));
    EXPECT_EQ(EncodeRawBytes("/caf%c3%a9?q=1#f"), QByteArray("/caf%c3%a9?q=1#f"));
    const Target t = ResolveLocation("http://example.test/a/b", "/caf\xc3\xa9");
    // The URL is worth comparing only if the target could be resolved, so the test stops here
    // otherwise.
    ASSERT_TRUE(t.valid);
    EXPECT_EQ(t.url, QByteArray("http://example.test/caf%C3%A9"));
    // A path with a leading slash replaces the whole path of the base; a bare name replaces only
    // its last segment, so /a/b with "c" gives /a/c.
    EXPECT_EQ(ResolveLocation("http://example.test/a/b", "c").url,
              QByteArray("http://example.test/a/c"));
}

// A name counts as local if it has no dot or ends in a local suffix. The suffix is compared
// without regard to case and past a trailing dot ("files.LAN", "printer.local."), and only as a
// whole label: "mylocal.org" and "home.example.com" are public names.
TEST(LinkVerdict, NamesNotFoundOnTheLocalNetworkAreNeverDead)
{
    const struct
    {
        const char* host;
        // Needed for Dead: the same public name is Dead when confirmed and merely Unreachable when
        // not. For local names even true does not lead to Dead.
        bool confirmed;
        LinkState state;
        const char* reason;
    } cases[] = {
        {"intranet", true, LinkState::Unreachable, "local network name not found"},
        {"printer.local.", true, LinkState::Unreachable, "local network name not found"},
        {"wiki.corp", true, LinkState::Unreachable, "local network name not found"},
        {"nas.home.arpa", true, LinkState::Unreachable, "local network name not found"},
        {"files.LAN", true, LinkState::Unreachable, "local network name not found"},
        {"build.internal", true, LinkState::Unreachable, "local network name not found"},
        {"docs.intranet", true, LinkState::Unreachable, "local network name not found"},
        {"router.home", true, LinkState::Unreachable, "local network name not found"},
        {"gone.example.com", true, LinkState::Dead, "no such host"},
        {"gone.example.com", false, LinkState::Unreachable, "no such host"},
        {"home.example.com", true, LinkState::Dead, "no such host"},
        {"mylocal.org", true, LinkState::Dead, "no such host"},
    };
    for (const auto& c : cases) {
        const LinkResult r = NoSuchNameVerdict(QString::fromLatin1(c.host), c.confirmed);
        EXPECT_EQ(r.state, c.state) << c.host;
        EXPECT_EQ(r.reason, QString::fromLatin1(c.reason)) << c.host;
    }
}
