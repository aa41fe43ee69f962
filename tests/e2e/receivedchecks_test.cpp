/*
 * The checks of received mail cost bounded time: messages with thousands of DKIM signatures or an ARC chain longer
 * than there may be, sent to the running program (one SMTP worker, "smtp-check" spf,dkim,dmarc,arc) while a second
 * client sends a small signed message on the same worker. The keys come from a scripted name server with a query log
 * (tests/fixtures/dkimsettingsdns.py on 127.0.0.83, which the binary's private resolv.conf names, so the workers ask
 * it while the delivery state keeps dnsmasq), the messages are made at test time, their signatures by dkimpy
 * (tests/fixtures/e2e-signed.py), and the records are read back by a strict reader (tests/fixtures/e2e-strict.py).
 * The bounds are loose enough for a loaded machine under ASan; the figures are printed.
 */
#include "e2e/harness.h"
#include "e2e/programsuite.h"
#include "e2e/smtpclient.h"
#include "fixtures/command.h"
#include "fixtures/systemfiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace
{

using E2e::Harness;
using Norvander::JSON::Value;
using Clock = std::chrono::steady_clock;

std::string fixture(const std::string &name)
{
    return std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/" + name;
}

/// Seconds since `start`.
double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The key names the name server was asked for, in order; a query the resolver sent again (a slow answer on a busy
/// machine) is in it twice, so counts compare the distinct names and no fewer queries than there were lookups.
std::vector<std::string> keyQueries(const std::string &log)
{
    std::ifstream file(log);
    std::vector<std::string> names;
    for (std::string line; std::getline(file, line);)
        if (line.find("._domainkey.") != std::string::npos) names.push_back(line);
    return names;
}

/// What was asked since `before` of those names: the queries, the distinct names, and those of the copied
/// signatures (selectors c<N>), which are never to be looked up below the bound.
struct Asked
{
    size_t queries = 0;
    size_t names = 0;
    size_t copies = 0;
};

Asked askedSince(const std::string &log, size_t before)
{
    const auto names = keyQueries(log);
    Asked asked;
    std::set<std::string> distinct;
    for (size_t k = before; k < names.size(); ++k)
    {
        ++asked.queries;
        if (distinct.insert(names[k]).second && names[k].size() > 1 && names[k][0] == 'c' &&
            isdigit(static_cast<unsigned char>(names[k][1])))
            ++asked.copies;
    }
    asked.names = distinct.size();
    return asked;
}

/// A transaction up to the DATA command's reply; the first reply that differs from the expected one, or empty.
std::string opened(E2e::SmtpClient &client, const std::string &recipient)
{
    const std::pair<std::string, std::string> steps[] = {{"", "220"},
                                                         {"EHLO client.test", "250"},
                                                         {"MAIL FROM:<a@sig.test>", "250"},
                                                         {"RCPT TO:<" + recipient + ">", "250"},
                                                         {"DATA", "354"}};
    for (const auto &[command, expected] : steps)
    {
        const std::string reply = command.empty() ? client.reply() : client.command(command);
        if (reply.rfind(expected, 0) != 0) return command + " -> " + reply;
    }
    return "";
}

class ReceivedChecks : public E2e::ProgramSuite<ReceivedChecks>
{
protected:
    static void SetUpTestSuite()
    {
        Harness &harness = Harness::instance();
        if (!harness.error.empty()) return;
        key = harness.dir + "/sig.pem";
        dnsLog = harness.dir + "/checks-dns.log";
        Fixtures::run("openssl genrsa -out " + key + " 2048 2>/dev/null");
        const std::string p =
            Fixtures::run("openssl rsa -in " + key + " -pubout -outform DER 2>/dev/null | base64 -w0");
        // every selector of sig.test has the key, so that a copy that is checked costs a whole verification
        Fixtures::writeFile(harness.dir + "/checks-zone.json",
                            "{\"*._domainkey.sig.test.\": [\"v=DKIM1; k=rsa; p=" + p + "\"]}");
        const std::string out = harness.dir + "/checks-dns.out";
        dns.start({"/usr/bin/python3", fixture("dkimsettingsdns.py"), "127.0.0.83", std::to_string(getpid()),
                   harness.dir + "/checks-zone.json", dnsLog},
                  out);
        if (!E2e::waitFor(
                [&]
                {
                    std::ifstream file(out);
                    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
                    return text.find("ready") != std::string::npos;
                },
                30))
            return;
        // the SMTP workers' resolvers read the resolver setup, which in the binary's own namespace may name ours; a
        // thousand keys asked at once wait in the scripted server's queue for seconds on a busy machine
        Fixtures::SystemFiles::install("nameserver 127.0.0.83\noptions timeout:5 attempts:3\n",
                                       "127.0.0.1 localhost\n");
        startProgram({}, {"--smtp-range=127.0.0.1/32", "--smtp-check=spf,dkim,dmarc,arc", "--smtp-auth-results=yes",
                          "--rabbitmq-inbox=checked", "--smtp-maxsize=50MB", "--smtp-threads=1"});
    }
    static void TearDownTestSuite()
    {
        E2e::ProgramSuite<ReceivedChecks>::TearDownTestSuite();
        dns.stop();
    }

    /// A message written by e2e-signed.py, as the text SMTP carries.
    static std::string message(const std::string &name, int signed_, int copies, int sets)
    {
        const std::string path = Harness::instance().dir + "/" + name + ".eml";
        Fixtures::run("/usr/bin/python3 " + fixture("e2e-signed.py") + " " + key + " " + path + " " +
                      std::to_string(signed_) + " " + std::to_string(copies) + " " + std::to_string(sets));
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    /// Every record of the queue, read strictly, by recipient.
    static std::map<std::string, Value> records()
    {
        std::map<std::string, Value> result;
        std::istringstream lines(Fixtures::run("/usr/bin/python3 " + fixture("e2e-strict.py") + " '" +
                                               Harness::instance().url() + "' checked"));
        for (std::string line; std::getline(lines, line);)
        {
            Value read = Norvander::JSON::parse(line.c_str());
            EXPECT_TRUE(read.contains("record")) << line.substr(0, 200);
            if (read.contains("record")) result[E2e::text(read["record"]["recipient"])] = read["record"];
        }
        return result;
    }

    inline static std::string key;
    inline static std::string dnsLog;
    inline static E2e::Child dns;
};

struct Row
{
    std::string name;
    int signed_; // real signatures, first in header order
    int copies;  // further signatures, left unchecked past the bound
    int sets;    // ARC sets
    std::string arc;
    std::string reason;   // of the ARC entry
    size_t queries;       // key lookups that the message may cost
    double answer;        // seconds to its final reply, at most
    bool refused = false; // past the bounds on received text
};

const std::string ordering = "Could not determine ordering: arc header contains invalid instance identifier";

// answers within 2 s and 1 s are the aim on a release build; the bounds leave room for ASan on a busy machine
// A header past the server's bounds on received text (its size, its number of fields) is refused before any check:
// "552 5.3.4", as quickly, with no record and no lookup. 1,500 signatures stay below those bounds; 3,000 pass the
// header's megabyte.
const Row rows[] = {
    {"1,500 signatures", 5, 1495, 0, "none", "", 5, 6},        {"3,000 signatures", 5, 2995, 0, "none", "", 5, 6, true},
    {"10,000 signatures", 5, 9995, 0, "none", "", 5, 6, true}, {"51 ARC sets", 1, 0, 51, "fail", ordering, 1, 3},
    {"1,000 ARC sets", 1, 0, 1000, "fail", ordering, 1, 3},
};

TEST_F(ReceivedChecks, HeavyMessagesAreAnsweredInBoundedTimeWhileAnotherSessionIsServed)
{
    // the small messages: one real signature, under an x-ks- field that the server takes out before it verifies
    const std::string good = "X-Ks-Probe: taken out\r\n" + message("good", 1, 0, 0);
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string heavy = message("heavy", row.signed_, row.copies, row.sets);
        const size_t before = keyQueries(dnsLog).size();
        const pid_t pid = program->child().pid();
        const double cpuBefore = E2e::cpuSeconds(pid);

        // small signed messages, one session after the other, for as long as the heavy one is not answered: the
        // longest of their waits is what the heavy message's checks hold the one worker for
        E2e::SmtpClient client;
        ASSERT_EQ(opened(client, "heavy@d1.test"), "");
        std::atomic<bool> done{false};
        size_t probes = 0;
        double otherWait = 0;
        std::string otherReply;
        std::thread prober(
            [&]
            {
                do
                {
                    E2e::SmtpClient other;
                    if (!opened(other, "good@d1.test").empty()) return;
                    const Clock::time_point sent = Clock::now();
                    other.send(good + ".\r\n");
                    otherReply = other.reply(60);
                    otherWait = std::max(otherWait, since(sent));
                    ++probes;
                    if (otherReply.rfind("250", 0) != 0) return;
                } while (!done);
            });
        client.send(heavy + ".\r\n");
        const Clock::time_point sent = Clock::now();
        const std::string reply = client.reply(60);
        const double answered = since(sent);
        done = true;
        prober.join();
        const double used = E2e::cpuSeconds(pid) - cpuBefore;
        std::cout << row.name << ": answered in " << answered << " s, " << used << " CPU s; the longest wait of "
                  << probes << " other sessions " << otherWait << " s" << std::endl;
        const bool refused = reply.rfind("552 5.3.4 ", 0) == 0;
        EXPECT_EQ(reply.substr(0, row.refused ? 10 : 3), row.refused ? "552 5.3.4 " : "250") << reply;
        EXPECT_EQ(otherReply.rfind("250", 0), 0u) << otherReply;
        EXPECT_LT(answered, row.answer);
        EXPECT_LT(used, row.answer);
        EXPECT_GT(probes, 0u);
        EXPECT_LT(otherWait, 3);

        ASSERT_TRUE(E2e::waitFor([&] { return Harness::instance().count("checked") >= probes + !refused; }, 60));
        if (refused)
        {
            EXPECT_EQ(records().count("heavy@d1.test"), 0u);
            const Asked asked = askedSince(dnsLog, before);
            EXPECT_GE(asked.queries, probes);
            EXPECT_LE(asked.names, 1u);
            EXPECT_EQ(asked.copies, 0u);
            continue;
        }
        auto taken = records();
        ASSERT_EQ(taken.count("heavy@d1.test"), 1u);
        ASSERT_EQ(taken.count("good@d1.test"), 1u);
        const Value &checks = taken["heavy@d1.test"]["checks"];
        size_t passed = 0, unchecked = 0;
        std::string arc, reason;
        for (size_t k = 0; k < checks.size(); ++k)
        {
            const Value &check = checks.get(k);
            if (check.contains("arc"))
            {
                arc = E2e::text(check["arc"]);
                reason = E2e::text(check["reason"]);
            }
            if (!check.contains("dkim")) continue;
            const std::string result = E2e::text(check["dkim"]);
            passed += result == "pass";
            unchecked += result == "policy" && E2e::text(check["reason"]) == "too many signatures";
        }
        EXPECT_EQ(passed, static_cast<size_t>(row.signed_));
        EXPECT_EQ(unchecked, static_cast<size_t>(row.copies));
        EXPECT_EQ(arc, row.arc);
        EXPECT_EQ(reason, row.reason);
        // our field heads the message, above our trace; its folds undone, each unchecked signature has its entry
        const std::string mime = E2e::text(taken["heavy@d1.test"]["mime"]);
        EXPECT_EQ(mime.rfind("Authentication-Results: ", 0), 0u) << mime.substr(0, 300);
        std::string field = mime.substr(0, mime.find("\r\nReceived: "));
        for (size_t at; (at = field.find("\r\n")) != std::string::npos;)
            field.erase(at, 2);
        size_t entries = 0;
        for (size_t at = 0; (at = field.find("dkim=policy reason=\"too many signatures\"", at)) != std::string::npos;
             ++at)
            ++entries;
        EXPECT_EQ(entries, static_cast<size_t>(row.copies)) << field.substr(0, 400);
        // each small message's signature is checked as well: one lookup each, the rest for the heavy one
        const Asked asked = askedSince(dnsLog, before);
        EXPECT_GE(asked.queries, row.queries + probes);
        EXPECT_EQ(asked.names, row.queries);
        EXPECT_EQ(asked.copies, 0u);
        const Value &goodChecks = taken["good@d1.test"]["checks"];
        bool goodPassed = false;
        for (size_t k = 0; k < goodChecks.size(); ++k)
            goodPassed |= E2e::text(goodChecks.get(k)["dkim"]) == "pass";
        EXPECT_TRUE(goodPassed);
    }
}

// With the bound raised to 1,000, each of 1,000 signatures is verified; the cost of one does not grow with the
// fields around it, and equal body canonicalisations share one hash. Last: it restarts the program.
TEST_F(ReceivedChecks, AThousandSignaturesVerifiedWhenTheBoundAllowsThem)
{
    ASSERT_EQ(program->stop(), 0) << E2e::Program::output();
    program = std::make_unique<E2e::Program>();
    program->start({"--smtp-range=127.0.0.1/32", "--smtp-check=spf,dkim,dmarc,arc", "--smtp-auth-results=yes",
                    "--rabbitmq-inbox=checked", "--smtp-maxsize=50MB", "--smtp-threads=1",
                    "--smtp-dkim-signatures=1000"});
    ASSERT_TRUE(program->ready()) << E2e::Program::output();
    const std::string heavy = message("thousand", 5, 995, 0);
    const size_t before = keyQueries(dnsLog).size();
    const pid_t pid = program->child().pid();
    const double cpuBefore = E2e::cpuSeconds(pid);
    E2e::SmtpClient client;
    ASSERT_EQ(opened(client, "thousand@d1.test"), "");
    client.send(heavy + ".\r\n");
    const Clock::time_point sent = Clock::now();
    const std::string reply = client.reply(60);
    const double answered = since(sent), used = E2e::cpuSeconds(pid) - cpuBefore;
    std::cout << "1,000 signatures, all checked: answered in " << answered << " s, " << used << " CPU s" << std::endl;
    EXPECT_EQ(reply.rfind("250", 0), 0u) << reply;
    // below 1 s on a release build; room for ASan on a busy machine
    EXPECT_LT(used, 4);
    const Asked asked = askedSince(dnsLog, before);
    EXPECT_GE(asked.queries, 1000u);
    EXPECT_EQ(asked.names, 1000u);
    EXPECT_EQ(asked.copies, 995u);

    ASSERT_TRUE(E2e::waitFor([] { return Harness::instance().count("checked") >= 1; }, 60));
    auto taken = records();
    ASSERT_EQ(taken.count("thousand@d1.test"), 1u);
    const Value &checks = taken["thousand@d1.test"]["checks"];
    std::map<std::string, size_t> verdicts;
    for (size_t k = 0; k < checks.size(); ++k)
        if (checks.get(k).contains("dkim"))
            ++verdicts[E2e::text(checks.get(k)["dkim"]) + " " + E2e::text(checks.get(k)["reason"])];
    // a copy carries another selector than the field that was signed
    const std::map<std::string, size_t> expected = {{"pass ", 5}, {"fail Header hash does not match", 995}};
    EXPECT_EQ(verdicts, expected);
}

} // namespace
