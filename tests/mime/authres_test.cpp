// Authentication-Results and ARC-Authentication-Results values: tokens, parsing in both forms, writing, folding.
#include "dns/spfstatus.h"
#include "foundation/filter/string.h"
#include "mime/arcauthenticationresults.h"
#include "mime/authenticationdomainpart.h"
#include "mime/authenticationkeyword.h"
#include "mime/authenticationnoresult.h"
#include "mime/authenticationresults.h"
#include "mime/authenticationvalue.h"
#include "mime/dkimsignature.h"
#include "mime/header.h"
#include "mime/line.h"
#include "mime/mess.h"
#include "mime/object.h"
#include "mime/signaturestatus.h"
#include "thrown.h"
#include "written.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace Norvander;
using Mime::ArcAuthenticationInstance;
using Mime::ArcAuthenticationResults;
using Mime::AuthenticationProperty;
using Mime::AuthenticationResult;
using Mime::AuthenticationResults;

namespace
{

// Passes data and size rather than a C string, so a NUL byte inside the text reaches the parser
// instead of cutting the value short.
AuthenticationResults parsed(const std::string &text, bool strict)
{
    return AuthenticationResults(text.data(), text.size(), strict);
}

// One row of a table run by check(): a header value, the parse mode, and the outcome. The text is
// a std::string because one row holds a NUL byte, which a plain char pointer could not carry with
// its length.
struct ValueCase
{
    // Shown in the trace of a failing row, so keep it distinct within its table.
    const char *name;
    std::string text;
    // Selects the parse mode. Several rows pair the same text in both modes: tolerant drops a
    // broken entry or junk word and goes on, strict refuses the whole value.
    bool strict;
    /// What the value is written as, or the error text when `fails`.
    std::string expected;
    // Defaults to false, so only rows that expect an error spell it out as a fifth initialiser.
    bool fails = false;
};

// The examples of RFC 8601 Appendix B, as the header values the appendix prints (folds included), and how this
// writer puts them back: comments are not kept.
const ValueCase appendixB[] = {
    {"B.2 service without authentication", "example.org 1; none", true, "example.org; none"},
    {"B.3 one check", "example.com;\r\n                  spf=pass smtp.mailfrom=example.net", true,
     "example.com; spf=pass smtp.mailfrom=example.net"},
    {"B.4 several checks, one MTA",
     "example.com;\r\n              auth=pass (cram-md5) smtp.auth=sender@example.net;\r\n"
     "              spf=pass smtp.mailfrom=example.net",
     true, "example.com; auth=pass smtp.auth=sender@example.net; spf=pass smtp.mailfrom=example.net"},
    {"B.4 iprev", "example.com; iprev=pass\r\n              policy.iprev=192.0.2.200", true,
     "example.com; iprev=pass policy.iprev=192.0.2.200"},
    {"B.5 first MTA", "example.com;\r\n              dkim=pass (good signature) header.d=example.com", true,
     "example.com; dkim=pass header.d=example.com"},
    {"B.5 second MTA",
     "example.com;\r\n              auth=pass (cram-md5) smtp.auth=sender@example.com;\r\n"
     "              spf=fail smtp.mailfrom=example.com",
     true, "example.com; auth=pass smtp.auth=sender@example.com; spf=fail smtp.mailfrom=example.com"},
    {"B.6 multi-tiered",
     "example.com;\r\n    dkim=pass reason=\"good signature\"\r\n      header.i=@mail-router.example.net;\r\n"
     "    dkim=fail reason=\"bad signature\"\r\n      header.i=@newyork.example.com",
     true,
     "example.com; dkim=pass reason=\"good signature\" header.i=@mail-router.example.net; dkim=fail "
     "reason=\"bad signature\" header.i=@newyork.example.com"},
    {"B.6 second field", "example.net;\r\n    dkim=pass (good signature) header.i=@newyork.example.com", true,
     "example.net; dkim=pass header.i=@newyork.example.com"},
    {"B.7 comment-heavy",
     "foo.example.net (foobar) 1 (baz);\r\n    dkim (Because I like it) / 1 (One yay) = (wait for it) fail\r\n"
     "      policy (A dot can go here) . (like that) expired\r\n"
     "      (this surprised me) = (as I wasn't expecting it) 1362471462",
     true, "foo.example.net; dkim=fail policy.expired=1362471462"},
};

// Rows for single rules and edge cases. The NUL row gives its length, 43, by hand, because
// building the string from the literal alone would stop at the NUL; change the count together with
// the text. In tolerant mode an unclosed comment swallows everything after it, so "=pass (a;b;
// spf=pass" loses the good entry too and the value is written with "none", while a closed "(a;b)"
// hides only its own semicolon.
const ValueCase values[] = {
    {"none", "mx.example; none", true, "mx.example; none"},
    {"identifier alone, tolerant", "mx.example", false, "mx.example; none"},
    {"identifier alone, strict", "mx.example", true,
     "no information about results was found, and '; none' was not included", true},
    {"version 1 is not written", "mx.example 1; spf=pass", true, "mx.example; spf=pass"},
    {"version 2 is written", "mx.example 2; spf=pass", true, "mx.example 2; spf=pass"},
    {"no identifier, tolerant", " ; spf=pass", false, "Value requires at least one valid character", true},
    {"no identifier, strict", " ; spf=pass", true, "Value requires at least one valid character", true},
    {"quoted identifier", "\"mx example\"; spf=pass", true, "\"mx example\"; spf=pass"},
    {"method version 1", "mx.example; dkim/1=pass", true, "mx.example; dkim=pass"},
    {"method version 2", "mx.example; dkim/2=pass", true, "mx.example; dkim/2=pass"},
    {"method slash without version, tolerant", "mx.example; dkim/=pass", false, "mx.example; none"},
    {"method slash without version, strict", "mx.example; dkim/=pass", true, "error in authentication result", true},
    {"quoted reason of two words", "mx.example; spf=fail reason=\"two words\" smtp.mailfrom=sender", true,
     "mx.example; spf=fail reason=\"two words\" smtp.mailfrom=sender"},
    {"bare reason", "mx.example; spf=fail reason=policy smtp.mailfrom=a@host.example", true,
     "mx.example; spf=fail reason=policy smtp.mailfrom=a@host.example"},
    {"reason keyword followed by a property", "mx.example; dkim=pass reason= header.d=host.example", true,
     "mx.example; dkim=pass header.d=host.example"},
    {"junk word, tolerant", "mx.example; spf=pass junk smtp.helo=host.example", false,
     "mx.example; spf=pass smtp.helo=host.example"},
    {"junk word, strict", "mx.example; spf=pass junk smtp.helo=host.example", true, "error in authentication result",
     true},
    {"junk glued to the next entry", "mx.example; spf=pass junk;dkim=fail", false, "mx.example; spf=pass; dkim=fail"},
    {"broken entry skipped", "mx.example; =pass; spf=pass", false, "mx.example; spf=pass"},
    {"broken entry with a semicolon in a comment", "mx.example; =pass (a;b); spf=pass", false, "mx.example; spf=pass"},
    {"broken entry with an open comment", "mx.example; =pass (a;b; spf=pass", false, "mx.example; none"},
    {"broken entry, strict", "mx.example; =pass; spf=pass", true, "error in authentication result", true},
    {"value kinds", "mx.example; x=y p.a=@host.example p.b=host.example p.c=plain p.d=a@host.example", true,
     "mx.example; x=y p.a=@host.example p.b=host.example p.c=plain p.d=a@host.example"},
    {"value junk after a token", "mx.example; x=y p.a=a/b p.b=c", false, "mx.example; x=y p.b=c"},
    {"value junk after a token, strict", "mx.example; x=y p.a=a/b p.b=c", true, "error in authentication result", true},
    {"quoted value and local part", "mx.example; x=y p.a=\"a b\" p.b=\"a b\"@host.example p.c=\"q\\\"x\"", true,
     "mx.example; x=y p.a=\"a b\" p.b=\"a b\"@host.example p.c=\"q\\\"x\""},
    {"white space and comments after the last entry", "mx.example; spf=pass (fine) \r\n ", true,
     "mx.example; spf=pass"},
    {"broken comment at the end", "mx.example; spf=pass smtp.helo=h.example (fine", false,
     "mx.example; spf=pass smtp.helo=h.example"},
    {"broken comment at the end, strict", "mx.example; spf=pass smtp.helo=h.example (fine", true,
     "error in authentication result", true},
    {"NUL byte is junk", std::string("mx.example; spf=pass \0x smtp.helo=h.example", 43), false,
     "mx.example; spf=pass smtp.helo=h.example"},
};

// Runs one row. A failing row ends at its error text; any other row is parsed in its own mode,
// written, and then parsed again strictly. So "mx.example", accepted only in tolerant mode, must
// come out as "mx.example; none", which the strict parser takes and writes unchanged.
void check(const ValueCase &c)
{
    // The same expectations run for every row, so without the trace a failure would not tell which
    // row caused it.
    SCOPED_TRACE(c.name);
    if (c.fails)
    {
        // The parsed object is dropped; only the text of the exception matters here.
        EXPECT_EQ(thrown([&] { parsed(c.text, c.strict); }), c.expected);
        return;
    }
    std::string out = written(parsed(c.text, c.strict));
    EXPECT_EQ(out, c.expected);
    // what is written parses strictly to the same text
    EXPECT_EQ(written(parsed(out, true)), out);
}

} // namespace

TEST(AuthenticationResults, AppendixExamples)
{
    for (const ValueCase &c : appendixB)
        check(c);
    // Index 8 is the B.7 row and index 6 below is the multi-tiered B.6 row. The positions are
    // fixed numbers, so a row inserted before them shifts what these checks look at.
    auto comments = parsed(appendixB[8].text, true);
    EXPECT_EQ(comments.authservid, "foo.example.net");
    // An assertion that stops the test, since items[0] is read right after it.
    ASSERT_EQ(comments.items.size(), 1u);
    EXPECT_EQ(comments.items[0].method, "dkim");
    // Version 1 is left out when writing, so the text comparison in check() cannot show it; the
    // parsed entry has to be read directly.
    EXPECT_EQ(comments.items[0].version, 1);
    EXPECT_EQ(comments.items[0]["policy.expired"], "1362471462");
    auto tiers = parsed(appendixB[6].text, true);
    ASSERT_EQ(tiers.items.size(), 2u);
    EXPECT_EQ(tiers.items[1].reason, "bad signature");
    // Kind 3 is a value of the form "@domain", with no local part; the domain is stored without
    // the "@".
    EXPECT_EQ(tiers.items[1].properties[0].kind, 3);
    EXPECT_EQ(tiers.items[1].properties[0].domain, "newyork.example.com");
}

