// Real signals to a child that runs the main loop.
#include "application/signalhandler.h"
#include "foundation/logging/stream.h"
#include "global/log.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <sstream>

using ApplicationTest::inChild;
using ApplicationTest::say;

namespace
{

/// Counts every signal the handler was given, to know when libev has passed one on.
class Counted : public SignalHandler
{
public:
    using SignalHandler::SignalHandler;
    void onSignal(int signum) override
    {
        SignalHandler::onSignal(signum);
        ++seen;
    }
    int seen = 0;
};

/// The main loop with a handler and a long timer, the "other work" that keeps the loop running.
class Server : private Norvander::Event::TimerHandler
{
public:
    Server()
        : _main(Norvander::Event::MainLoop::instance()), _log(Global::log, _lines), _work(_main, 30, 0, this),
          _signals(_main, [this] { ++stops; })
    {
    }

    /// Sends the signal to this process and runs the loop until the handler had it.
    void raise(int signum)
    {
        deliver([signum] { kill(getpid(), signum); });
    }

    /// Runs what raises one signal, then the loop until the handler had it.
    void deliver(const std::function<void()> &cause)
    {
        int before = _signals.seen;
        cause();
        while (_signals.seen == before)
            ev_run(_main->loop(), EVRUN_ONCE);
    }

    /// The log lines so far, without their labels and times.
    std::string lines()
    {
        Global::log.flush();
        std::istringstream in(_lines.str());
        std::string line, out;
        while (std::getline(in, line))
            out += line.substr(line.find("] ", 11) + 2) + "; ";
        return out;
    }

    std::string state() { return lines() + "stops " + std::to_string(stops); }

    /// Ends the other work: the loop must end although the signal watchers still watch.
    void finish()
    {
        _work.stop();
        ev_run(_main->loop(), 0);
    }

    int stops = 0;

private:
    void onExpired() override {}

    Norvander::Event::MainLoop *_main;
    std::ostringstream _lines;
    Norvander::Logging::Stream _log;
    Norvander::Event::TimerWatcher _work;
    Counted _signals;
};

} // namespace

TEST(Signals, FirstTerminationStopsOnce)
{
    struct Case
    {
        const char *name;
        std::vector<int> signals;
        std::string expected;
    } cases[] = {
        {"one SIGTERM", {SIGTERM}, "SIGTERM signal caught; stops 1"},
        {"SIGINT then SIGTERM", {SIGINT, SIGTERM}, "SIGINT signal caught; SIGTERM signal caught; stops 1"},
        {"four of them",
         {SIGTERM, SIGINT, SIGINT, SIGTERM},
         "SIGTERM signal caught; SIGINT signal caught; SIGINT signal caught; SIGTERM signal caught; stops 1"},
        {"SIGHUP and SIGPIPE", {SIGHUP, SIGPIPE}, "stops 0"},
    };
    for (const auto &row : cases)
    {
        auto result = inChild(
            [&]
            {
                Server server;
                for (int signum : row.signals)
                    server.raise(signum);
                std::string state = server.state();
                server.finish();
                return state + "; ended";
            });
        EXPECT_EQ(result, row.expected + "; ended") << row.name;
    }
}

TEST(Signals, BrokenPipeIsIgnored)
{
    auto result = inChild(
        []
        {
            Server server;
            int fds[2];
            if (pipe(fds) != 0) return std::string("pipe failed");
            close(fds[0]);
            ssize_t written = 0;
            int error = 0;
            server.deliver(
                [&]
                {
                    written = write(fds[1], "x", 1);
                    error = errno;
                });
            close(fds[1]);
            server.finish();
            return std::string(written < 0 && error == EPIPE ? "EPIPE " : "wrote ") + server.state();
        });
    EXPECT_EQ(result, "EPIPE stops 0");
}

TEST(Signals, FifthTerminationKills)
{
    auto result = inChild(
        []
        {
            Server server;
            for (int signum : {SIGINT, SIGTERM, SIGTERM, SIGINT})
                server.raise(signum);
            say(server.state() + " | ");
            server.raise(SIGTERM);
            return std::string("still alive");
        });
    EXPECT_EQ(result, "SIGINT signal caught; SIGTERM signal caught; SIGTERM signal caught; SIGINT signal caught; "
                      "stops 1 |  [signal 9]");
}

TEST(Signals, WatchersNeverHoldTheLoop)
{
    auto result = inChild(
        []
        {
            auto *main = Norvander::Event::MainLoop::instance();
            {
                SignalHandler signals(main, [] {});
                ev_run(main->loop(), 0);
            }
            // gone again: the loop still ends when nothing is left (the alarm of the child would end a hang)
            ev_run(main->loop(), 0);
            SignalHandler again(main, [] {});
            ev_run(main->loop(), 0);
            return std::string("ended");
        });
    EXPECT_EQ(result, "ended");
}
