#pragma once
// Drives one outgoing SMTP client on the test thread's loop through a recording sender: the worker, the
// surroundings (connection counter, flood rules, addresses) and the sender that records every call as a word.
#include "capacity/reduced.h"
#include "capacity/setting.h"
#include "config/file.h"
#include "email/message.h"
#include "foundation/event/loop.h"
#include "mail/message.h"
#include "mime/object.h"
#include "plugin/contexts.h"
#include "responses/matches.h"
#include "smtp/client.h"
#include "smtp/clientworld.h"
#include "status/mtas/mtainfo.h"
#include "status/pipes/smtpsender.h"
#include "threads/connections.h"
#include "threads/context.h"

#include "../email/message.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace SmtpTest
{

/// Records every call as a word and drives the client: one message, then close.
class Recorder : public Smtp::Sender
{
public:
    Recorder(const std::shared_ptr<Status::MtaInfo> &info, const Email::Smarthost &smarthost,
             const Capacity::Connection *connection, Norvander::Event::Loop *loop, bool nostarttls)
        : Sender(info, nullptr, smarthost, Norvander::Dns::Hostname("mx.example.org"), nullptr, connection, {},
                 nostarttls),
          _loop(loop)
    {
    }

    void onConnected(const Smtp::Client *, const Smtp::Features &) override
    {
        calls.push_back("connected");
        secure = client->secure();
        if (hold) return;
        if (message.empty() || !client->send(message)) client->close();
    }
    void onSecured(const Smtp::Client *, const Norvander::Network::TcpSocket *) override
    {
        calls.push_back("secured");
        secure = true;
    }
    void onSecureFailed(const Smtp::Client *, const Norvander::Network::TcpSocket *) override
    {
        calls.push_back("securefailed");
    }
    void onConfirmedDelivery(const Smtp::Client *, const Smtp::Multiline &reply) override
    {
        calls.push_back("delivered " + std::to_string(reply.code()));
    }
    void onUnconfirmedDelivery(const Smtp::Client *) override { calls.push_back("unconfirmed"); }
    void onReset(const Smtp::Client *) override
    {
        calls.push_back("reset");
        client->close();
    }
    void onError(const Smtp::Client *, Result::State state, Result::Internal internal) override
    {
        calls.push_back(std::string("error ") + Result::states[static_cast<int>(state)] + " " +
                        std::to_string(static_cast<int>(internal) + 0));
    }
    void onError(const Smtp::Client *, Result::State state, Result::Type type, const Smtp::Multiline &reply) override
    {
        calls.push_back(std::string("error ") + Result::states[static_cast<int>(state)] + " " +
                        std::to_string(static_cast<int>(type)) + " " + std::to_string(reply.code()) + " " +
                        reply.text());
    }
    void onError(const Smtp::Client *, Result::State state, Result::Type type, const char *text, size_t length) override
    {
        calls.push_back(std::string("error ") + Result::states[static_cast<int>(state)] + " " +
                        std::to_string(static_cast<int>(type)) + " " + std::string(text, std::min<size_t>(length, 40)));
    }
    void onReschedule(const Smtp::Client *, long seconds) override
    {
        calls.push_back("reschedule " + std::to_string(seconds));
    }
    void onReusable(const Smtp::Client *) override
    {
        calls.push_back("reusable");
        client->close();
    }
    void onInvalid(const Smtp::Client *) override
    {
        calls.push_back("invalid");
        if (resetAfterInvalid)
            client->reset();
        else
            client->close();
    }
    void onPatterns(const Smtp::Client *, const Smtp::Answer &,
                    const std::shared_ptr<const Responses::Matches> &) override
    {
        calls.push_back("patterns");
    }
    void onCapacity(const Smtp::Client *, const Smtp::Answer &, const Capacity::Reduced *reduced) override
    {
        calls.push_back("capacity " + reduced->pattern);
    }
    void onClosed(Smtp::Client *) override { end("closed"); }
    void onLost(Smtp::Client *) override { end("lost"); }
    /// The pipe lets the client go while it works (never from inside one of the client's own calls).
    void destroy() { end("destroyed"); }

    std::unique_ptr<Smtp::Client> client;
    Email::Deliverable message;
    std::vector<std::string> calls;
    bool resetAfterInvalid = false;
    bool hold = false;
    bool ended = false;
    /// The AUTH mechanism tried ("" for none) and whether TLS came up.
    std::string authentication;
    bool secure = false;

private:
    void end(const char *what)
    {
        calls.push_back(what);
        ended = true;
        const auto &used = client->authentication();
        authentication = used.type() == fjson_type_string ? used.c_str() : "";
        client.reset();
        ev_break(_loop->loop(), EVBREAK_ALL);
    }
    Norvander::Event::Loop *_loop;
};

/// The last line that is printable text: what a TLS handshake wrote is not.
std::string lastText(const std::vector<std::string> &lines)
{
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (!line->empty() && std::all_of(line->begin(), line->end(), [](char c) { return c >= ' ' && c <= '~'; }))
            return *line;
    return "";
}

std::string joined(const std::vector<std::string> &words)
{
    std::string out;
    for (const auto &word : words)
        out += (out.empty() ? "" : " | ") + word;
    return out;
}

/// What the sender does once the session is ready.
enum class Then
{
    Send,
    Close,
    Hold,
};

class SmtpClient : public ::testing::Test
{
protected:
    /// One session towards the sink address of `arguments`; returns the sender's calls.
    std::string run(const std::vector<std::string> &arguments,
                    const char *record = R"({"envelope":"s@example.org","recipient":"r@example.org"})",
                    std::shared_ptr<Status::MtaInfo> info = nullptr, const char *smarthostJson = nullptr)
    {
        auto config = EmailTest::configuration(arguments);
        Worker worker;
        Quiet quiet;
        Smtp::Connections counter(worker.loop(), config->smtp(), &quiet);
        if (info == nullptr)
            info = std::make_shared<Status::MtaInfo>(Norvander::Dns::IpAddress("127.0.0.1", false),
                                                     Norvander::Dns::Hostname("mta.example.net"), true);
        Email::Smarthost smarthost(smarthostJson != nullptr ? Norvander::JSON::parse(smarthostJson)
                                                            : Norvander::JSON::Value(),
                                   config->email());
        Recorder sender(info, smarthost, &connection, worker.loop(), nostarttls);
        sender.resetAfterInvalid = resetAfterInvalid;
        EmailTest::Recorder handler;
        handler.lost = channelGone;
        Norvander::Mime::Object tree(text.data(), text.size());
        sender.hold = then == Then::Hold;
        if (then == Then::Send)
        {
            auto message = EmailTest::message(handler, *config, record);
            if (held) message->parsed = std::make_unique<Norvander::Mail::Message>(&tree);
            sender.message = Email::Deliverable(message, nullptr);
        }
        worker.store = store;
        worker.keys = keys;
        std::unique_ptr<Threads::Plugins> contexts;
        if (plugins != nullptr) contexts = std::make_unique<Threads::Plugins>(*plugins, worker.loop());
        worker.contexts = contexts.get();
        current = &sender;
        sender.client = std::make_unique<Smtp::Client>(
            &worker, config->smtp(), &sender, std::make_unique<Surroundings>(&counter, &floods, remote.c_str()));
        if (closeAtOnce) sender.client->close();
        // The bound of the whole session: a stuck client fails the test instead of hanging it.
        breaker.loop = worker.loop()->loop();
        Norvander::Event::TimerWatcher guard(worker.loop(), 20, 0, &breaker);
        ev_run(worker.loop()->loop(), 0);
        EXPECT_TRUE(sender.ended) << joined(sender.calls);
        current = nullptr;
        sender.client.reset();
        sender.message = Email::Deliverable();
        EXPECT_EQ(counter.connecting(), 0u);
        EXPECT_EQ(counter.connected(), 0u);
        authentication = sender.authentication;
        secure = sender.secure;
        return joined(sender.calls);
    }

    static std::vector<std::string> sink(uint16_t port, const char *address = "127.0.56.1")
    {
        return {"--smtp-sink-ip=" + std::string(address), "--smtp-sink-port=" + std::to_string(port)};
    }

    struct Breaker : Norvander::Event::TimerHandler
    {
        void onExpired() override { ev_break(loop, EVBREAK_ALL); }
        struct ev_loop *loop = nullptr;
    } breaker;

    SmtpClient() { connection.timeout_tls = 0.5; }

    Capacity::Connection connection;
    Capacity::ReducedSettings floods;
    std::string remote = "127.0.56.1";
    bool resetAfterInvalid = false;
    Then then = Then::Send;
    /// A TLS handshake with the remote IP failed not long ago.
    bool nostarttls = false;
    /// The pipe closes the connection right after making it.
    bool closeAtOnce = false;
    /// The channel that gave the message out is gone.
    bool channelGone = false;
    std::string authentication;
    bool secure = false;
    /// The message's MIME text, held by the record unless `held` is false (then it must be loaded).
    std::string text = "From: s@example.org\r\nTo: r@example.org\r\nSubject: t\r\n\r\n.dot\r\nbody\r\n";
    bool held = true;
    Storage::Client *store = nullptr;
    DKIM::Cache *keys = nullptr;
    /// The plugins the worker runs; none when null.
    const Plugin::List *plugins = nullptr;
    /// The sender of the session that runs.
    Recorder *current = nullptr;
};

} // namespace SmtpTest
