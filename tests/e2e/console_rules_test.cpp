/*
 * The rule edits of the running program's console: a response pattern made through the console is matched by
 * /responsematches once the program has reloaded its rules on the announcement it sent itself, a rewrite trigger
 * with its action is shown without the smarthost's password, and a deleted pattern stops matching.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using E2e::Harness;
using E2e::Program;

const char *const token = "e2e rules token";
const char *const console = "http://127.0.0.1:8485";

/// "body status" of a curl request with the token and these arguments.
std::string curl(const std::vector<std::string> &arguments)
{
    std::string command =
        "curl -sS --max-time 10 -w ' %{http_code}' -H 'Authorization: Bearer " + std::string(token) + "'";
    for (const auto &argument : arguments)
        command += " '" + argument + "'";
    return Fixtures::run(command);
}

TEST(ConsoleRules, AnEditReachesTheRunningProgramsRules)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    Program::settings({E2e::tokenRow("rules", token)});
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();
    // an edit's reload travels over the cluster exchange, back to the program itself: an announcement sent before
    // the program's own queue is bound never comes back to it
    ASSERT_TRUE(E2e::waitFor(
        [] { return Program::output().find("[Cluster] Connection re-established") != std::string::npos; }, 20));

    const std::string matches = std::string(console) + "/responsematches?response=550%205.1.1%20User%20unknown";
    EXPECT_EQ(curl({matches}), "[] 200");
    EXPECT_EQ(
        curl({"-d", "pattern=user+unknown&matchtype=substr&name=gone", std::string(console) + "/responsepattern"}),
        R"({"id":1} 200)");
    EXPECT_TRUE(E2e::waitFor([&] { return curl({matches}) == "[1] 200"; }, 20)) << Program::output();

    EXPECT_EQ(curl({"-d", "name=relay&domain=example.com", std::string(console) + "/rewritetrigger"}),
              R"({"id":1} 200)");
    EXPECT_EQ(curl({"-d", "trigger_id=1&action=smarthost&hostname=relay.test&port=2525&username=u&password=secret",
                    std::string(console) + "/rewriteaction"}),
              R"({"id":1} 200)");
    const std::string actions = curl({std::string(console) + "/rewriteactions?trigger_id=1"});
    EXPECT_NE(actions.find(R"("hostname":"relay.test")"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("secret"), std::string::npos) << actions;

    EXPECT_EQ(curl({"-X", "DELETE", "-d", "id=1", std::string(console) + "/responsepattern"}), " 200");
    EXPECT_TRUE(E2e::waitFor([&] { return curl({matches}) == "[] 200"; }, 20)) << curl({matches});
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace
