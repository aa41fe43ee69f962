/*
 * The REST interface of the running program: a pool made through /v1/pools is listed, and a record posted to
 * /v1/inject arrives on the inbox queue with who sent it.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using E2e::Harness;
using E2e::Program;

const char *const token = "e2e rest token";

/// "body status" of a curl request to the console with a JSON body.
std::string post(const std::string &path, const std::string &body)
{
    return Fixtures::run("curl -sS --max-time 10 -w ' %{http_code}' -H 'Authorization: Bearer " + std::string(token) +
                         "' -H 'Content-Type: application/json' --data-binary '" + body + "' http://127.0.0.1:8485" +
                         path);
}

TEST(Rest, PoolsAndInjectionOnTheRunningProgram)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    Program::settings({E2e::tokenRow("script", token)});
    Program program;
    program.start({"--rabbitmq-inbox=e2e-inbox"});
    ASSERT_TRUE(program.ready()) << Program::output();

    EXPECT_EQ(post("/v1/pools", R"({"name": "rest-made", "description": "by script"})"),
              R"({"name":"rest-made","description":"by script"} 200)");
    const std::string listed = Fixtures::run("curl -sS --max-time 10 -H 'Authorization: Bearer " + std::string(token) +
                                             "' http://127.0.0.1:8485/v1/pools");
    EXPECT_NE(listed.find(R"({"name":"rest-made","description":"by script"})"), std::string::npos) << listed;

    EXPECT_EQ(post("/v1/inject", R"({"to": "user@example.com"})"), " 200");
    std::vector<Norvander::JSON::Value> records;
    for (int i = 0; i < 100 && records.empty(); ++i)
        records = harness.drain("e2e-inbox");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].get("to").str(), "user@example.com");
    EXPECT_EQ(records[0].get("http").get("autentication").str(), "script");
    EXPECT_EQ(records[0].get("http").get("remote-ip").str(), "127.0.0.1");
    EXPECT_GT(records[0].get("http").get("remote-port").numeric(), 0);

    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace
