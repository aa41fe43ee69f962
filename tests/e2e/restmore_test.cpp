/*
 * The REST pauses, forced errors, suppressions and external MTAs of the running program: each one made through /v1/
 * is listed, and an external MTA is deleted once the program has loaded it.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace
{

using E2e::Harness;
using E2e::Program;

const char *const token = "e2e more token";

/// "body status" of a curl request to the console, with a JSON body unless a GET.
std::string request(const char *method, const std::string &path, const std::string &body = "")
{
    std::string command = "curl -sS --max-time 10 -w ' %{http_code}' -X " + std::string(method) +
                          " -H 'Authorization: Bearer " + token + "'";
    if (!body.empty()) command += " -H 'Content-Type: application/json' --data-binary '" + body + "'";
    return Fixtures::run(command + " http://127.0.0.1:8485" + path);
}

TEST(RestMore, PausesErrorsSuppressionsAndExternalMtasOnTheRunningProgram)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    Program::settings({E2e::tokenRow("more", token)});
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();

    EXPECT_EQ(request("POST", "/v1/pauses", R"({"pool": "default", "domain": "paused.example", "expire": 4102444800})"),
              R"({"pool":"default","domain":"paused.example","expire":4102444800,"cluster":true} 200)");
    EXPECT_NE(request("GET", "/v1/pauses")
                  .find(R"({"cluster":true,"expire":4102444800,"pool":"default","domain":"paused.example"})"),
              std::string::npos);
    EXPECT_EQ(request("POST", "/v1/errors", R"({"domain": "failing.example", "code": 451})"),
              R"({"domain":"failing.example","cluster":true,"code":451} 200)");
    EXPECT_EQ(request("GET", "/v1/errors"), R"([{"cluster":true,"domain":"failing.example","code":451}] 200)");
    EXPECT_EQ(request("POST", "/v1/suppressions", R"({"value": "gone.example", "type": "domain", "code": 550})"),
              R"({"value":"gone.example","type":"domain","code":550,"extended":"","description":""} 200)");
    EXPECT_EQ(request("GET", "/v1/suppressions"), R"([{"value":"gone.example","code":550,"type":"domain"}] 200)");
    EXPECT_EQ(request("DELETE", "/v1/pauses", R"({"pool": "default", "domain": "paused.example"})"), " 200");
    EXPECT_EQ(request("GET", "/v1/pauses"), "[] 200");

    EXPECT_EQ(request("POST", "/v1/externalmtas",
                      R"({"local_ip": "127.0.0.2", "public_ip": "192.0.2.40", "protocol": "nat", "connect_port": 25})"),
              R"({"public_ip":"192.0.2.40","local_ip":"127.0.0.2","connect_port":25,"protocol":"nat"} 200)");
    // refused until the program has loaded it
    std::string removed;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((removed = request("DELETE", "/v1/externalmtas", R"({"public_ip": "192.0.2.40"})")) != " 200" &&
           std::chrono::steady_clock::now() < end)
        ASSERT_EQ(removed, " 400");
    EXPECT_EQ(removed, " 200");
    EXPECT_EQ(request("GET", "/v1/externalmtas"), "[] 200");

    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace
