/*
 * The console of the running program: the built executable with the configuration of a first start (no document
 * directory, the fixed login without a password), its console on 127.0.0.1:8485 inside the binary's namespace.
 * Unrouted paths answer 404, routes that need a login 401, a stored token's hash lets its bearer through to the
 * handler, and every request is a line of the www log.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using E2e::Harness;
using E2e::Program;

const char *const token = "e2e console token";

/// "status body" of a curl request to the console with these arguments.
std::string curl(const std::vector<std::string> &arguments)
{
    std::string command = "curl -sS --max-time 10 -w ' %{http_code}'";
    for (const auto &argument : arguments)
        command += " '" + argument + "'";
    return Fixtures::run(command);
}

TEST(Console, TheRunningProgramAnswersOnItsRoutes)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    const std::string digest = Fixtures::run("printf %s '" + std::string(token) + "' | sha256sum | cut -c1-64");
    Program::settings(
        {"insert into rest_tokens (name, token, enabled) values ('deploy', '" + digest.substr(0, 64) + "', 1)",
         "insert into pools (name, description) values ('e2e', 'edge')"});
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();

    const std::string console = "http://127.0.0.1:8485";
    EXPECT_EQ(curl({console + "/"}), " 404");
    EXPECT_EQ(curl({console + "/nothing.html"}), " 404");
    EXPECT_EQ(curl({console + "/pools"}), " 401");
    EXPECT_EQ(curl({"-d", "", console + "/pools"}), " 401");
    EXPECT_EQ(curl({console + "/loggedon"}), " 503");
    EXPECT_EQ(curl({"-d", "username=kestrom&password=", console + "/login"}), " 503");
    EXPECT_EQ(curl({"-H", "Authorization: Bearer " + std::string(token), console + "/pools"}),
              R"([{"id":1,"name":"e2e","description":"edge"}] 200)");
    EXPECT_EQ(curl({"-H", "Authorization: Bearer " + std::string(token), console + "/pool"}), " 400");
    EXPECT_EQ(curl({"-H", "Authorization: Bearer " + digest.substr(0, 64), console + "/pools"}), " 401");

    EXPECT_EQ(program.stop(), 0) << Program::output();
    const std::string log = Fixtures::readFile(harness.dir + "/www.log");
    EXPECT_NE(log.find("(none) GET /loggedon\n"), std::string::npos) << log;
    EXPECT_NE(log.find("(deploy) GET /pools\n"), std::string::npos) << log;
    EXPECT_NE(log.find("(none) POST /login\n"), std::string::npos) << log;
    const std::string output = Program::output();
    EXPECT_NE(output.find("Webserver directory /usr/share/kestrom/www/: No such file or directory"), std::string::npos)
        << output;
}

} // namespace
