/*
 * The console of the running program: the built executable with the configuration of a first start (no document
 * directory, the fixed login without a password), its console on 127.0.0.1:8485 inside the binary's namespace.
 * Unrouted paths answer 404, routes that need a login 401, a stored token's hash lets its bearer through to the
 * handler, nobody logs in, and every request is a line of the www log. With a password, a login's session opens
 * the routes, also after a restart, until its logout; no field with a NUL logs in, and no page of another origin
 * changes anything with the session.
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

/// The "Cookie" header line of the session that a login with the form opens; empty when none opens.
std::string login(const std::string &console, const std::string &form)
{
    const std::string headers =
        Fixtures::run("curl -sS --max-time 10 -D - -o /dev/null -d '" + form + "' " + console + "/login");
    const size_t at = headers.find("set-cookie: session=");
    if (at == std::string::npos) return "";
    return "Cookie: " + headers.substr(at + 12, headers.find(';', at) - at - 12);
}

TEST(Console, TheRunningProgramAnswersOnItsRoutes)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    Program::settings({E2e::tokenRow("deploy", token), "insert into pools (name, description) values ('e2e', 'edge')"});
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();

    const std::string console = "http://127.0.0.1:8485";
    EXPECT_EQ(curl({console + "/"}), " 404");
    EXPECT_EQ(curl({console + "/nothing.html"}), " 404");
    EXPECT_EQ(curl({console + "/pools"}), " 401");
    EXPECT_EQ(curl({"-d", "", console + "/pools"}), " 401");
    EXPECT_EQ(curl({console + "/loggedon"}), "0 200");
    EXPECT_EQ(curl({"-d", "username=kestrom&password=", console + "/login"}), " 401");
    EXPECT_EQ(curl({"-H", "Authorization: Bearer " + std::string(token), console + "/pools"}),
              R"([{"id":1,"name":"e2e","description":"edge"}] 200)");
    EXPECT_EQ(curl({"-H", "Authorization: Bearer " + std::string(token), console + "/pool"}), " 400");
    // the stored hash is no bearer
    const std::string digest = Fixtures::run("printf %s '" + std::string(token) + "' | sha256sum | cut -c1-64");
    EXPECT_EQ(curl({"-H", "Authorization: Bearer " + digest.substr(0, 64), console + "/pools"}), " 401");

    EXPECT_EQ(program.stop(), 0) << Program::output();
    const std::string log = Fixtures::readFile(harness.dir + "/www.log");
    EXPECT_NE(log.find("(none) GET /loggedon\n"), std::string::npos) << log;
    EXPECT_NE(log.find("(deploy) GET /pools\n"), std::string::npos) << log;
    EXPECT_NE(log.find("(none) POST /login\n"), std::string::npos) << log;
    const std::string output = Program::output();
    EXPECT_NE(output.find("Webserver directory " + harness.dir + "/www/: No such file or directory"), std::string::npos)
        << output;
    EXPECT_NE(output.find("[Web] no console login is accepted: set www-password or www-auth"), std::string::npos)
        << output;
}

TEST(Console, ALoginWithThePasswordLastsAcrossARestartUntilTheLogout)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    const std::string console = "http://127.0.0.1:8485";
    Program program;
    program.start({"--www-password=e2e secret"});
    ASSERT_TRUE(program.ready()) << Program::output();
    EXPECT_EQ(curl({"-d", "password=wrong", console + "/login"}), " 401");
    const std::string cookie = login(console, "password=e2e+secret");
    ASSERT_NE(cookie, "");
    const std::string pools = R"([{"id":1,"name":"e2e","description":"edge"}] 200)";
    EXPECT_EQ(curl({"-H", cookie, console + "/pools"}), pools);
    EXPECT_EQ(program.stop(), 0) << Program::output();

    program.start({"--www-password=e2e secret"});
    ASSERT_TRUE(program.ready()) << Program::output();
    EXPECT_EQ(curl({"-H", cookie, console + "/pools"}), pools) << "the session was kept in the settings";

    // The engines read C strings, so a login with a NUL in a field would be cut to the right password or user; and a
    // page of another origin on the host (same site: the cookie goes along) must not change anything with the session.
    for (const char *form : {"password=e2e+secret%00anything", "username=kestrom%00x&password=e2e+secret"})
    {
        EXPECT_EQ(curl({"-d", form, console + "/login"}), " 400") << form;
        EXPECT_EQ(login(console, form), "") << form;
    }
    EXPECT_EQ(curl({"-H", cookie + "%00x", console + "/pools"}), " 401") << "a cookie cut at its NUL";

    const std::string other = "Origin: http://127.0.0.1:8486";
    EXPECT_EQ(curl({"-H", cookie, "-H", other, "-d", "name=foreign", console + "/pools"}), " 403");
    EXPECT_EQ(curl({"-H", cookie, "-H", other, "-X", "DELETE", "-d", "id=1", console + "/pools"}), " 403");
    EXPECT_EQ(curl({"-H", cookie, "-H", "Origin: " + console, "-d", "name=own", console + "/pools"}).substr(0, 6),
              R"({"id":)");
    EXPECT_EQ(curl({"-H", cookie, "-d", "name=script", console + "/pools"}).substr(0, 6), R"({"id":)");
    const std::string listed = curl({"-H", cookie, console + "/pools"});
    EXPECT_NE(listed.find(R"("name":"own")"), std::string::npos) << listed;
    EXPECT_NE(listed.find(R"("name":"script")"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("foreign"), std::string::npos) << listed;
    EXPECT_NE(listed.find(R"({"id":1,"name":"e2e")"), std::string::npos) << "not deleted: " << listed;

    EXPECT_EQ(curl({"-H", cookie, "-d", "", console + "/logout"}), " 303");
    EXPECT_EQ(curl({"-H", cookie, console + "/pools"}), " 401");
    EXPECT_EQ(program.stop(), 0) << Program::output();
    const std::string log = Fixtures::readFile(harness.dir + "/www.log");
    EXPECT_NE(log.find("(kestrom) POST /logout\n"), std::string::npos) << log;
}

} // namespace