TEST(AuthenticationResults, Values)
{
    for (const ValueCase &c : values)
        check(c);
}

TEST(AuthenticationResults, PropertyKindsAndLookup)
{
    auto results = parsed("mx.example; x=y p.a=@host.example p.b=host.example p.c=sender p.d=a@host.example "
                          "HEADER.I=@i.example",
                          true);
    // at() throws when no entry was parsed, so the test fails cleanly instead of reading past an
    // empty list.
    const AuthenticationResult &item = results.items.at(0);
    struct
    {
        int kind;
        const char *value, *local, *domain, *text;
    } expected[] = {{3, "", "", "host.example", "@host.example"},
                    {4, "", "", "host.example", "host.example"},
                    {1, "sender", "", "", "sender"},
                    {2, "", "a", "host.example", "a@host.example"},
                    {3, "", "", "i.example", "@i.example"}};
    // Stops the test on a count mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(item.properties.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const AuthenticationProperty &p = item.properties[i];
        EXPECT_EQ(p.kind, expected[i].kind) << i;
        EXPECT_EQ(p.value, expected[i].value) << i;
        EXPECT_EQ(p.local, expected[i].local) << i;
        EXPECT_EQ(p.domain, expected[i].domain) << i;
        EXPECT_EQ(p.text, expected[i].text) << i;
    }
    // Lookup ignores case on both sides: the property came in as HEADER.I and is found as
    // header.i, while p.a is found as p.A.
    EXPECT_EQ(item["header.i"], "@i.example");
    EXPECT_EQ(item["p.A"], "@host.example");
    // An unknown property yields an empty string rather than an error, and so does a key without a
    // dot.
    EXPECT_EQ(item["p.x"], "");
    EXPECT_EQ(item["p"], "");

    // Built from strings, a value is classified strictly: junk after an address makes it a plain value, taken whole.
    AuthenticationProperty built("smtp", "mailfrom", "a@host.example x");
    EXPECT_EQ(built.kind, 1);
    EXPECT_EQ(written(built), "smtp.mailfrom=\"a@host.example x\"");
    EXPECT_EQ(AuthenticationProperty("header", "i", "@host.example").kind, 3);
    // A slash cannot stand in a bare value, as the "a/b" rows of the value table show, so this one
    // must be written quoted.
    EXPECT_EQ(written(AuthenticationProperty("header", "b", "ab/c+=")), "header.b=\"ab/c+=\"");
    // A property with an empty value is written as nothing at all, not as "header.b=" with nothing
    // behind it.
    EXPECT_EQ(written(AuthenticationProperty("header", "b", "")), "");
}

TEST(AuthenticationResults, TokenErrors)
{
    // Shared by the token parsers, which store the decoded text here. The checks after the loop
    // reuse it and rely on each successful parse replacing the old content: "-a1" is followed by
    // exactly "a.b,c".
    std::string out;
    // Errors of the single token and entry constructors, called directly. Here a broken entry
    // throws its own message even when strict is false; parsed as part of a whole value, the same
    // "; dkim/=pass" is either skipped or reported as "error in authentication result". The
    // lengths are written by hand and must match the literals.
    struct
    {
        const char *name;
        // std::function lets lambdas that capture the output string and lambdas that capture
        // nothing share one array.
        std::function<void()> parse;
        const char *error;
    } cases[] = {
        {"empty keyword", [&] { Mime::AuthenticationKeyword(out, "=x", 2); }, "Keyword may not be empty"},
        {"keyword ending in a hyphen", [&] { Mime::AuthenticationKeyword(out, "ab-=", 4); },
         "Keyword may not end in '-'"},
        {"empty value", [&] { Mime::AuthenticationValue(out, "; x", 3); },
         "Value requires at least one valid character"},
        {"domain without dot", [] { Mime::AuthenticationDomainPart("host", 4); }, "invalid domain part"},
        {"domain with leading dot", [] { Mime::AuthenticationDomainPart(".a.b", 4); }, "invalid domain part"},
        {"domain with trailing dot", [] { Mime::AuthenticationDomainPart("a.b.", 4); }, "invalid domain part"},
        {"no domain", [] { Mime::AuthenticationDomainPart("", 0); }, "invalid domain part"},
        {"entry without semicolon", [] { AuthenticationResult("spf=pass", 8, false); }, "missing ;"},
        {"entry without equals", [] { AuthenticationResult("; spf pass", 10, false); }, "missing ="},
        {"entry version", [] { AuthenticationResult("; dkim/=pass", 12, false); },
         "No method version number provided, while a '/' is present."},
        {"strict entry with junk", [] { AuthenticationResult("; spf=pass junk", 15, true); },
         "malformed authentication result"},
        {"property without dot", [] { AuthenticationProperty("smtp mailfrom=x", 15); }, "missing ."},
        {"property without equals", [] { AuthenticationProperty("smtp.mailfrom x", 15); }, "missing ="},
        {"junk after a value", [] { AuthenticationProperty("p.a=a/b", 7); }, "not parsable as value"},
    };
    for (auto &c : cases)
        EXPECT_EQ(thrown(c.parse), c.error) << c.name;

    // Keywords may start with a hyphen; values keep dots and commas; domains may hold consecutive dots.
    EXPECT_EQ(Mime::AuthenticationKeyword(out, "-a1 ", 4).size, 3u);
    // The size, 3, stops before the space, which is not part of the keyword.
    EXPECT_EQ(out, "-a1");
    EXPECT_EQ(Mime::AuthenticationValue(out, "a.b,c;", 6).size, 5u);
    EXPECT_EQ(out, "a.b,c");
    // The size counts the bytes used in the input and not the length of the result: the quoted
    // text takes five bytes with its quotes and gives three characters. The semicolon inside the
    // quotes does not end it.
    EXPECT_EQ(Mime::AuthenticationValue(out, "\"a;b\" c", 7).size, 5u);
    EXPECT_EQ(out, "a;b");
    // The domain ends at the space, so the trailing " x" is left for the caller and is no error
    // here.
    EXPECT_EQ(Mime::AuthenticationDomainPart("a..b x", 6).text, "a..b");
}

TEST(AuthenticationResults, NoResultAndMess)
{
    // The size is the number of bytes used up to the end of "none". In " (c) ;  none; x" the
    // comment and white space before the semicolon take 5 bytes, the semicolon and two spaces
    // bring it to 8, and the word to 12. The semicolon is required, the word is case-sensitive,
    // and a miss leaves the size at 0.
    struct
    {
        const char *text;
        bool found;
        uint64_t size;
    } none[] = {{"; none", true, 6},
                {" (c) ;  none; x", true, 12},
                {"; None", false, 0},
                {"none", false, 0},
                {"; nonesuch", true, 6}};
    for (auto &c : none)
    {
        Mime::AuthenticationNoResult result(c.text, strlen(c.text));
        EXPECT_EQ(result.found, c.found) << c.text;
        EXPECT_EQ(result.size, c.size) << c.text;
    }
    // The size is the distance to the first delimiter outside quotes and comments. In "(a b) c"
    // the space inside the comment is passed over and the one after it ends the run at 5. An
    // unclosed comment or quote runs to the end of the text, so "(broken; x" gives all 10 bytes. A
    // NUL byte counts like any other.
    struct
    {
        std::string text;
        const char *delimiters;
        uint64_t size;
    } mess[] = {{"ab cd", " ", 2},       {"(a b) c", " ", 5}, {"\"a;b\";c", ";", 5},
                {"(broken; x", ";", 10}, {"\"open", " ", 5},  {std::string("a\0b c", 5), " ", 3}};
    for (auto &c : mess)
        EXPECT_EQ(Mime::Mess(c.text.data(), c.text.size(), c.delimiters).size, c.size) << c.text;
}

TEST(AuthenticationResults, ChecksAdded)
{
    std::string text = "v=1; a=rsa-sha256; d=host.example; s=sel; h=from; i=user@host.example; "
                       "bh=BODYHASHBODYHASH; b=SIG/ab+cVALUE=";
    // The text has both a bh and a b tag, so the checks below can tell which one the header.b
    // property is taken from.
    Mime::DkimSignature signature(text.data(), text.size(), false, false);

    AuthenticationResults results("mx.example");
    // With an empty sender the entry names the HELO host as smtp.helo. No result is set on this
    // status, and it is reported as "none".
    results.add(Dns::SpfStatus("helo.example", ""));
    Dns::SpfStatus spf("helo.example", "a@sender.example");
    // Set before the status is added. As this one has a sender, the entry names smtp.mailfrom and
    // not the HELO name.
    spf.result("softfail");
    results.add(spf);
    // A reason given with a pass is dropped, while the failing status below keeps its own.
    results.add(Mime::DkimStatus(signature, Mime::Status::pass, "ignored when passing"));
    results.add(Mime::DkimStatus(signature, Mime::Status::fail, "signature did not verify"));
    // Entries come out in the order they were added. The header.b value is the first eight
    // characters of the b tag: "SIG/ab+cVALUE=" is cut to "SIG/ab+c", quoted because of the slash.
    EXPECT_EQ(written(results), "mx.example; spf=none smtp.helo=helo.example; spf=softfail "
                                "smtp.mailfrom=a@sender.example; dkim=pass header.i=user@host.example "
                                "header.b=\"SIG/ab+c\"; dkim=fail reason=\"signature did not verify\" "
                                "header.i=user@host.example header.b=\"SIG/ab+c\"");
    // header.b names the signature, never its body hash
    EXPECT_EQ(results.items[2]["header.b"], "SIG/ab+c");
    // The written value must satisfy the strict parser, which would refuse the header.b value if
    // its slash stood outside quotes.
    EXPECT_EQ(written(parsed(written(results), true)), written(results));

    // a signature folded within its first bytes is still named by them alone
    std::string folded = "v=1; a=rsa-sha256; d=host.example; s=sel; h=from; bh=BODYHASH; b=SIG\r\n\t/ab+cVALUE=";
    // The fold falls after "SIG", within the eight characters that are kept. CR, LF and tab must
    // not count towards them, or the name would be shorter than "SIG/ab+c".
    Mime::DkimSignature wrapped(folded.data(), folded.size(), true, false);
    AuthenticationResults named("mx.example");
    // A null reason is accepted here, with a passing status.
    named.add(Mime::DkimStatus(wrapped, Mime::Status::pass, nullptr));
    EXPECT_EQ(named.items[0]["header.b"], "SIG/ab+c");
}

// Quoted texts folded into a header line keep their bytes: unfolded, the field reads as the value was written.
TEST(AuthenticationResults, QuotedTextsSurviveFolding)
{
    std::string text = "v=1; a=rsa-sha256; d=host.example; s=sel; h=from; bh=BODYHASH; b=SIG/ab+cVALUE=";
    Mime::DkimSignature signature(text.data(), text.size(), false, false);
    AuthenticationResults results("[127.0.0.1]");
    // Six entries, each with a quoted reason and a quoted header.b, make the value long enough to
    // need several folds.
    for (int k = 0; k < 6; ++k)
        results.add(Mime::DkimStatus(signature, Mime::Status::policy, "too many signatures"));
    std::string message = "From: a@host.example\r\n\r\nbody\r\n";
    Mime::Object object(message.data(), message.size());
    // Prepending makes the field the first line of the written message, which the search for the
    // From line below depends on.
    object.header.prepend(results);
    std::string out = written(object);
    // Cuts at the line break before From, the first original field, so the result is the whole new
    // field with its folds but without its final line break.
    std::string field = out.substr(0, out.find("\r\nFrom: "));
    // Guards the test itself: if nothing were folded, the comparison below would pass without
    // having tried folding.
    EXPECT_NE(field.find("\r\n "), std::string::npos) << "not folded: " << field;
    // Unfolding removes only the CR LF pairs and keeps the white space behind them. The comparison
    // that follows therefore fails if folding added, dropped or changed a space, inside quoted
    // texts as well as between words.
    for (size_t at; (at = field.find("\r\n")) != std::string::npos;)
        field.erase(at, 2);
    EXPECT_EQ(field, "Authentication-Results: " + written(results));
    EXPECT_NE(field.find("; dkim=policy reason=\"too many signatures\" header.i="), std::string::npos) << field;
    EXPECT_NE(field.find(" header.b=\"SIG/ab+c\";"), std::string::npos) << field;
}

TEST(AuthenticationResults, ArcInstance)
{
    // The position is the offset just past the semicolon, where the rest of the value begins. In "
    // i (c) = (d) 7x (e) ; rest" the semicolon is the 21st byte, so the position is 21, and the
    // instance is read from the leading digit of "7x". Comments and spaces may stand around each
    // part.
    struct
    {
        const char *text;
        int32_t instance;
        uint64_t position;
        // Empty when the text must parse; "*" accepts any non-empty error, and anything else must
        // match exactly.
        const char *error;
    } cases[] = {
        {"i=1;", 1, 4, ""},
        {" i (c) = (d) 7x (e) ; rest", 7, 21, ""},
        {"I=1;", 0, 0, "Arc-Authentication-Results header does not start with i"},
        {"i 1;", 0, 0, "missing ="},
        {"i=1 x", 0, 0, "missing ;"},
        // not a number, or not one of 32 bits: refused, whatever the text ("*")
        {"i=x;", 0, 0, "*"},
        {"i=99999999999;", 0, 0, "*"},
    };
    for (auto &c : cases)
    {
        if (*c.error != '\0')
        {
            std::string error = thrown([&] { ArcAuthenticationInstance(c.text, strlen(c.text)); });
            if (*c.error == '*')
                EXPECT_NE(error, "") << c.text;
            else
                EXPECT_EQ(error, c.error) << c.text;
            // A failing row has no instance or position to compare; constructing the object below
            // would throw out of the test.
            continue;
        }
        ArcAuthenticationInstance prefix(c.text, strlen(c.text));
        EXPECT_EQ(prefix.instance, c.instance) << c.text;
        EXPECT_EQ(prefix.position, c.position) << c.text;
    }

    std::string value = "i=2; mx.example; spf=pass smtp.mailfrom=a@host.example";
    ArcAuthenticationResults arc(value.data(), value.size());
    EXPECT_EQ(arc.instance, 2);
    // The instance prefix is written without a space after its semicolon, although the input had
    // one; the remainder is written as in the plain field.
    EXPECT_EQ(written(arc), "i=2;mx.example; spf=pass smtp.mailfrom=a@host.example");
    // through the base, the same writer runs
    EXPECT_EQ(written(static_cast<const AuthenticationResults &>(arc)), written(arc));
    // An instance number joined to an already parsed plain value gives the same form as parsing
    // the ARC text.
    EXPECT_EQ(written(ArcAuthenticationResults(3, parsed("mx.example; none", true))), "i=3;mx.example; none");
    // This constructor takes no strict flag, yet it refuses an identifier without results just as
    // the strict form of the plain field does.
    EXPECT_EQ(thrown([] { ArcAuthenticationResults("i=1; mx.example", 15); }),
              "no information about results was found, and '; none' was not included");
}

TEST(AuthenticationResults, HeaderLines)
{
    std::string message = "From: a@host.example\r\n"
                          "Authentication-Results: mx.example; spf=pass (ok)   smtp.mailfrom=a@host.example\r\n"
                          "ARC-Authentication-Results: i=x; mx.example; none\r\n"
                          "Authentication-Results: mx.example\r\n"
                          "Subject: s\r\n\r\nbody\r\n";
    Mime::Object object(message.data(), message.size());
    Mime::Header &header = object.header;
    // Lines are indexed from 0 in message order: From is 0, the two plain fields are 1 and 3, and
    // the ARC field between them is 2.
    EXPECT_EQ(header.lines[1].value.valid(), true);
    // the header takes the strict form
    EXPECT_EQ(header.lines[3].value.valid(), false);
    // a bad instance makes the line invalid; it does not throw
    EXPECT_EQ(header.lines[2].value.valid(), false);
    // nor when a plain peer makes the line be written again: it goes out as it came
    std::string eightbit = "ARC-Authentication-Results: i=x; mx.example; spf=fail reason=\"b\xc3\xa4"
                           "d\"\r\n";
    // The bad instance stands next to a reason with UTF-8 bytes, and the line must still come out
    // byte for byte. The literal is split before the "d" because a hex escape would otherwise take
    // that letter as another digit.
    EXPECT_EQ(written(Mime::Line(eightbit.data(), eightbit.size())), eightbit);

    AuthenticationResults ours("mx.example");
    for (const char *domain : {"first.example", "second.example", "third.example", "fourth.example"})
    {
        // The reference is used only until the next entry is added, since growing the list may
        // move its elements.
        auto &item = ours.items.emplace_back("dkim", "pass");
        item.properties.emplace_back("header", "i", std::string("@") + domain);
        item.properties.emplace_back("header", "b", "abcdefgh");
    }
    // Done after the index checks above, because the new line goes to the front and shifts the
    // others by one.
    header.prepend(ours);
    std::string line = header.lines.front().string();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It also shows that no fold comes before the first semicolon.
    ASSERT_EQ(line.rfind("Authentication-Results: mx.example;", 0), 0u) << line;
    size_t start = 0;
    // Measures each piece up to its CR LF, without counting those two bytes, and moves on past
    // them. The limit of 78 is the line length recommended for mail headers.
    for (size_t end; (end = line.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 78u) << line;
    // the folded line reads back as the same value
    const auto &value = header.lines.front().value;
    EXPECT_EQ(written(AuthenticationResults(value.data, value.size, true)), written(ours));
}
