#pragma once
/*
 * A test suite around one running program: started once, before the suite's first test, on the harness's peers
 * with its settings rows and options, and stopped after its last test, where it must end with status 0. Each
 * suite (the template's argument) has a program of its own.
 */

#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>

#include <memory>
#include <string>
#include <vector>

namespace E2e
{

template <typename Suite> class ProgramSuite : public testing::Test
{
protected:
    /// From the suite's SetUpTestSuite: `rows` are settings statements (see `Program::settings`).
    static void startProgram(const std::vector<std::string> &rows, const std::vector<std::string> &options)
    {
        if (!Harness::instance().error.empty()) return;
        Program::settings(rows);
        program = std::make_unique<Program>();
        program->start(options);
        ready = program->ready();
    }
    static void TearDownTestSuite()
    {
        if (program)
        {
            EXPECT_EQ(program->stop(), 0) << Program::output();
        }
        program.reset();
    }
    void SetUp() override
    {
        ASSERT_EQ(Harness::instance().error, "");
        ASSERT_TRUE(ready) << Program::output();
    }

    inline static std::unique_ptr<Program> program;
    inline static bool ready = false;
};

/**
 * A suite whose program delivers to tests/fixtures/hostilereceiver.py in place of the first sinks, for as long as the
 * suite runs: the sinks are stopped and started again after its last test.
 */
template <typename Suite> class HostileSuite : public ProgramSuite<Suite>
{
protected:
    /// Stops the first `sinks` sinks and starts the receiver on their addresses, with `members` (JSON members after
    /// "listeners": moods, certificates, "record") in `name`.json of the harness's directory; it logs to `name`.jsonl.
    static void startReceiver(const std::string &name, size_t sinks, const std::string &members)
    {
        Harness &harness = Harness::instance();
        std::string listeners;
        for (size_t index = 0; index < sinks; ++index)
        {
            harness.sink(index).stop();
            listeners += std::string(listeners.empty() ? "" : ",") + "\"" + harness.sink(index).address() + "\"";
        }
        stopped = sinks;
        log = harness.dir + "/" + name + ".jsonl";
        output = harness.dir + "/" + name + ".out";
        Fixtures::writeFile(harness.dir + "/" + name + ".json", R"({"listeners":[)" + listeners + "]," + members + "}");
        receiver = std::make_unique<Child>();
        receiver->start({"/usr/bin/python3", std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/hostilereceiver.py",
                         harness.dir + "/" + name + ".json", log},
                        output, SIGTERM);
        started = waitFor([] { return Fixtures::readFile(log).find("\"start\"") != std::string::npos; }, 10);
    }
    static void TearDownTestSuite()
    {
        ProgramSuite<Suite>::TearDownTestSuite();
        receiver.reset();
        for (size_t index = 0; index < stopped; ++index)
            Harness::instance().sink(index).start();
    }
    void SetUp() override
    {
        ProgramSuite<Suite>::SetUp();
        if (this->HasFatalFailure()) return;
        ASSERT_TRUE(started) << Fixtures::readFile(output);
    }

    /// The final records by recipient, taken from the success and failure queues until `count` have come.
    static std::map<std::string, Norvander::JSON::Value> finals(size_t count)
    {
        std::map<std::string, Norvander::JSON::Value> found;
        waitFor(
            [&]
            {
                for (const char *queue : {"success", "failure"})
                    for (const Norvander::JSON::Value &record : Harness::instance().drain(queue))
                        found[text(record["recipient"])] = record;
                return found.size() >= count;
            },
            120);
        return found;
    }

    inline static std::unique_ptr<Child> receiver;
    inline static std::string log, output;
    inline static size_t stopped = 0;
    inline static bool started = false;
};

} // namespace E2e
