// Incoming command lines split into verb, arguments, address and parameters, and xtext values decoded.
#include "smtp/command.h"

#include "email/addresscases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Each row is parsed in strict mode and all results are compared. A null argument or address
// differs from an empty one: "NOOP   " must give null arguments, while "MAIL FROM:  " keeps its
// two trailing blanks as argument text.
TEST(SmtpCommand, LinesTable)
{
    struct Case
    {
        const char *what;
        const char *line;
        const char *verb;
        const char *arguments; // null: none
        const char *address;   // null: none
        // Set when there is address text that can't be read. An empty path such as "<>" gives no
        // address either, but leaves this false, so a null address alone doesn't mean an error.
        bool invalid;
        const char *parameters; // "name=value;" in name order
    };
    const Case cases[] = {
        {"empty brackets", "MAIL FROM:<>", "MAIL", "FROM:<>", nullptr, false, ""},
        {"nothing after the colon", "MAIL FROM:", "MAIL", "FROM:", nullptr, false, ""},
        {"only blanks after the colon", "MAIL FROM:  ", "MAIL", "FROM:  ", nullptr, false, ""},
        {"BODY and SMTPUTF8", "MAIL FROM:<a@example.org> BODY=8BITMIME SMTPUTF8", "MAIL",
         "FROM:<a@example.org> BODY=8BITMIME SMTPUTF8", "a@example.org", false, "BODY=8BITMIME;SMTPUTF8=SMTPUTF8;"},
        {"two spaces give no empty parameter", "MAIL FROM:<a@example.org>  SIZE=10  RET=HDRS", "MAIL",
         "FROM:<a@example.org>  SIZE=10  RET=HDRS", "a@example.org", false, "RET=HDRS;SIZE=10;"},
        {"a repeated name keeps the last value", "RCPT TO:<b@example.org> NOTIFY=NEVER NOTIFY=SUCCESS", "RCPT",
         "TO:<b@example.org> NOTIFY=NEVER NOTIFY=SUCCESS", "b@example.org", false, "NOTIFY=SUCCESS;"},
        {"the value starts after the first equals sign", "RCPT TO:<b@example.org> ORCPT=rfc822;b=c@example.org", "RCPT",
         "TO:<b@example.org> ORCPT=rfc822;b=c@example.org", "b@example.org", false, "ORCPT=rfc822;b=c@example.org;"},
        {"blanks before the bracket", "MAIL FROM: \t <a@example.org>", "MAIL", "FROM: \t <a@example.org>",
         "a@example.org", false, ""},
        {"no brackets: the rest of the line", "RCPT TO:b@example.org", "RCPT", "TO:b@example.org", "b@example.org",
         false, ""},
        {"no brackets: parameters are address text", "MAIL FROM:a@example.org BODY=8BITMIME", "MAIL",
         "FROM:a@example.org BODY=8BITMIME", nullptr, true, ""},
        {"no closing bracket", "MAIL FROM:<a@example.org", "MAIL", "FROM:<a@example.org", "a@example.org", false, ""},
        {"an opening bracket at the end", "MAIL FROM:<", "MAIL", "FROM:<", nullptr, false, ""},
        {"an address that does not parse", "MAIL FROM:<not an address>", "MAIL", "FROM:<not an address>", nullptr, true,
         ""},
        {"a source route is ignored", "RCPT TO:<@relay.example,@other.example:b@example.org> NOTIFY=NEVER", "RCPT",
         "TO:<@relay.example,@other.example:b@example.org> NOTIFY=NEVER", "b@example.org", false, "NOTIFY=NEVER;"},
        {"postmaster alone names no address and is no error", "RCPT TO:<PostMaster>", "RCPT", "TO:<PostMaster>",
         nullptr, false, ""},
        {"no colon", "HELO client.example", "HELO", "client.example", nullptr, false, ""},
        {"blanks after the verb", "EHLO \t client.example", "EHLO", "client.example", nullptr, false, ""},
        {"only blanks after the verb", "NOOP   ", "NOOP", nullptr, nullptr, false, ""},
        {"no space", "QUIT", "QUIT", nullptr, nullptr, false, ""},
        {"an empty line", "", "", nullptr, nullptr, false, ""},
    };
    for (const auto &c : cases)
    {
        // A fresh string per row gives the constructor a writable buffer that lives as long as the
        // command, and leaves the literal in c.line as the reference for the length check below.
        std::string line = c.line;
        Smtp::Command command(line.data(), line.size(), true);
        EXPECT_STREQ(command.verb(), c.verb) << c.what;
        if (c.arguments == nullptr)
            EXPECT_EQ(command.arguments, nullptr) << c.what;
        else
            EXPECT_STREQ(command.arguments, c.arguments) << c.what;
        // The size is that of the whole line, not of the parts found in it: 12 for "MAIL FROM:<>",
        // and 7 for "NOOP   " although its blanks yield no arguments.
        EXPECT_EQ(command.size, strlen(c.line)) << c.what;
        // A missing address is turned into "(none)" on both sides, so a mismatch is printed and no
        // null pointer is dereferenced.
        EXPECT_EQ(command.address ? command.address->utf8() : "(none)", c.address ? c.address : "(none)") << c.what;
        EXPECT_EQ(command.invalid, c.invalid) << c.what;
        // The expected flag comes from the label: only a row whose description starts with
        // "postmaster" expects true. Rewording that label, or starting another one with the word,
        // changes what is tested.
        EXPECT_EQ(command.postmaster, std::string(c.what).starts_with("postmaster")) << c.what;
        std::string parameters;
        // The order is by name and not by position, so "SIZE=10  RET=HDRS" is joined as
        // "RET=HDRS;SIZE=10;". A keyword without an equals sign has its own name as value, as in
        // "SMTPUTF8=SMTPUTF8;".
        for (const auto &[name, value] : command.parameters)
            parameters += name + "=" + value + ";";
        EXPECT_EQ(parameters, c.parameters) << c.what;
    }
}

