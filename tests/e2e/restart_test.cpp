/*
 * No mail lost across a restart on the tree's own configuration (etc/kestrom/config.txt, which scripts/run uses):
 * a deferred message waits in a delayed queue while the program and then its broker stop in order, as Ctrl-C on
 * scripts/run stops both; after both started again the message is still queued, and its next attempt delivers it.
 * A binary of its own, since it stops the broker.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace
{

using E2e::Harness;
using E2e::Program;

const std::string recipient = "kept@d1.test";

/// A record whose retry comes back after 20 seconds: long enough to wait in a delayed queue across the stop.
std::string record()
{
    std::string mime = "From: s@d1.test\r\nTo: " + recipient + "\r\nSubject: kept\r\n\r\nkept across a restart\r\n";
    return R"({"envelope":"s@d1.test","recipient":")" + recipient + R"(","mime":")" + E2e::escaped(mime) +
           R"(","retries":[20]})";
}

/// The lines of send.log that name the recipient.
std::vector<std::string> attempts()
{
    std::vector<std::string> lines;
    std::istringstream log(Fixtures::readFile(Program::sendLog()));
    for (std::string line; std::getline(log, line);)
        if (line.find("<" + recipient + ">") != std::string::npos) lines.push_back(line);
    return lines;
}

/// The messages the queues on the outbox's way hold, ready or handed out (the outcome queues left out).
size_t waiting()
{
    size_t held = 0;
    for (const auto &[name, messages] : E2e::held())
        if (name.rfind("outbox", 0) == 0) held += messages;
    return held;
}

TEST(Restart, ADeferredMessageIsStillQueuedAfterTheProgramAndItsBrokerStoppedAndIsRetried)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    Program::settings({});
    E2e::Sink &sink = harness.sink(0);
    sink.start({"-r", "RCPT"});

    Program program;
    program.shipped = true;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();
    harness.publish("outbox", {record()});
    // Stopped on the first attempt's line, long before its retry is due: a stop settles the attempt's retry before
    // the program ends, so the queues are counted only after it, however long their listing takes on a busy machine.
    ASSERT_TRUE(E2e::waitFor([] { return !attempts().empty(); }, 60)) << Program::output() << harness.queues();
    ASSERT_EQ(program.stop(), 0) << Program::output();
    ASSERT_EQ(attempts().size(), 1u) << Fixtures::readFile(Program::sendLog());
    EXPECT_EQ(waiting(), 1u) << harness.queues();
    EXPECT_NE(Program::output().find("\n  records:    persistent, on durable queues; retries and parked records come "
                                     "back at least once\n"),
              std::string::npos)
        << Program::output();

    // an orderly stop of the node, as scripts/run stops its own, then the node again on its data directory
    ASSERT_EQ(harness.broker().ctl("stop"), 0);
    // the node's watcher sees it gone and clears its pid files; a start before that end could lose its own node
    ASSERT_TRUE(E2e::waitFor([&] { return !std::filesystem::exists(harness.broker().dir + "/epmd.pid"); }, 30));
    ASSERT_EQ(harness.broker().kill(), 0);
    ASSERT_TRUE(harness.broker().restart()) << harness.broker().error;
    // By now the retry may be due: the message moves from its delayed queue to the outbox, and a count made of two
    // listings (the queues, then the quorum queues' own counts) can miss it or see it twice while it moves.
    EXPECT_TRUE(E2e::waitFor([] { return waiting() == 1; }, 30)) << harness.queues();

    sink.start();
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();
    ASSERT_TRUE(E2e::waitFor([&] { return harness.count("success") == 1; }, 90))
        << Fixtures::readFile(Program::sendLog()) << harness.queues() << Program::output();
    const std::vector<std::string> lines = attempts();
    ASSERT_EQ(lines.size(), 2u) << Fixtures::readFile(Program::sendLog());
    EXPECT_NE(lines[0].find(" 1 <s@d1.test> <" + recipient + ">"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" 2 <s@d1.test> <" + recipient + ">"), std::string::npos) << lines[1];
    EXPECT_EQ(sink.transactions().size(), 1u);
    EXPECT_EQ(waiting(), 0u) << harness.queues();
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace
