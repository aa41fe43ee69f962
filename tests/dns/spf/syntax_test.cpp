// SPF policy syntax and macro expansion, without DNS.
#include "dns/resolver/context.h"
#include "dns/resolver/libev.h"
#include "dns/spf2/context.h"
#include "dns/spf2/record.h"
#include "foundation/event/loop.h"

#include <gtest/gtest.h>

#include <ev.h>

#include <cstring>
#include <stdexcept>
#include <string>

using namespace Norvander::Dns::Spf2;

namespace
{

/// The error text of parsing policy, or "" when it parses.
std::string failure(const char *policy)
{
    // Only std::runtime_error becomes text. An exception of another type leaves the helper and
    // fails the calling test instead of looking like a parse error.
    try
    {
        // The constructor does the whole parse and throws on an error, so reaching the return
        // below means that the policy was accepted.
        Record::Terms terms(policy, strlen(policy));
        return "";
    }
    catch (const std::runtime_error &error)
    {
        return error.what();
    }
}

} // namespace

// Each row is parsed on its own and its error compared word for word, so rewording a message in
// the parser means changing the row here too. The rows also pin which check speaks first:
// "a:example.com:80" is reported as a bad dual-cidr-length, not as a bad domain.
TEST(SpfSyntax, TermsAndTheirErrors)
{
    struct Case
    {
        const char *policy;
        // The exact what() text, or "" for a policy that must parse.
        const char *error;
    } cases[] = {
        {"", ""},
        {"  a   mx -all  ", ""},
        // only spaces separate terms
        {"a\tmx", "missing '=' for unknown modifier"},
        {"a:example.com\rptr", "invalid dual-cidr-length"},
        {"a:%{d}\rptr", "invalid dual-cidr-length"},
        {"exists:%{d}\rx.com", "non-printable character in macro"},
        {"ip4:192.0.2", "syntax error in ip address"},
        {"ip6:::ffff:192.0.2.1 ip6:::ffff:192.0.2.0/120", ""},
        {"a/24 a//64 mx:example.com/30 a:example.com/24//64 mx/0//0", ""},
        {"a:example.com/33", "illegal ipv4-cidr-length"},
        {"mx:example.com/33", "illegal ipv4-cidr-length"},
        {"a:example.com/24//129", "illegal ipv6-cidr-length"},
        {"a:example.com/24/64", "trailing bytes in mechanism a"},
        {"a:example.com:80", "invalid dual-cidr-length"},
        {"mx:example.com//64x", "trailing bytes in mechanism mx"},
        {"ip4:192.0.2.0/24 ip6:2001:db8::/32 ip4:192.0.2.1", ""},
        {"ip4:192.0.2.0/024", "trailing characters behind ip4/ip6 mechanism"},
        {"ip4:2001:db8::1", "syntax error in ip address"},
        {"ip6:192.0.2.1", "syntax error in ip address"},
        {"ip6:2001:db8::/129", "illegal ipv6-cidr-length"},
        {"ip4", "mechanism ip4 with no value"},
        {"ip4:192.0.2.300", "invalid IP address supplied"},
        {"ptr ptr:example.com", ""},
        {"ptr:example.com/24", "trailing bytes in mechanism ptr"},
        {"include", "value missing for mechanism include"},
        {"include:example.com/24", "trailing bytes in mechanism include"},
        {"exists:%{ir}.%{v}._spf.%{d}", ""},
        {"exists", "value missing for mechanism exists"},
        {"all:example.com", "mechanism all cannot have parameters"},
        {"+redirect=example.com", "modifiers with a qualifier are not allowed"},
        {"-foo=bar", "modifiers with a qualifier are not allowed"},
        {"redirect", "value missing for modifier redirect"},
        {"redirect=example.com redirect=example.net", "more than one redirect"},
        {"exp=a.example.com exp=b.example.com", "more than one exp"},
        {"name=value a1-_.b=%{d}", ""},
        {"1name=value", "unknown-modifier does not start with alpha"},
        {"=value", "missing '=' for unknown modifier"},
        {"foo", "missing '=' for unknown modifier"},
        {"na!me=value", "syntax error in modifier name"},
        {"a:192.0.2.1", "no end-marker for domain"},
        {"a:example.com.", ""},
        {"a:ex\x01mple.com", "non-printable character in macro"},
        {"a:caf\xc3\xa9.example.com", "non-printable character in macro"},
        {"a:%{x}.example.com", "unrecognized macro"},
        {"a:%{}.example.com", "macro letter missing"},
        {"a:%{d.example.com", "macro closing bracket missing"},
        {"a:%x.example.com", "invalid opening bracket for macro"},
        {"a:%{d2r+-x}.example.com", "invalid macro expand"},
        {"a:%{D}.%{S}.%{Ir}.example.com", ""},
        {"a:%{d0}.example.com", "macro keeps no part"},
        {"a:%%%_%-.example.com", ""},
        {"A:EXAMPLE.COM MX -ALL", ""},
    };
    // EXPECT instead of ASSERT lets the remaining rows run after a mismatch, and the streamed
    // policy tells which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(failure(c.policy), c.error) << c.policy;
}

// The parser sorts mechanisms in front of modifiers, and both groups keep the order of the text.
// Here "redirect a unknown mx all" becomes a, mx, all, redirect, unknown.
TEST(SpfSyntax, MechanismsComeFirstAndKeepTheirArguments)
{
    const char policy[] = "redirect=_spf.example.com a/24 unknown=x mx:example.net//64 -all";
    Record::Terms terms(policy, strlen(policy));
    // This must stop the test on a mismatch, because the lines below index up to terms[4].
    ASSERT_EQ(terms.terms.size(), 5u);
    // The count is also the index of the first modifier: 0 to 2 are mechanisms, 3 and 4 modifiers.
    EXPECT_EQ(terms.mechanisms, 3u);
    EXPECT_EQ(terms.terms[0].kind, Record::Term::a);
    EXPECT_EQ(terms.terms[1].kind, Record::Term::mx);
    EXPECT_EQ(terms.terms[2].kind, Record::Term::all);
    EXPECT_EQ(terms.terms[3].kind, Record::Term::redirect);
    EXPECT_EQ(terms.terms[4].kind, Record::Term::unknown);
    // The addresses are compared: redirect() points at the element inside the vector, not at a
    // copy, so the pointer is good only as long as terms is.
    ASSERT_EQ(terms.redirect(), &terms.terms[3]);

    const auto &a = std::get<Mechanism::A>(terms.terms[0].value);
    // "a/24" names no domain, so there is no spec to read, while the mx term below has one.
    EXPECT_FALSE(a.spec);
    // length() takes the IP version, 4 or 6, and gives -1 for a length the policy leaves out.
    // "/24" sets only the first and "//64" only the second.
    EXPECT_EQ(a.prefix->length(4), 24);
    EXPECT_EQ(a.prefix->length(6), -1);
    const auto &mx = std::get<Mechanism::Mx>(terms.terms[1].value);
    EXPECT_EQ(mx.prefix->length(4), -1);
    EXPECT_EQ(mx.prefix->length(6), 64);
    // the domain-end stops in front of the prefix length
    EXPECT_EQ(std::string(mx.spec->string.data, mx.spec->size()), "example.net");
    // The "-" in front of all is what turns its result into fail.
    EXPECT_EQ(std::get<Mechanism::All>(terms.terms[2].value).result(), fail);
}

// A domain-spec is split into a macro-string and the domain-end, which is either the last label
// with its dot or a closing macro expand. Put together, the two give back the text up to a prefix
// length: "foo.x-1/24" yields "foo" and ".x-1", and "/24" belongs to neither.
TEST(SpfSyntax, DomainEnds)
{
    struct Case
    {
        const char *spec;
        const char *macro; // the macro-string in front of the domain-end
        // The domain-end with its leading dot, and with the trailing dot when the text has one.
        const char *end;
    } cases[] = {
        {"example.com", "example", ".com"},
        {"example.com.", "example", ".com."},
        {"%{d}", "", "%{d}"},
        // no label behind a dot is a top label, so the last expand ends it
        {"%{ir}.%{v}._spf.%{d}", "%{ir}.%{v}._spf.", "%{d}"},
        {"%{d}.example.com", "%{d}.example", ".com"},
        {"foo.x-1/24", "foo", ".x-1"},
    };
    for (const Case &c : cases)
    {
        // Both parts are then read by pointer and length, since neither is promised to end in a
        // NUL.
        Domain::Spec spec(c.spec);
        EXPECT_EQ(std::string(spec.string.data, spec.string.length), c.macro) << c.spec;
        EXPECT_EQ(std::string(spec.end.start, spec.end.size()), c.end) << c.spec;
    }
    // an all-digit label and one ending in "-" are no top labels
    EXPECT_THROW(Domain::Spec("a.123.b-"), std::runtime_error);
}

namespace
{

/// Expands domain-specs for one client and sender on a private loop, without any name server.
class Expansion : public ::testing::Test
{
protected:
    // Runs one expansion to its end and returns the name. Loop, resolver and context are new for
    // each call, so rows cannot influence each other. They are declared in the order of their
    // dependence, which makes the context go first and the loop last on return.
    std::string expand(const char *text, const char *client, const char *sender, const char *domain)
    {
        Norvander::Event::ThreadLoop loop;
        DNS::LibEv libev(loop.loop());
        DNS::Context resolver(&libev, false);
        Context context(&resolver, &loop, "receiver.example", DNS::Ip(client), "helo.example", sender);
        Domain::Spec spec(text);
        // The callback writes to these two locals by reference, so the function must not return
        // before it has run.
        std::string result;
        bool done = false;
        spec.evaluate(context, domain,
                      [&](std::string &&name)
                      {
                          result = std::move(name);
                          done = true;
                      });
        // The result has to arrive from the loop, never from within evaluate(), so that callers
        // can finish their own setup first. ASSERT is not possible here because the function
        // returns a value.
        EXPECT_FALSE(done) << "expanded inside the call";
        // One pass may handle some other event than the awaited one, hence the repetition until
        // the callback has set the flag.
        while (!done)
            ev_run(loop.loop(), EVRUN_ONCE);
        return result;
    }
};

} // namespace

// A digit keeps that many parts from the right, so d2 turns a.b.c.d into c.d and d9 keeps all
// four. An r reverses the parts, and a delimiter such as "-" replaces the dot for splitting, while
// joining still uses dots: first-last becomes first.last.
TEST_F(Expansion, MacroLettersAndTransformers)
{
    struct Case
    {
        const char *spec;
        const char *client;
        // Source of the s, l and o letters. Without a local part, "postmaster" takes its place,
        // and an empty sender gives the same for l.
        const char *sender;
        // The value of %{d}, kept different from the sender's domain in most rows so that mixing
        // up d and o shows.
        const char *domain;
        const char *expected;
    } cases[] = {
        {"%{ir}.%{v}._spf.%{d}", "192.0.2.1", "a@b.example", "example.com", "1.2.0.192.in-addr._spf.example.com"},
        {"%{d2}.x.com", "192.0.2.1", "a@b.example", "a.b.c.d", "c.d.x.com"},
        {"%{dr}.x.com", "192.0.2.1", "a@b.example", "a.b.c.d", "d.c.b.a.x.com"},
        {"%{d}.x.com", "192.0.2.1", "a@b.example", "a.b.c.d", "a.b.c.d.x.com"},
        {"%{d9}.x.com", "192.0.2.1", "a@b.example", "a.b.c.d", "a.b.c.d.x.com"},
        {"%{l-}.%{o}", "192.0.2.1", "first-last@example.org", "d.example", "first.last.example.org"},
        {"%{lr-}.x.com", "192.0.2.1", "first-last@example.org", "d.example", "last.first.x.com"},
        {"%{s}.x.com", "192.0.2.1", "@example.org", "d.example", "postmaster@example.org.x.com"},
        {"%{h}.%{l}", "192.0.2.1", "", "d.example", "helo.example.postmaster"},
        {"%{v}.%{i}.x.com", "2001:db8::1", "a@b.example", "d.example",
         "ip6.2.0.0.1.0.d.b.8.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.1.x.com"},
        // upper-case letters are URL-escaped
        {"%{S}.x.com", "192.0.2.1", "a+b=c@example.org", "d.example", "a%2Bb%3Dc%40example.org.x.com"},
        {"%{L}%%%_%-.x.com", "192.0.2.1", "a b@example.org", "d.example", "a%20b% %20.x.com"},
        {"%{d}", "192.0.2.1", "a@b.example", "example.com", "example.com"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expand(c.spec, c.client, c.sender, c.domain), c.expected) << c.spec;
}

// The full expansion has 304 + 1 + 11 + 1 + 11 = 328 characters. Dropping one label of 60 and its
// dot leaves 267, still above 253, and dropping a second leaves 206, so three of the five labels
// remain.
TEST_F(Expansion, LongNamesLoseLabelsFromTheLeft)
{
    // 60 stays below the DNS limit of 63 for one label, so only the length of the whole name is at
    // stake.
    std::string local(60, 'x');
    std::string sender = local + "." + local + "." + local + "." + local + "." + local + "@example.org";
    std::string name = expand("%{l}.%{o}.example.com", "192.0.2.1", sender.c_str(), "d.example");
    EXPECT_LE(name.size(), 253u);
    EXPECT_EQ(name, local + "." + local + "." + local + ".example.org.example.com");
}
