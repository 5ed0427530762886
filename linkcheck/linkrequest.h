#pragma once

#include "linkcheck/verdict.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>

#include <curl/curl.h>

#include <array>

namespace corvana {

// An address as curl reads it, without credentials or fragment: a check never logs in.
struct Target
{
    QByteArray url;
    QString scheme;
    QString host;
    bool valid = false;
};

Target ReadTarget(const QByteArray& address);
// Where a Location leads from base, raw bytes encoded as browsers send them.
Target ResolveLocation(const QByteArray& base, const QByteArray& location);

// One link being checked: its redirect chain so far and the request in flight.
struct LinkJob
{
    QString url; // the key, as the entry holds it
    QString hostKey;
    QString originHost;
    bool originLocal = false;
    Target current;
    QHash<QByteArray, int> visits;
    int hops = 0;
    int round = 1;
    bool useGet = false;
    bool headTimedOut = false; // this link's HEAD got no answer in time
    bool permanentSoFar = true;
    QString movedTo;
    QDeadlineTimer deadline;
    int budgetMs = 0;
    // One request's state.
    CURL* easy = nullptr;
    qint64 headBytes = 0;
    bool headTooLong = false;
    bool bodyStarted = false;
    bool blockLocal = false; // a redirect left the link's host: no hop into the local network
    bool hitLocal = false;
    bool viaProxy = false;
    QElapsedTimer lastByte; // invalid until the first byte of an answer
    QList<QByteArray> locations;
    std::array<char, CURL_ERROR_SIZE> errors{};
};

// What one request needs besides its job.
struct RequestSettings
{
    CURLSH* share = nullptr;
    curl_slist* resolve = nullptr;
    QByteArray proxy;
    QByteArray noProxy;
    QByteArray caFile;
    long timeoutMs = 0;
    long connectMs = 0;
};

// A new easy handle for the job's current target, its per-request state reset.
CURL* OpenRequest(LinkJob& job, const RequestSettings& settings);
// What curl says about the job's finished request; the handle is cleaned up.
CurlReport CloseRequest(LinkJob& job, int code);

} // namespace corvana