// Looking up a name that was not given yields null. The value keeps the case in which the client
// wrote it.
TEST(SmtpCommand, ParameterNamesAreCaseSensitive)
{
    std::string line = "MAIL FROM:<a@example.org> body=8bitmime";
    Smtp::Command command(line.data(), line.size(), true);
    EXPECT_EQ(command["BODY"], nullptr);
    EXPECT_STREQ(command["body"], "8bitmime");
}

TEST(SmtpCommand, LooseAddresses)
{
    // The lenient parser takes what the strict one refuses (a dot at the end of the local part).
    std::string strictLine = "MAIL FROM:<a.@example.org>", looseLine = strictLine;
    Smtp::Command strict(strictLine.data(), strictLine.size(), true);
    Smtp::Command loose(looseLine.data(), looseLine.size(), false);
    EXPECT_TRUE(strict.invalid);
    // This has to be an ASSERT, because the next line dereferences the address.
    ASSERT_FALSE(loose.invalid);
    EXPECT_EQ(loose.address->utf8(), "a.@example.org");
}

// MAIL FROM and RCPT TO take each text as the address reader the session chose does, and what the server writes of
// an address it took, named in a command again, is the same address.
TEST(SmtpCommand, AddressesAsTheReadersTakeThem)
{
    for (const auto &c : AddressCases::cases())
        for (bool strict : {true, false})
        {
            SCOPED_TRACE(std::string(c.what) + (strict ? ", strict" : ", lenient"));
            const AddressCases::Reading &reading = strict ? c.strict : c.loose;
            // Passed to AddressCases::expect to read an address text once more. It uses RCPT TO
            // where the outer check uses MAIL FROM, so both commands are covered, and the NOTIFY
            // after the bracket shows that the address ended at the right place.
            const AddressCases::Reader read = [strict](const std::string &text)
            {
                std::string line = "RCPT TO:<" + text + "> NOTIFY=NEVER";
                Smtp::Command command(line.data(), line.size(), strict);
                // A refusal is reported by throwing. A path that names no address without being
                // invalid, such as "<>", counts as refused too.
                if (command.invalid || !command.address) throw std::runtime_error("invalid");
                EXPECT_STREQ(command["NOTIFY"], "NEVER");
                return std::shared_ptr<const Email::Address>(command.address);
            };
            std::string line = "MAIL FROM:<" + c.text + ">";
            Smtp::Command command(line.data(), line.size(), strict);
            EXPECT_EQ(command.invalid, reading.error != nullptr);
            // A reading with an error text is one that this mode must refuse, and then there must
            // be no address at all. Nothing is left to compare, so the loop goes on to the other
            // mode or the next case.
            if (reading.error != nullptr)
            {
                EXPECT_EQ(command.address, nullptr);
                continue;
            }
            ASSERT_NE(command.address, nullptr);
            AddressCases::expect(*command.address, reading, read);
        }
}

// Decoding is more lenient than validation: "+2b" decodes to "+", yet xtextValid refuses it for
// its lower-case digit.
TEST(SmtpCommand, XtextTable)
{
    struct Case
    {
        const char *what;
        const char *value;
        const char *decoded;
    };
    // In "a+2Bb" the digits 2B are the code of "+", which gives "a+b". An escape cut short at the
    // end is dropped together with its plus: "ab+2" becomes "ab".
    const Case cases[] = {
        {"an escaped plus", "a+2Bb", "a+b"},        {"lower-case digits", "+2b", "+"},
        {"escapes side by side", "+41+42c", "ABc"}, {"cut after the plus", "ab+", "ab"},
        {"cut after one digit", "ab+2", "ab"},      {"nothing to decode", "plain", "plain"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Smtp::Command::xtext(c.value, strlen(c.value)), c.decoded) << c.what;
    // what a client may send: printable ASCII but "=", each "+" with two upper-case hexadecimal digits
    for (const char *valid : {"a+2Bb", "plain", "+41+42c", "!~"})
        EXPECT_TRUE(Smtp::Command::xtextValid(valid)) << valid;
    // One row for each way to fail: a lower-case digit, an escape cut after none or one digit, a
    // bare "=", a space, DEL just above the printable range, and bytes outside ASCII. The valid
    // "!~" above holds the first and last printable characters after the space.
    for (const char *invalid : {"+2b", "ab+", "ab+2", "a=b", "a b", "\x7f", "\xc3\xa9"})
        EXPECT_FALSE(Smtp::Command::xtextValid(invalid)) << invalid;
}

} // namespace
