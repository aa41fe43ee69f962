/*
 * The console's edits on the running program: a pool gets an address and loses it to another pool, an external MTA
 * is refused twice for one range, and a new REST token, answered once, opens the console as soon as the program
 * has reloaded the tokens that its own announcement named; deleting the pool takes its addresses along.
 */
#include "e2e/harness.h"

#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using E2e::Harness;
using E2e::Program;

const char *const token = "e2e edits token";
const std::string console = "http://127.0.0.1:8485";

/// "body status" of a curl request to the console as the bearer of `bearer`.
std::string curl(const std::string &bearer, const std::vector<std::string> &arguments)
{
    std::string command = "curl -sS --max-time 10 -w ' %{http_code}' -H 'Authorization: Bearer " + bearer + "'";
    for (const auto &argument : arguments)
        command += " '" + argument + "'";
    return Fixtures::run(command);
}

TEST(ConsoleEdits, TheRunningProgramStoresAndReloadsWhatTheFormsSend)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    Program::settings({E2e::tokenRow("deploy", token)});
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();
    // A reload announced before the program's own queue is bound to the cluster exchange never comes back to it.
    ASSERT_TRUE(E2e::waitFor(
        [] { return Program::output().find("[Cluster] Connection re-established") != std::string::npos; }, 20))
        << Program::output();

    EXPECT_EQ(curl(token, {"-d", "name=bulk&description=edge", console + "/pools"}), R"({"id":1} 200)");
    EXPECT_EQ(curl(token, {"-d", "name=bulk+eu", console + "/pools"}), " 500");
    EXPECT_EQ(curl(token, {"-d", "name=other", console + "/pools"}), R"({"id":2} 200)");
    EXPECT_EQ(curl(token, {"-d", "localip=2001:DB8::1&pool_id=1", console + "/poolips"}),
              R"({"id":1,"result":"created"} 200)");
    EXPECT_EQ(curl(token, {"-d", "localip=2001:db8::1&pool_id=2", console + "/poolips"}),
              R"({"id":1,"result":"stolen","from":1} 200)");
    EXPECT_EQ(curl(token, {console + "/poolips"}), R"([{"id":1,"pool_id":2,"localip":"2001:db8::1"}] 200)");
    EXPECT_EQ(curl(token, {"-d", "ip=192.0.2.9/24&connect_port=25", console + "/externalmta"}), R"({"id":1} 200)");
    EXPECT_EQ(curl(token, {"-d", "ip=192.0.2.9/24&connect_port=26", console + "/externalmta"}), " 409");

    const std::string made = curl(token, {"-d", "name=script", console + "/resttoken"});
    const auto answer = Norvander::JSON::parse(made.substr(0, made.rfind(' ')).c_str());
    const std::string fresh = answer.get("token").str();
    ASSERT_EQ(fresh.size(), 255u) << made;
    EXPECT_EQ(answer.get("id").numeric(), 2) << made;
    // the announcement reaches the program, which reloads its tokens
    EXPECT_TRUE(E2e::waitFor([&] { return curl(fresh, {console + "/pools"}).ends_with(" 200"); }, 20))
        << Program::output();
    const std::string names = curl(fresh, {console + "/resttokens"});
    EXPECT_EQ(names.find(fresh), std::string::npos) << names;

    EXPECT_EQ(curl(fresh, {"-X", "DELETE", "-d", "id=2", console + "/pools"}), " 200");
    EXPECT_EQ(curl(fresh, {console + "/poolips"}), "[] 200");
    EXPECT_EQ(curl(fresh, {console + "/pools"}), R"([{"id":1,"name":"bulk","description":"edge"}] 200)");

    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace
