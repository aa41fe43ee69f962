/*
 * Stored texts that are not UTF-8 (written with SQL, as the console itself would never write them) on the running
 * program: every answer that lists them is still JSON that a strict reader takes (Python's UTF-8 decoder, then its
 * JSON parser), with U+FFFD in place of each ill-formed sequence and the rest of the text as it was stored.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using E2e::Harness;
using E2e::Program;

const char *const token = "e2e text token";

/// The answer to a GET of `path`, read by a strict reader and written again in ASCII (json.dumps, so U+FFFD shows
/// as \ufffd), then a blank and the status; the reader's error when the body is no UTF-8 or no JSON.
std::string strict(const std::string &path)
{
    const std::string body = Harness::instance().dir + "/answer.json";
    const std::string status = Fixtures::run("curl -sS --max-time 10 -o '" + body + "' -w '%{http_code}' -H " +
                                             "'Authorization: Bearer " + token + "' http://127.0.0.1:8485" + path);
    const std::string read =
        Fixtures::run("/usr/bin/python3 -c \"import json, sys\n"
                      "try:\n"
                      "    print(json.dumps(json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'))), end='')\n"
                      "except ValueError as error:\n"
                      "    print('refused:', error, end='')\" '" +
                      body + "'");
    return read + " " + status;
}

TEST(ConsoleText, StoredBytesThatAreNotUtf8ReachEveryListAsReplacementCharacters)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    // "d5.test" and a lone FF; Unicode's example of maximal subparts (a, F1 80 80, E1 80, C2, b, 80, c, 80 BF, d);
    // an overlong slash, a surrogate and a value above U+10FFFF between valid characters that stay (a pause of a
    // domain that no record names); a name cut short
    Program::settings({
        E2e::tokenRow("text", token),
        "insert into pools (name, description) values ('text', 'd5.test' || cast(x'ff' as text))",
        "insert into pools (name, description) values ('subparts', cast(x'61f18080e180c262806380bf64' as text))",
        "insert into paused (localip, target, tag) values ('', 'd5.test' || cast(x'ff' as text), '')",
        "insert into paused (localip, target, tag) values ('', 'd5.test', cast(x'c3a9c0afeda080f4908080e282ac' as "
        "text))",
        "insert into rest_tokens (name, token, enabled) values ('bad' || cast(x'e282' as text), 'none', 0)",
    });
    Program program;
    program.start();
    ASSERT_TRUE(program.ready()) << Program::output();

    const std::string ff = R"("d5.test\ufffd")";
    const std::string subparts = R"("a\ufffd\ufffd\ufffdb\ufffdc\ufffd\ufffdd")";
    const std::string tag = R"("\u00e9\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\u20ac")";
    const struct
    {
        const char *path;
        std::vector<std::string> shows;
    } routes[] = {
        {"/v1/pools", {R"({"name": "text", "description": )" + ff, R"("description": )" + subparts}},
        {"/pools", {R"("name": "text", "description": )" + ff, R"("description": )" + subparts}},
        {"/paused", {R"("to": )" + ff, R"("tag": )" + tag}},
        {"/v1/pauses", {R"("tag": )" + tag}},
        {"/resttokens", {R"("name": "bad\ufffd")", R"("name": "text")"}},
    };
    for (const auto &route : routes)
    {
        const std::string answer = strict(route.path);
        ASSERT_EQ(answer.substr(answer.size() - 4), " 200") << route.path << ": " << answer;
        for (const std::string &text : route.shows)
            EXPECT_NE(answer.find(text), std::string::npos) << route.path << " without " << text << ": " << answer;
    }
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace
