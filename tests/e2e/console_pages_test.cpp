/*
 * The console's pages (www/) in a real browser, headless chromium, on the running program: the pages load with
 * their types and revalidate, a login is refused and then made and survives a reload, the live state shows what
 * the program holds and its counters move while records are delivered, a pool made in the form is seen by the REST
 * interface, a pause made in the form holds its pool's record back until it is deleted, the live log follows the
 * attempts with and without a domain filter, the newest attempts download as JSON lines, a hostile tag stays text,
 * and a logout ends the session. Every time shows in one form, ISO 8601 in UTC with its zone. Each case leaves a
 * screenshot under the build directory. The cases run in order on one browser and one program.
 */
#include "e2e/browser.h"
#include "e2e/chromium.h"
#include "e2e/harness.h"

#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using E2e::Chromium;
using E2e::Harness;
using E2e::Program;
using E2e::quoted;
using Norvander::JSON::Value;

const std::string console = "http://127.0.0.1:8485";
const char *const hostile = "<img src=x onerror=window.hacked=1>";

/// The rows of a table body as texts, the cells joined by "|".
std::string rows(const std::string &body)
{
    return "[...document.querySelectorAll('#" + body +
           " tr')].map((row) => [...row.cells].map((cell) => cell.textContent).join('|'))";
}

/// The texts of the column `index` of a table body's rows, as a script's array.
std::string column(const std::string &body, int index)
{
    return "[...document.querySelectorAll('#" + body + " tr')].map((row) => row.cells[" + std::to_string(index) +
           "].textContent)";
}

/// A script that tells whether the array `texts` holds times only, all in the pages' one form, ISO 8601 in UTC with
/// its zone ("2026-12-28T17:29:54Z").
std::string times(const std::string &texts)
{
    return "const texts = " + texts +
           "; return texts.length > 0 && texts.every((text) => "
           "/^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$/.test(text))";
}

/// A record for recipient@domain with further members (each beginning with a comma).
std::string record(const std::string &recipient, const std::string &domain, const std::string &members = "")
{
    const std::string address = recipient + "@" + domain;
    const std::string mime = "From: pages@" + domain + "\r\nTo: " + address + "\r\nSubject: pages\r\n\r\nbody\r\n";
    return R"({"envelope":"pages@)" + domain + R"(","recipient":")" + address + R"(","mime":")" + E2e::escaped(mime) +
           "\"" + members + "}";
}

/// "body status" of a GET with a bearer token.
std::string rest(const std::string &token, const std::string &path)
{
    return E2e::curl({"-H", "Authorization: Bearer " + token, console + path});
}

/// Whether a sink has a transaction for the recipient.
bool received(const E2e::Sink &sink, const std::string &recipient)
{
    for (const auto &[name, dump] : sink.transactions())
        if (dump.find("<" + recipient + ">") != std::string::npos) return true;
    return false;
}

class ConsolePages : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Harness &harness = Harness::instance();
        if (!harness.error.empty()) return;
        Program::settings({"insert into pools (name, description) values ('east', 'the east coast')"});
        program = std::make_unique<Program>();
        start();
        // a reload announced before the program's queue is bound to the cluster exchange never comes back to it
        E2e::waitFor([] { return Program::output().find("[Cluster] Connection re-established") != std::string::npos; },
                     30);
        chromium = std::make_unique<Chromium>(harness.dir + "/chromium");
    }
    static void TearDownTestSuite()
    {
        chromium.reset();
        if (program)
        {
            EXPECT_EQ(program->stop(), 0) << Program::output();
        }
        program.reset();
    }
    static void start()
    {
        program->start({"--www-password=e2e secret", "--www-dir=" KESTROM_SOURCE_DIR "/www"});
        ready = program->ready();
    }
    void SetUp() override
    {
        ASSERT_EQ(Harness::instance().error, "");
        ASSERT_TRUE(ready) << Program::output();
        ASSERT_EQ(chromium->error, "");
    }
    void TearDown() override
    {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        chromium->screenshot(std::string(KESTROM_SCREENSHOTS) + "/" + name + ".png");
        // every page, script and style the case loaded came with its type
        const Value responses = chromium->responses();
        for (size_t i = 0; i < responses.size(); ++i)
        {
            const Value response = responses.get(static_cast<int>(i));
            const std::string url = response.get("url").str();
            const std::string type = url.ends_with(".js")    ? "text/javascript"
                                     : url.ends_with(".css") ? "text/css"
                                     : url == console + "/"  ? "text/html"
                                                             : "";
            if (url.rfind(console, 0) != 0 || type.empty()) continue;
            EXPECT_EQ(response.get("mimeType").str(), type) << url;
            const int64_t status = response.get("status").numeric();
            EXPECT_TRUE(status == 200 || status == 304) << url << " " << status;
        }
    }

    /// Waits for the page's table body `body` to hold a row with `row` (cells joined by "|").
    static bool listed(const std::string &body, const std::string &row, double seconds = 20)
    {
        return chromium->wait("return " + rows(body) + ".includes(" + quoted(row) + ")", seconds);
    }
    static std::string table(const std::string &body)
    {
        const Value all = chromium->script("return " + rows(body) + ".join('\\n')");
        return all.type() == fjson_type_string ? all.str() : "";
    }
    /// The browser's console warnings and errors since the last look, one a line.
    static std::string errors()
    {
        std::string text;
        // the pages' own entries, each of which names its source first; not those of the browser's start page
        for (const std::string &entry : chromium->logs())
            if (entry.rfind("INFO ", 0) != 0 && entry.rfind("DEBUG ", 0) != 0 &&
                entry.find(" " + console + "/") != std::string::npos)
                text += entry + "\n";
        return text;
    }

    inline static std::unique_ptr<Program> program;
    inline static std::unique_ptr<Chromium> chromium;
    inline static bool ready = false;
    inline static std::string session;
    inline static std::string token;
};

TEST_F(ConsolePages, ThePagesLoadWithTheirTypesWithoutErrorsAndRevalidate)
{
    auto files = [](const std::string &status)
    {
        std::vector<std::string> all = {"/ " + status + " text/html", "/console.css " + status + " text/css"};
        for (const char *script :
             {"api", "attempts", "console", "dom", "files", "log", "login", "page", "pools", "state"})
            all.push_back("/js/" + std::string(script) + ".js " + status + " text/javascript");
        return all;
    };
    chromium->get(console + "/");
    const std::string shown = "return document.getElementById('login-version').textContent.startsWith('version ')";
    ASSERT_TRUE(chromium->wait(shown));
    auto loaded = [](const Value &responses)
    {
        std::vector<std::string> seen;
        for (size_t i = 0; i < responses.size(); ++i)
        {
            const Value response = responses.get(static_cast<int>(i));
            const std::string url = response.get("url").str();
            if (url.rfind(console, 0) != 0) continue;
            const std::string path = url.substr(console.size());
            if (path == "/loggedon" || path == "/start") continue;
            seen.push_back(path + " " + std::to_string(response.get("status").numeric()) + " " +
                           response.get("mimeType").str());
        }
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    EXPECT_EQ(loaded(chromium->responses()), files("200"));
    EXPECT_EQ(errors(), "");

    chromium->refresh();
    ASSERT_TRUE(chromium->wait(shown));
    EXPECT_EQ(loaded(chromium->responses()), files("304"));
    EXPECT_EQ(errors(), "");
}

TEST_F(ConsolePages, AWrongPasswordIsRefusedAndTheRightOneLogsInForGood)
{
    chromium->type("#password", "wrong");
    chromium->click("#login button");
    ASSERT_TRUE(chromium->wait("return !document.getElementById('refusal').hidden"));
    EXPECT_EQ(chromium->text("#refusal"), "Wrong user name or password.");
    const Value refused = chromium->cookies();
    EXPECT_EQ(refused.size(), 0u) << refused.str();
    // the refusal's 401 is the one entry
    std::istringstream entries(errors());
    for (std::string entry; std::getline(entries, entry);)
        EXPECT_NE(entry.find("401"), std::string::npos) << entry;

    chromium->type("#password", "e2e secret");
    chromium->click("#login button");
    const std::string user = "return !document.getElementById('console-view').hidden && "
                             "document.getElementById('user').textContent === 'kestrom'";
    ASSERT_TRUE(chromium->wait(user)) << chromium->text("body");
    const Value cookies = chromium->cookies();
    ASSERT_EQ(cookies.size(), 1u) << cookies.str();
    const Value cookie = cookies.get(0);
    EXPECT_EQ(cookie.get("name").str(), "session");
    EXPECT_EQ(cookie.get("sameSite").str(), "Strict");
    EXPECT_TRUE(cookie.get("httpOnly").boolean());
    // as the browser sends it back: the library writes the cookie's value URL-encoded
    session = cookie.get("value").str();
    EXPECT_FALSE(session.empty());

    chromium->refresh();
    EXPECT_TRUE(chromium->wait(user)) << chromium->text("body");
    EXPECT_EQ(errors(), "");
}

TEST_F(ConsolePages, TheLiveStateShowsTheProgramAndItsCountersMove)
{
    const std::string version = Fixtures::run(
        std::string(KESTROM_EXECUTABLE) + " --ignore-global-config --version | sed -n 's/^Kestrom //p' | tr -d '\\n'");
    EXPECT_TRUE(chromium->wait("return document.getElementById('version').textContent === " + quoted(version)));
    EXPECT_TRUE(chromium->wait(times("[document.getElementById('started').textContent]")))
        << chromium->text("#started");
    // the reverse lookups answer soon after the start
    for (int n = 2; n <= 5; ++n)
    {
        const std::string address = "127.0.0." + std::to_string(n);
        EXPECT_TRUE(listed("mtas", address + "|mta" + std::to_string(n) + ".e2e.test|default|ok", 30)) << table("mtas");
    }
    EXPECT_TRUE(listed("state-pools", "1|east|the east coast")) << table("state-pools");
    for (const char *count : {"incoming", "connecting", "connected"})
        EXPECT_TRUE(
            chromium->wait(std::string("return /^[0-9]+$/.test(document.getElementById('") + count + "').textContent)"))
            << count;

    ASSERT_TRUE(chromium->wait("return document.getElementById('runtime-deliveries').textContent !== ''"));
    const std::string before = chromium->text("#runtime-deliveries");
    Harness::instance().publish(
        "outbox", {record("state1", "d1.test"), record("state2", "d2.test"), record("state3", "d3.test")});
    EXPECT_TRUE(chromium->wait(
        "return Number(document.getElementById('runtime-deliveries').textContent) >= " + before + " + 3", 60))
        << chromium->text("main");
    EXPECT_TRUE(chromium->wait("return Number(document.getElementById('counted-deliveries').textContent) >= 3", 20))
        << chromium->text("main");
    for (const char *domain : {"d1.test", "d2.test", "d3.test"})
        EXPECT_TRUE(listed("domains", domain)) << table("domains");
    EXPECT_GT(std::stoi("0" + chromium->text("#events-messages")), 60) << "the replayed minute and live seconds";
    EXPECT_EQ(chromium->text("#events-failures"), "0");
    EXPECT_EQ(errors(), "");
}

TEST_F(ConsolePages, APoolMadeInTheFormIsSeenByTheRestInterface)
{
    chromium->get(console + "/#pools");
    ASSERT_TRUE(listed("pools", "1|east|the east coast|Delete")) << table("pools");
    chromium->type("#pool-name", "west");
    chromium->type("#pool-description", "west coast");
    chromium->click("#pool-form button");
    ASSERT_TRUE(listed("pools", "2|west|west coast|Delete")) << table("pools") << chromium->text("#status");

    chromium->choose("#poolip-pool", "west");
    chromium->type("#poolip-localip", "127.0.0.5");
    chromium->click("#poolip-form button");
    EXPECT_TRUE(listed("poolips", "1|west|127.0.0.5|Delete")) << table("poolips") << chromium->text("#status");
    EXPECT_EQ(chromium->text("#result"), "created, row 1");

    // tokens are kept hashed: the answer that makes one is the one place it shows
    const Value made = chromium->script("return fetch('/resttoken', {method: 'POST', body: new URLSearchParams("
                                        "{name: 'pages'})}).then((answer) => answer.json())");
    token = made.get("token").str();
    ASSERT_EQ(token.size(), 255u) << made.str();
    std::string pools;
    EXPECT_TRUE(E2e::waitFor(
        [&]
        {
            pools = rest(token, "/v1/pools");
            return pools.find("\"west\"") != std::string::npos;
        },
        20))
        << pools;
    EXPECT_NE(pools.find("west coast"), std::string::npos) << pools;
    EXPECT_EQ(errors(), "");
}

TEST_F(ConsolePages, APauseMadeInTheFormHoldsItsPoolsRecordBackUntilDeleted)
{
    ASSERT_EQ(token.size(), 255u);
    // the pool's address is in place once the program has installed the pools it announced
    EXPECT_TRUE(
        E2e::waitFor([] { return rest(token, "/mta?ip=127.0.0.5").find("\"pool_id\":2") != std::string::npos; }, 20))
        << rest(token, "/mta?ip=127.0.0.5");

    chromium->choose("#pause-pool", "west");
    chromium->click("#pause-form button");
    ASSERT_TRUE(listed("pauses", "1|west|every target|every tag|never|yes|Delete")) << table("pauses");
    // the pause is in force once the pool reports it
    E2e::Browser events("paused", "/events?from=2", token);
    ASSERT_TRUE(E2e::waitFor([&] { return events.count("paused") > 0; }, 20)) << events.dump();

    Harness &harness = Harness::instance();
    harness.sink(0).clear();
    harness.sink(1).clear();
    harness.publish("outbox", {record("held", "d1.test", R"(,"pool":"west")"),
                               record("control", "d2.test", R"(,"ips":["127.0.0.2"])")});
    ASSERT_TRUE(E2e::waitFor([&] { return received(harness.sink(1), "control@d2.test"); }, 30)) << Program::output();
    EXPECT_TRUE(harness.sink(0).transactions().empty()) << "the west record went out while paused";
    chromium->screenshot(std::string(KESTROM_SCREENSHOTS) + "/APauseHoldsTheRecordBack.png");

    chromium->click("[data-delete-pause]");
    EXPECT_TRUE(chromium->wait("return document.querySelectorAll('#pauses tr').length === 0")) << table("pauses");
    EXPECT_TRUE(E2e::waitFor([&] { return received(harness.sink(0), "held@d1.test"); }, 60)) << Program::output();
    EXPECT_EQ(errors(), "");
}

TEST_F(ConsolePages, TheLiveLogShowsEachAttemptAndFiltersByDomain)
{
    chromium->get(console + "/#log");
    ASSERT_TRUE(chromium->wait("return document.getElementById('log-state').textContent === 'open'"));
    Harness &harness = Harness::instance();
    // one at a time: the monitor holds back while two of its pings wait for their answers
    for (const auto &[recipient, domain] : {std::pair{"live1", "d1.test"}, std::pair{"live2", "d2.test"}})
    {
        harness.publish("outbox", {record(recipient, domain)});
        const std::string address = std::string(recipient) + "@" + domain;
        EXPECT_TRUE(chromium->wait(
            "return " + rows("attempts") + ".some((row) => row.includes('|" + address + "|" + domain + "|'))", 10))
            << table("attempts");
    }

    chromium->type("#log-domain", "d2.test");
    chromium->click("#log-form button");
    ASSERT_TRUE(chromium->wait("return document.getElementById('filter').textContent === 'd2.test' && "
                               "document.getElementById('log-state').textContent === 'open'"));
    harness.publish("outbox", {record("filtered1", "d1.test"), record("filtered2", "d2.test")});
    EXPECT_TRUE(chromium->wait("return " + rows("attempts") + ".some((row) => row.includes('filtered2@d2.test'))", 10))
        << table("attempts");
    // in the order written: the d1.test attempt came first and was left out
    EXPECT_EQ(chromium
                  ->script("return [...document.querySelectorAll('#attempts tr')].map((row) => "
                           "row.cells[2].textContent).join(',')")
                  .str(),
              "d2.test");
    EXPECT_TRUE(chromium->wait(times(column("attempts", 0)))) << table("attempts");
    EXPECT_EQ(errors(), "");
}

TEST_F(ConsolePages, AHostileTagStaysTextInTheLiveLog)
{
    Harness::instance().publish("outbox",
                                {record("tagged", "d2.test", std::string(R"(,"tags":[")") + hostile + "\"]")});
    ASSERT_TRUE(chromium->wait("return " + rows("attempts") + ".some((row) => row.includes('tagged@d2.test'))", 10))
        << table("attempts");
    EXPECT_EQ(chromium
                  ->script("return [...document.querySelectorAll('#attempts tr')].find((row) => "
                           "row.textContent.includes('tagged@d2.test')).cells[7].textContent")
                  .str(),
              hostile);
    EXPECT_EQ(chromium->script("return document.querySelectorAll('img').length").numeric(), 0);
    EXPECT_EQ(chromium->script("return typeof window.hacked").str(), "undefined");
    EXPECT_EQ(errors(), "");
}

TEST_F(ConsolePages, TheNewestFiveDownloadAsJsonLinesNewestFirst)
{
    // the record file is complete once the program has ended; the session outlives the restart
    ASSERT_EQ(program->stop(), 0) << Program::output();
    start();
    ASSERT_TRUE(ready) << Program::output();
    chromium->get(console + "/#files");
    ASSERT_TRUE(chromium->wait("return " + rows("files") + ".some((row) => row.startsWith('send.bin|'))"))
        << table("files") << chromium->text("#status");
    EXPECT_TRUE(chromium->wait(times(column("files", 1)))) << table("files");
    chromium->type("#download-count", "5");
    chromium->click("#download-form button");
    ASSERT_TRUE(chromium->wait("return document.getElementById('download-state').textContent === '5 attempts saved'"))
        << chromium->text("main");
    Value files;
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            files = chromium->downloads();
            return files.size() == 1;
        },
        20));
    EXPECT_EQ(files.get(0).get("name").str(), "attempts-newest-5.jsonl");
    std::vector<std::string> lines;
    std::istringstream text(files.get(0).get("text").str());
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << files.get(0).get("text").str();

    std::vector<std::string> logged;
    std::istringstream log(Fixtures::readFile(Program::sendLog()));
    for (std::string line; std::getline(log, line);)
        if (!line.empty()) logged.push_back(line);
    ASSERT_GE(logged.size(), 5u);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const Value attempt = Norvander::JSON::parse(lines[i].c_str());
        ASSERT_EQ(attempt.type(), fjson_type_object) << lines[i];
        const std::string &line = logged[logged.size() - 1 - i];
        EXPECT_NE(line.find("<" + attempt.get("recipient").str() + ">"), std::string::npos) << line << "\n" << lines[i];
        EXPECT_NE(line.find(attempt.get("state").str() + ":" + attempt.get("result").str()), std::string::npos)
            << line << "\n"
            << lines[i];
    }
    EXPECT_EQ(Norvander::JSON::parse(lines[0].c_str()).get("recipient").str(), "tagged@d2.test");

    // the downloaded attempts are listed too, the hostile tag as text
    EXPECT_EQ(chromium->script("return document.querySelectorAll('#downloaded tr').length").numeric(), 5);
    EXPECT_EQ(chromium->script("return document.querySelector('#downloaded tr').cells[7].textContent").str(), hostile);
    EXPECT_EQ(chromium->script("return document.querySelectorAll('img').length").numeric(), 0);
    EXPECT_EQ(chromium->script("return typeof window.hacked").str(), "undefined");
    EXPECT_EQ(errors(), "");
}

