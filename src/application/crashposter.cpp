/*
 * Turns an event-driven HTTP client into one blocking call. post() sets up the loop, the resolver
 * and the client, then stays in ev_run while the callbacks do the work: onAvailable writes the
 * request, and each callback that ends the attempt goes through done(), which breaks the loop so
 * that post() can return. The report text is built only once a connection is available, so the
 * CrashInfo, held by pointer, must outlive the call.
 */
#include "application/crashposter.h"

#include "application/crashinfo.h"
#include "browse/connection.h"
#include "browse/context.h"
#include "browse/url.h"
#include "config/version.h"
#include "dns/resolver.h"
#include "dns/resolver/ip.h"
#include "foundation/json/value.h"
#include "foundation/logging/log.h"
#include "global/log.h"

#include <ev.h>

#include <exception>

#ifndef KESTROM_DISTRO
#define KESTROM_DISTRO ""
#endif
#ifndef KESTROM_REVISION
#define KESTROM_REVISION ""
#endif

void CrashPoster::post(const CrashInfo &info, const char *url)
{
    try
    {
        // The order of these locals matters: the poster owns the loop that the resolver and the
        // client are given, and being declared first it is destroyed last.
        CrashPoster poster(info);
        Norvander::Browse::Url endpoint(url);
        Norvander::Dns::Resolver resolver(&poster._loop, true);
        Norvander::Browse::Context client(&poster._loop, DNS::Ip("0.0.0.0"), resolver);
        // the report names the host and its stack: only to a peer verified for the configured host
        client.connect(endpoint, &poster, true);
        // Returns when done() breaks the loop, or when no active watcher is left to keep it
        // running.
        ev_run(poster._loop.loop(), 0);
    }
    catch (const std::exception &error)
    {
        // A standard exception thrown above bypasses failed(), so it is logged here with the same
        // prefix and goes no further.
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "Failed to send automatic crash report: " << error.what();
    }
}

std::string CrashPoster::report(const CrashInfo &info)
{
    Norvander::JSON::Value json(fjson_type_object);
    json.set("version", Norvander::JSON::Value(external_version()));
    json.set("distro", Norvander::JSON::Value(KESTROM_DISTRO));
    json.set("revision", Norvander::JSON::Value(KESTROM_REVISION));
    json.set("hostname", Norvander::JSON::Value(info.hostname().value()));
    json.set("os", Norvander::JSON::Value(info.os().value()));
    json.set("exception", Norvander::JSON::Value(info.exception().value()));
    json.set("signal", Norvander::JSON::Value(info.signal()));
    json.set("thread", Norvander::JSON::Value(info.threadname().value()));
    // The stack, the libraries and the threads are each one string with a newline after every
    // entry, not JSON arrays.
    json.set("stack", Norvander::JSON::Value(info.stack()));
    json.set("libraries", Norvander::JSON::Value(info.libraries().value()));
    json.set("threads", Norvander::JSON::Value(info.names()));
    return json.str();
}

void CrashPoster::onAvailable(Norvander::Browse::Connection *connection)
{
    // The body comes before the request line because its size in bytes has to be known for the
    // Content-Length header.
    const std::string text = report(*_info);
    const std::string length = std::to_string(text.size());
    connection->request("POST", "/crashreport");
    connection->header("Content-Length", length.c_str());
    connection->header("Content-Type", "application/json");
    // the client adds Host and User-Agent
    connection->emptyline();
    connection->send(text.data(), text.size());
}

void CrashPoster::onCompleted(Norvander::Browse::Connection *)
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::info) << "Succesfully filed automatic crash report";
    done();
}

void CrashPoster::onFailed(const char *message)
{
    // Constructing a std::string from a null pointer is undefined, so a missing message becomes an
    // empty reason.
    failed(message == nullptr ? "" : message);
}

void CrashPoster::onExpired(Norvander::Browse::Connection *)
{
    failed("connection timed out");
}

void CrashPoster::onLost(Norvander::Browse::Connection *)
{
    failed("connection lost");
}

void CrashPoster::onClosed(Norvander::Browse::Connection *)
{
    // A close logs nothing, but it still has to break the loop, or post() could go on waiting.
    done();
}

void CrashPoster::failed(const std::string &reason)
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
        << "Failed to send automatic crash report: " << reason;
    done();
}

void CrashPoster::done()
{
    // EVBREAK_ONE ends the innermost ev_run, the one in post(). The call itself returns at once;
    // the loop stops only after the running callback has returned to it.
    ev_break(_loop.loop(), EVBREAK_ONE);
}
