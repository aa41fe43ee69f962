// The watchdog of the server's teardown, in a binary of its own: the hang runs in a forked child, and a child forked
// from a process that has used the broker library inherits that library's records of threads it does not have.
// No broker is needed: one that is never there ends the main loop as well. The silent name server 127.0.110.53 in
// a private resolv.conf stands for the system's.
#include "application/application.h"
#include "config/helpers.h"
#include "database/tables.h"
#include "fixtures/freeports.h"
#include "fixtures/systemfiles.h"
#include "foundation/logging/stream.h"
#include "global/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

namespace
{

class SystemFiles : public ::testing::Environment
{
public:
    void SetUp() override { Fixtures::SystemFiles::install("nameserver 127.0.110.53\n", "127.0.0.1 localhost\n"); }
};
const auto *const systemFiles = ::testing::AddGlobalTestEnvironment(new SystemFiles);

TEST(ApplicationTeardown, AHangIsAbortedAfterTheBound)
{
    // The child is aborted and runs no destructors: its directory is made here, and removed here after it.
    ConfigTest::Build build;
    EXPECT_EXIT(
        {
            Norvander::Logging::Stream stream(Global::log, std::cerr);
            const std::string broker = "amqp://127.0.0.1:" + std::to_string(Fixtures::freePorts(1)[0]) + "/";
            auto config =
                build({"--server-id=7", "--rabbitmq-address=" + broker, "--dns-nameserver=127.0.110.53",
                       "--smtp-ip=127.0.110.1", "--smtp-port=10112", "--smtp-secure-port=", "--smtp-threads=1",
                       "--www-ip=127.0.110.2", "--www-port=10113", "--www-dir="});
            Database::Tables(config->database()).create();
            Application application(*config, nullptr);
            application.stop();
            application.runloop(false, 1);
            // the teardown hangs
            std::this_thread::sleep_for(std::chrono::seconds(20));
        },
        testing::KilledBySignal(SIGABRT),
        "\\[Shutdown\\] Failed to shut down Kestrom cleanly within 1 seconds, forcing shutdown now\\.");
}

} // namespace