TEST_F(ConsolePages, ALogoutEndsTheSession)
{
    ASSERT_FALSE(session.empty());
    chromium->get(console + "/#state");
    ASSERT_TRUE(chromium->wait("return document.getElementById('user').textContent === 'kestrom'"));
    // a rejection of the page's click handler outlives the page in its tab's session storage
    chromium->script("window.addEventListener('unhandledrejection', (event) => "
                     "sessionStorage.setItem('rejected', String(event.reason)))");
    chromium->click("#logout");
    // the page loads again after the logout: while the new document is parsed the view may not exist yet
    ASSERT_TRUE(chromium->wait("const view = document.getElementById('login-view');"
                               "return location.hash === '' && view !== null && !view.hidden"));
    const Value cookies = chromium->cookies();
    EXPECT_EQ(cookies.size(), 0u) << cookies.str();
    const std::string cookie = "Cookie: session=" + session;
    for (const char *view : {"/pools", "/mtas", "/paused", "/logfiles"})
        EXPECT_EQ(E2e::curl({"-H", cookie, console + view}), " 401") << view;
    EXPECT_EQ(E2e::curl({"-H", cookie, console + "/loggedon"}), "0 200");
    EXPECT_EQ(chromium->script("return fetch('/pools').then((answer) => answer.status)").numeric(), 401);
    EXPECT_EQ(chromium->script("return sessionStorage.getItem('rejected')").type(), fjson_type_null)
        << chromium->script("return sessionStorage.getItem('rejected')").str();
}

} // namespace
