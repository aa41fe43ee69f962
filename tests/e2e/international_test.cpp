/*
 * Addresses a peer cannot take as written, through the program against a strict Postfix (tests/fixtures/
 * postfix-receiver, strict_smtputf8): on.test's mail exchanger on 127.0.0.85 announces SMTPUTF8, off.test's on
 * 127.0.0.86 does not, and 2001:db8::85 (an address of the namespace's loopback) does not either. A mailbox whose local
 * part is not ASCII goes out in UTF-8 with SMTPUTF8 declared, or fails for good before any RCPT; an international
 * domain goes out as its A-label; an address literal is delivered to its address with no lookup. The sending addresses
 * are 127.0.0.2 and ::1, which is no destination: mail to a sending address would come back to the program's own host.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>

namespace
{

using E2e::escaped;
using E2e::Harness;
using E2e::Program;
using E2e::text;
using Norvander::JSON::Value;

/// The strict receiver of every row.
E2e::Postfix postfix;

/// `utf8`: the From field holds a UTF-8 display name as it is.
std::string record(const std::string &recipient, bool utf8)
{
    std::string mime = std::string("From: ") + (utf8 ? "J\u00f6rg " : "") +
                       "<s@e2e.test>\r\nTo: rows@e2e.test\r\nSubject: row\r\n\r\nbody\r\n";
    return R"({"envelope":"s@e2e.test","recipient":")" + recipient + R"(","mime":")" + escaped(mime) + "\"}";
}

/// What Postfix's session log says the client sent in the transaction for the recipient: MAIL FROM and RCPT TO
/// (empty when no RCPT TO named it), and whether any command named it at all.
struct Sent
{
    std::string mail;
    std::string rcpt;
    bool named = false;
};

Sent sent(const std::string &recipient)
{
    std::map<std::string, std::string> mail;
    Sent result;
    std::istringstream log(Fixtures::readFile(postfix.log()));
    for (std::string line; std::getline(log, line);)
    {
        // "... postfix/smtpd[PID]: < unknown[ADDRESS]: COMMAND"
        size_t start = line.find("postfix/smtpd[");
        if (start == std::string::npos) continue;
        start += 14;
        size_t close = line.find("]: < ", start);
        if (close == std::string::npos) continue;
        size_t from = line.find("]: ", close + 5);
        if (from == std::string::npos) continue;
        const std::string pid = line.substr(start, close - start), what = line.substr(from + 3);
        if (what.find(recipient) != std::string::npos) result.named = true;
        if (what.rfind("MAIL FROM:", 0) == 0) mail[pid] = what;
        if (what == "RCPT TO:<" + recipient + ">" || what.rfind("RCPT TO:<" + recipient + "> ", 0) == 0)
        {
            result.mail = mail[pid];
            result.rcpt = what;
        }
    }
    return result;
}

struct Row
{
    const char *what;
    const char *recipient;
    /// Empty for a failure: no RCPT TO names the recipient.
    const char *mail;
    const char *rcpt;
    /// "success", or the failure's "state status description".
    const char *outcome;
    /// The message's header holds UTF-8.
    bool header = false;
};

class International : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Harness &harness = Harness::instance();
        ASSERT_EQ(harness.error, "");
        try
        {
            Fixtures::run("ip -6 addr add 2001:db8::85/128 dev lo nodad");
            postfix.start({"127.0.0.85:yes", "127.0.0.86:no", "[2001:db8::85]:no"});
        }
        catch (const std::exception &failure)
        {
            FAIL() << failure.what();
        }
        Program::settings({});
        program = new Program();
        program->start({"--smtp-default-ips=127.0.0.2,::1"});
        ASSERT_TRUE(program->ready()) << Program::output();
    }
    static void TearDownTestSuite()
    {
        delete program;
        program = nullptr;
        postfix.stop();
    }

    static inline Program *program = nullptr;
};

TEST_F(International, EachRecipientGoesOutAsThePeerCanTakeItOrFailsForGood)
{
    ASSERT_NE(program, nullptr);
    const Row rows[] = {
        {"ASCII, SMTPUTF8 offered", "user@on.test", "MAIL FROM:<s@e2e.test> BODY=8BITMIME RET=HDRS",
         "RCPT TO:<user@on.test> NOTIFY=NEVER", "success"},
        {"ASCII, not offered", "user@off.test", "MAIL FROM:<s@e2e.test> BODY=8BITMIME RET=HDRS",
         "RCPT TO:<user@off.test> NOTIFY=NEVER", "success"},
        {"international domain, offered: its A-label", "user@m\u00fcller.on.test",
         "MAIL FROM:<s@e2e.test> BODY=8BITMIME RET=HDRS", "RCPT TO:<user@xn--mller-kva.on.test> NOTIFY=NEVER",
         "success"},
        {"international domain, not offered: its A-label", "user@m\u00fcller.off.test",
         "MAIL FROM:<s@e2e.test> BODY=8BITMIME RET=HDRS", "RCPT TO:<user@xn--mller-kva.off.test> NOTIFY=NEVER",
         "success"},
        {"UTF-8 local part, offered: declared", "jos\u00e9@on.test",
         "MAIL FROM:<s@e2e.test> BODY=8BITMIME SMTPUTF8 RET=HDRS", "RCPT TO:<jos\u00e9@on.test> NOTIFY=NEVER",
         "success"},
        {"UTF-8 local part, not offered: refused before RCPT", "jos\u00e9@off.test", "", "",
         "rcptto 5.6.7 SMTPUTF8 required but not offered"},
        {"IPv4 literal, offered", "user@[127.0.0.85]", "MAIL FROM:<s@e2e.test> BODY=8BITMIME RET=HDRS",
         "RCPT TO:<user@[127.0.0.85]> NOTIFY=NEVER", "success"},
        {"IPv4 literal, not offered", "user@[127.0.0.86]", "MAIL FROM:<s@e2e.test> BODY=8BITMIME RET=HDRS",
         "RCPT TO:<user@[127.0.0.86]> NOTIFY=NEVER", "success"},
        {"IPv6 literal, not offered", "user@[IPv6:2001:db8::85]", "MAIL FROM:<s@e2e.test> BODY=8BITMIME RET=HDRS",
         "RCPT TO:<user@[IPv6:2001:db8::85]> NOTIFY=NEVER", "success"},
        {"UTF-8 local part at an IPv6 literal, not offered", "jos\u00e9@[IPv6:2001:db8::85]", "", "",
         "rcptto 5.6.7 SMTPUTF8 required but not offered"},
        {"UTF-8 in the header, offered: declared", "header@on.test",
         "MAIL FROM:<s@e2e.test> BODY=8BITMIME SMTPUTF8 RET=HDRS", "RCPT TO:<header@on.test> NOTIFY=NEVER", "success",
         true},
        {"UTF-8 in the header, not offered: sent as before", "header@off.test",
         "MAIL FROM:<s@e2e.test> BODY=8BITMIME RET=HDRS", "RCPT TO:<header@off.test> NOTIFY=NEVER", "success", true},
    };
    Harness &harness = Harness::instance();
    std::vector<std::string> records;
    for (const Row &row : rows)
        records.push_back(record(row.recipient, row.header));
    harness.publish("outbox", records);

    std::map<std::string, std::string> outcomes;
    auto describe = [](bool success, const Value &record)
    {
        Value results = record["results"];
        Value last = results.get(int(results.size() - 1));
        return success ? std::string("success")
                       : text(last["state"]) + " " + text(last["status"]) + " " + text(last["description"]);
    };
    ASSERT_TRUE(E2e::waitFor([&] { return E2e::takeOutcomes(outcomes, describe) >= std::size(rows); }, 90))
        << outcomes.size() << " outcomes\n"
        << Program::output();

    // the recipient as RCPT TO writes it
    auto wire = [](const Row &row)
    {
        std::string written = row.recipient;
        if (const char *open = strchr(row.rcpt, '<')) written.assign(open + 1, strcspn(open + 1, ">"));
        return written;
    };
    // Postfix's log writer may lag behind the sessions a moment
    E2e::waitFor(
        [&]
        {
            return std::all_of(std::begin(rows), std::end(rows),
                               [&](const Row &row) { return *row.rcpt == '\0' || !sent(wire(row)).rcpt.empty(); });
        },
        30);
    for (const Row &row : rows)
    {
        Sent commands = sent(wire(row));
        // the row as the report shows it
        std::cout << row.recipient << " | " << commands.mail << " | " << commands.rcpt << " | "
                  << outcomes[row.recipient] << std::endl;
        EXPECT_EQ(outcomes[row.recipient], row.outcome) << row.what;
        EXPECT_EQ(commands.mail, row.mail) << row.what;
        EXPECT_EQ(commands.rcpt, row.rcpt) << row.what;
        if (*row.rcpt == '\0')
        {
            EXPECT_FALSE(commands.named) << row.what << ": no command names the recipient";
        }
    }
    // An address literal names its server: the name server never hears of it.
    std::string queries = Fixtures::readFile(Harness::instance().dir + "/dns/dnsmasq.log");
    EXPECT_EQ(queries.find("[127.0.0.85]"), std::string::npos);
    EXPECT_EQ(queries.find("[IPv6"), std::string::npos);
    EXPECT_NE(queries.find("on.test"), std::string::npos) << "the log holds the queries: " << queries.size();
}

} // namespace
