#pragma once
/*
 * Files one crash report: a single HTTPS POST of the JSON report to
 * "/crashreport" on the host of the configured report URL, with one attempt
 * and no retry. Everything runs on the crashing thread, on a loop of its own
 * with a resolver and an HTTP client of its own; no other loop or thread takes
 * part. The client takes only a peer whose certificate is verified for the
 * URL's host. The outcome is logged to the application log; nothing is thrown.
 */
#include "browse/handler.h"
#include "foundation/event/loop.h"

#include <string>

class CrashInfo;

class CrashPoster : public Norvander::Browse::Handler
{
public:
    /// Posts the report to the host of url (an https URL) and returns when the post has ended either way.
    static void post(const CrashInfo &info, const char *url);

    /// The report's JSON text, members in their fixed order.
    static std::string report(const CrashInfo &info);

private:
    explicit CrashPoster(const CrashInfo &info) : _info(&info) {}
    ~CrashPoster() = default;

    void onFailed(const char *message) override;
    void onExpired(Norvander::Browse::Connection *connection) override;
    void onAvailable(Norvander::Browse::Connection *connection) override;
    void onHeader(Norvander::Browse::Connection *, const Norvander::Browse::Header &) override {}
    void onReceived(Norvander::Browse::Connection *, const char *, size_t) override {}
    void onCompleted(Norvander::Browse::Connection *connection) override;
    void onLost(Norvander::Browse::Connection *connection) override;
    void onClosed(Norvander::Browse::Connection *connection) override;

    void failed(const std::string &reason);
    void done();

    Norvander::Event::ThreadLoop _loop;
    const CrashInfo *_info;
};
