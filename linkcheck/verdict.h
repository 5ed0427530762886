#pragma once

#include "linkcheck/linkresult.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvana {

// What curl reported about one request, gathered before the easy handle goes.
struct CurlReport
{
    int code = 0;           // the CURLcode
    long status = 0;        // the server's status, 0 when none came
    long verifyResult = 0;  // OpenSSL's verdict on the certificate
    long connectStatus = 0; // a proxy's answer to CONNECT, 0 when none
    int osError = 0;        // errno of the failed socket call
    bool viaProxy = false;  // the request went to a proxy
    bool headTooLong = false;
    bool bodyStarted = false;
    bool hitLocal = false;       // a redirect from the web led into the local network
    bool stalled = false;        // our stall rule ended it after the first byte
    bool connected = false;      // a connection was made (to the proxy, when there is one)
    qint64 headBytes = 0;        // header bytes received
    QByteArray errorText;        // curl's error buffer
    QList<QByteArray> locations; // Location values of the final answer, as sent
};

// What the scheduler does with a request that ended.
enum class Step {
    Answered,    // a status came: judge it (and follow a redirect)
    TimedOut,    // no answer in time: try GET, or stand as "timed out"
    AskResolver, // curl could not resolve the name: ask the system resolver why
    Settled,     // the result stands
};

struct Outcome
{
    Step step = Step::Settled;
    LinkResult result;     // for Settled
    bool canRetry = false; // for TimedOut: connected, so GET may still get an answer
};

LinkResult Unreachable(QString reason);
LinkResult Uncertain(QString reason, long status = 0);

// The verdict for what curl reports; no sockets, no clocks.
Outcome Classify(const CurlReport& report);

// The verdict on a final (not redirecting) status; movedTo is where a permanent redirect chain
// led, empty when none.
LinkResult StatusVerdict(long status, const QString& movedTo);

bool IsRedirect(long status);

// The one Location a redirect names; empty when none, or when it named two different ones.
QByteArray OnlyLocation(const QList<QByteArray>& locations, bool* contradictory);

// Percent-encodes in upper case the bytes of a Location that may not stand raw in a URL
// (controls, space, bytes above 0x7f), as browsers send them.
QByteArray EncodeRawBytes(const QByteArray& location);

// Single-label names and names under the suffixes intranets use: not found away from the
// office network, which says nothing about whether they exist.
bool IsLocalNetworkName(const QString& host);

// The verdict when the resolver says a name does not exist; confirmed when it said so again
// long enough after the first time.
LinkResult NoSuchNameVerdict(const QString& host, bool confirmed);

} // namespace corvana
