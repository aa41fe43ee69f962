/*
 * The main road: records on the outbox reach the sinks of their domains' mail exchangers through the program.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

namespace
{

using E2e::Harness;
using E2e::Program;

TEST(Delivery, ARecordReachesTheSinkOfItsDomain)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    Program::settings({});
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();
    harness.publish("outbox", {R"({"envelope":"s@sender.test","recipient":"r@d1.test",)"
                               R"("mime":"From: s@sender.test\r\nTo: r@d1.test\r\nSubject: one\r\n\r\nbody\r\n"})"});
    EXPECT_TRUE(E2e::waitFor([&] { return !harness.sink(0).transactions().empty(); }, 60)) << Program::output();
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace
