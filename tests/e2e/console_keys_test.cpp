/*
 * The DKIM keys and routing patterns of the running program's console: a pair made by /newkey is imported and
 * listed, its public key given back by /publickey; an MX pattern group with a pattern is made and shown, and the
 * rule and pattern tools answer.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using E2e::Harness;
using E2e::Program;

const char *const token = "e2e keys token";
const char *const console = "http://127.0.0.1:8485";

/// "body status" of a curl request with the token and these arguments.
std::string curl(const std::vector<std::string> &arguments)
{
    std::string command =
        "curl -sS --max-time 20 -w ' %{http_code}' -H 'Authorization: Bearer " + std::string(token) + "'";
    for (const auto &argument : arguments)
        command += " '" + argument + "'";
    return Fixtures::run(command);
}

/// The text of a string member of a JSON answer, its escapes of "/" and line feeds undone.
std::string member(const std::string &json, const std::string &name)
{
    const std::string key = "\"" + name + "\":\"";
    const auto start = json.find(key);
    if (start == std::string::npos) return "";
    std::string text;
    for (size_t i = start + key.size(); i < json.size() && json[i] != '"'; ++i)
    {
        if (json[i] != '\\' || i + 1 == json.size())
            text += json[i];
        else
            text += json[++i] == 'n' ? '\n' : json[i];
    }
    return text;
}

TEST(ConsoleKeys, KeysAndPatternsThroughTheRunningProgram)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    Program::settings({E2e::tokenRow("keys", token)});
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();

    const std::string pair = curl({std::string(console) + "/newkey"});
    ASSERT_EQ(pair.substr(pair.size() - 4), " 200") << pair;
    const std::string privatekey = member(pair, "privatekey");
    ASSERT_EQ(privatekey.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u) << pair;
    const std::string published =
        curl({"-G", "--data-urlencode", "privatekey=" + privatekey, std::string(console) + "/publickey"});
    EXPECT_EQ(member(published, "publickey"), member(pair, "publickey")) << published;

    EXPECT_EQ(curl({"--data-urlencode", "privatekey=" + privatekey, "-d", "selector=e2e&domain=example.org",
                    std::string(console) + "/dkimkey"}),
              R"({"id":1} 200)");
    EXPECT_EQ(curl({std::string(console) + "/dkimkeys"}),
              R"([{"id":1,"domain":"example.org","selector":"e2e","priority":0,"enabled":true}] 200)");

    EXPECT_EQ(curl({"-d", "name=big", std::string(console) + "/mxpatterngroups"}), R"({"id":1} 200)");
    EXPECT_EQ(curl({"-d", "group=1&pattern=*.mx.example.org", std::string(console) + "/mxpatterns"}),
              R"({"id":1} 200)");
    EXPECT_EQ(curl({std::string(console) + "/mxpatterns"}), R"([{"id":1,"group":1,"pattern":"*.mx.example.org"}] 200)");
    EXPECT_EQ(
        curl({"-d", "hostname=a.mx.example.org&pattern=*.mx.example.org", std::string(console) + "/mxpatternmatch"}),
        R"({"valid":true,"match":true} 200)");
    EXPECT_EQ(curl({"-d", "type=regex&pattern=a.*&input=abc", std::string(console) + "/match"}),
              R"({"valid":true,"match":true} 200)");
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace
