/*
 * The REST pauses, forced errors, suppressions and external MTAs of the running program: each one made through /v1/
 * is listed, an external MTA is deleted once the program has loaded it, and what the settings could not hold is
 * refused.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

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

    EXPECT_EQ(request("POST", "/v1/pauses", R"({"pool": "default", "domain": "paused.example", "expire": 2147483647})"),
              R"({"pool":"default","domain":"paused.example","expire":2147483647,"cluster":true} 200)");
    EXPECT_NE(request("GET", "/v1/pauses")
                  .find(R"({"cluster":true,"expire":2147483647,"pool":"default","domain":"paused.example"})"),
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

    // What the settings would not load is not stored (a pool of another name could then never be removed), a number
    // beyond its field's range does not wrap into it, and a field with a NUL is no field: each is refused.
    const std::vector<std::pair<const char *, std::string>> refused = {
        {"/v1/pools", R"({"name": "a b"})"},
        {"/v1/pools", R"({"name": ""})"},
        {"/v1/pools", R"({"name": "pool\u0000x"})"},
        {"/v1/pauses", R"({"expire": 2147483648})"},
        {"/v1/pauses", R"({"expire": 4294967296})"},
        {"/v1/pauses", R"({"expire": "99999999999999999999"})"},
        {"/v1/errors", R"({"code": 4294967846})"},
        {"/v1/errors",
         R"({"code": 550, "domain": ")" + std::string("\xc3\xbc") + std::string(70, 'a') + R"(.example"})"},
        {"/v1/suppressions", R"({"value": "wrapped.example", "type": "domain", "code": 4294967846})"},
        {"/v1/externalmtas", R"({"local_ip": "127.0.0.2", "public_ip": "", "protocol": "nat", "connect_port": 25})"},
    };
    const std::vector<const char *> paths = {"/v1/pools", "/v1/pauses", "/v1/errors", "/v1/suppressions",
                                             "/v1/externalmtas"};
    std::vector<std::string> before;
    for (const char *path : paths)
        before.push_back(request("GET", path));
    // a number is refused with its reason
    for (const auto &[path, body] : refused)
        EXPECT_TRUE(request("POST", path, body).ends_with(" 400")) << path << " " << body;
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(request("GET", paths[i]), before[i]) << paths[i];
    EXPECT_EQ(request("POST", "/v1/pauses", R"({"expire": 2147483647})"),
              R"({"expire":2147483647,"cluster":true} 200)");
    EXPECT_EQ(request("DELETE", "/v1/pauses", "{}"), " 200");
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace
