/*
 * Checks a host name class that keeps a UTF-8 and an ASCII form of one name, converted through
 * libidn. The tests cover the conversion and its strict mode, ownership across copies and moves,
 * ordering and subdomain matching, and names obtained from an address. An empty name returns null
 * for both forms and is valid input throughout. The reverse lookups depend on a hosts file
 * installed first, and the last two tests work as a pair, the first starting the second in a new
 * process.
 */
#include "dns/hostname.h"

#include "dns/exception.h"
#include "dns/gaiexception.h"
#include "dns/idnexception.h"
#include "dns/ipaddress.h"
#include "dynamic/idn.h"

#include "fixtures/systemfiles.h"
#include <idna.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>

using Norvander::Dns::Error;
using Norvander::Dns::Exception;
using Norvander::Dns::Hostname;
using Norvander::Dns::IdnException;
using Norvander::Dns::IpAddress;
namespace LibIDN = Norvander::Dns::LibIDN;

TEST(Hostname, Utf8AndAsciiForms)
{
    // Either form may be given and both come out: the encoded input yields "bücher.example" just
    // as the readable one yields the xn-- form. The ideographic full stop separates labels and
    // becomes a plain dot.
    struct Case
    {
        const char *input;
        const char *utf8;
        const char *ascii;
    } cases[] = {
        {"mail.example.org", "mail.example.org", "mail.example.org"},
        {"Mail.Example.ORG", "Mail.Example.ORG", "Mail.Example.ORG"}, // letter case is left alone
        {"bücher.example", "bücher.example", "xn--bcher-kva.example"},
        {"xn--bcher-kva.example", "bücher.example", "xn--bcher-kva.example"},
        {"例え.テスト", "例え.テスト", "xn--r8jz45g.xn--zckzah"},
        {"例え。テスト", "例え.テスト", "xn--r8jz45g.xn--zckzah"}, // ideographic full stop
    };
    for (const auto &c : cases)
    {
        Hostname name(c.input);
        EXPECT_STREQ(name.utf8(), c.utf8) << c.input;
        EXPECT_STREQ(name.ascii(), c.ascii) << c.input;
    }
    Hostname plain("mail.example.org");
    // This compares pointers: when the two forms are equal, both accessors return the same buffer.
    EXPECT_EQ(plain.utf8(), plain.ascii()) << "a plain name keeps one allocation";
}

TEST(Hostname, PlainNamesReadAsLibidnReadsThem)
{
    // Plain ASCII names skip the ToUnicode call; whatever such a name looks like,
    // the result must be the one libidn gives.
    for (const char *text : {"example.org", "Example.ORG.", "a..b", "-bad-.example", "under_score.example", "x", ".",
                             "a.xn--", "xn-.example", "1.2.3.4", "with space.example", "tab\there"})
    {
        // libidn allocates the result, and the caller has to release it with free.
        char *expected = nullptr;
        ASSERT_EQ(LibIDN::idna_to_unicode_8z8z(text, &expected, IDNA_ALLOW_UNASSIGNED), IDNA_SUCCESS) << text;
        EXPECT_STREQ(Hostname(text).utf8(), expected) << text;
        free(expected);
    }
}

TEST(Hostname, StrictAndMissingText)
{
    // Without strict, missing text is no error and gives the empty name.
    EXPECT_EQ(Hostname(nullptr).utf8(), nullptr);
    EXPECT_EQ(Hostname(nullptr).ascii(), nullptr);
    try
    {
        Hostname name(nullptr, true);
        ADD_FAILURE();
    }
    catch (const IdnException &error)
    {
        // Strict mode needs a name, and reports a missing one with libidn's own text for an
        // invalid length.
        EXPECT_STREQ(error.what(), LibIDN::idna_strerror(IDNA_INVALID_LENGTH));
        EXPECT_EQ(error.type(), Error::Unknown);
        EXPECT_FALSE(error.temporary());
    }
    // STD3 rules forbid the underscore only when strict; an ASCII name is still checked.
    EXPECT_STREQ(Hostname("under_score.example", false).ascii(), "under_score.example");
    EXPECT_THROW(Hostname("under_score.example", true), IdnException);
    EXPECT_THROW(Hostname("bü_cher.example", true), IdnException);
    EXPECT_STREQ(Hostname("bücher.example", true).ascii(), "xn--bcher-kva.example");
    // A label longer than 63 bytes once encoded is refused.
    std::string longLabel = "ü" + std::string(70, 'a') + ".example";
    // Not strict here, so the length limit holds in both modes: "ü" and 70 letters are over 63
    // before any encoding is added.
    EXPECT_THROW(Hostname(longLabel.c_str()), IdnException);
}

TEST(Hostname, CopiesMovesAndAssignments)
{
    Hostname plain("Mail.Example.org");
    Hostname idn("bücher.example");

    Hostname copy(plain);
    EXPECT_STREQ(copy.utf8(), "Mail.Example.org");
    // The copy has a buffer of its own, but its two forms must share it just as in the original.
    EXPECT_EQ(copy.utf8(), copy.ascii());
    EXPECT_NE(copy.utf8(), plain.utf8());

    Hostname idnCopy(idn);
    EXPECT_STREQ(idnCopy.utf8(), "bücher.example");
    EXPECT_STREQ(idnCopy.ascii(), "xn--bcher-kva.example");
    EXPECT_NE(idnCopy.utf8(), idnCopy.ascii());

    // From one shared buffer to two separate ones; the assignment to idnCopy below goes the
    // opposite way. Both directions matter because the number of buffers to release changes.
    copy = idn;
    EXPECT_STREQ(copy.utf8(), "bücher.example");
    EXPECT_STREQ(copy.ascii(), "xn--bcher-kva.example");
    idnCopy = plain;
    EXPECT_EQ(idnCopy.utf8(), idnCopy.ascii());
    auto &self = idnCopy;
    // Assigning a name to itself must not release the text before it is copied.
    idnCopy = self;
    EXPECT_STREQ(idnCopy.utf8(), "Mail.Example.org");
    idnCopy = Hostname();
    EXPECT_EQ(idnCopy.ascii(), nullptr);

    Hostname moved(std::move(copy));
    EXPECT_STREQ(moved.ascii(), "xn--bcher-kva.example");
    // A moved-from name is a proper empty one, which the lines below rely on when they assign to
    // it and copy from it.
    EXPECT_EQ(copy.utf8(), nullptr);
    EXPECT_EQ(copy.ascii(), nullptr);
    copy = std::move(moved);
    EXPECT_STREQ(copy.utf8(), "bücher.example");
    EXPECT_EQ(moved.ascii(), nullptr);
    Hostname empty(moved); // copying an empty name
    EXPECT_EQ(empty.utf8(), nullptr);
}

TEST(Hostname, OrdersWithoutRegardToCase)
{
    // The set treats names as equal when neither is less. "a.EXAMPLE" is dropped because
    // "A.example" came first, and "bücher.example" because its ASCII form is already there, so six
    // inputs leave four names.
    std::set<Hostname> names;
    for (const char *text : {"b.example", "A.example", "a.EXAMPLE", "xn--bcher-kva.example", "bücher.example", "c"})
        names.insert(Hostname(text));
    std::string order;
    for (const auto &name : names)
        order += std::string(name.ascii()) + " ";
    EXPECT_EQ(order, "A.example b.example c xn--bcher-kva.example ");
    // Both directions must be false; if either were true, the set would keep the two spellings as
    // separate names.
    EXPECT_FALSE(Hostname("EXAMPLE.org") < Hostname("example.ORG"));
    EXPECT_FALSE(Hostname("example.ORG") < Hostname("EXAMPLE.org"));
    // An empty name can be ordered too and comes before any text.
    EXPECT_TRUE(std::less<Hostname>()(Hostname(), Hostname("a")));
}

TEST(Hostname, Contains)
{
    // A match has to begin at a label boundary: "badexample.org" ends in "example.org" but has no
    // dot before it. A domain contains itself, a trailing dot is ignored, and readable and encoded
    // forms match each other.
    struct Case
    {
        const char *domain;
        const char *name;
        bool inside;
    } cases[] = {
        {"example.org", "mail.example.org", true},  {"example.org", "example.org", true},
        {"example.org", "badexample.org", false},   {"example.org", "org", false},
        {"Example.ORG", "a.b.example.org.", true},  {"bücher.example", "mx.xn--bcher-kva.example", true},
        {"mail.example.org", "example.org", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Hostname(c.domain).contains(Hostname(c.name)), c.inside) << c.domain << " " << c.name;
    // An empty name neither contains anything nor is contained.
    EXPECT_FALSE(Hostname().contains(Hostname("a.example")));
    EXPECT_FALSE(Hostname("example").contains(Hostname()));
}

TEST(Hostname, NameOfAnAddress)
{
    // The system's reverse lookup reads the hosts file of this process only.
    Fixtures::SystemFiles::install("nameserver 127.0.0.53\noptions timeout:1 attempts:1\n",
                                   "127.0.0.1 localhost\n192.0.2.10 mx.xn--bcher-kva.example\n"
                                   "2001:db8::10 six.example.org\n");
    // Building a name from an address performs the reverse lookup, so the hosts file has to be in
    // place by now. The file holds the encoded form, and the UTF-8 one is derived from it.
    Hostname name(IpAddress("192.0.2.10"));
    EXPECT_STREQ(name.ascii(), "mx.xn--bcher-kva.example");
    EXPECT_STREQ(name.utf8(), "mx.bücher.example");
    EXPECT_STREQ(Hostname(IpAddress("2001:db8::10")).utf8(), "six.example.org");
    // With lookup the text may be a name, resolved by the system (here: its hosts file).
    EXPECT_EQ(IpAddress("six.example.org", true), IpAddress("2001:db8::10"));
    EXPECT_EQ(IpAddress("192.0.2.10", true), IpAddress("192.0.2.10"));
    // Without lookup only a literal address is accepted, even though the hosts file knows this
    // name.
    EXPECT_THROW(IpAddress("six.example.org", false), Norvander::Dns::GaiException);

    for (const char *zero : {"0.0.0.0", "::"})
    {
        try
        {
            // The braces are needed: with parentheses this line would declare a function taking an
            // IpAddress called zero.
            Hostname none{IpAddress(zero)};
            ADD_FAILURE() << zero;
        }
        catch (const Exception &error)
        {
            EXPECT_STREQ(error.what(), "Invalid IP address");
            EXPECT_EQ(error.type(), Error::Unknown);
        }
    }
}

namespace
{
// The outer test sets this variable for the process it starts, and the inner one runs only when it
// finds it.
constexpr const char *withoutLibidn = "KESTROM_TEST_WITHOUT_LIBIDN";
} // namespace

TEST(Hostname, WithoutLibidnNoNameIsBuilt)
{
    // The binary runs again in a mount namespace where the libidn file reads as
    // empty, so no candidate name opens; the check itself is the next test.
    char real[PATH_MAX];
    // The mount below needs the path of the actual file, so symbolic links are resolved first.
    ASSERT_NE(realpath("/usr/lib/x86_64-linux-gnu/libidn.so.12", real), nullptr) << "libidn12 is not installed";
    // The private propagation keeps the mount from reaching the rest of the system. The number in
    // /proc is that of this process, still waiting in system(), so its exe link names the test
    // binary; /proc/self would mean the shell.
    std::string command = std::string("unshare -m sh -c 'mount --make-rprivate / && mount --bind /dev/null ") + real +
                          " && " + withoutLibidn + "=1 exec /proc/" + std::to_string(getpid()) +
                          "/exe --gtest_filter=Hostname.WithoutLibidnInner'";
    // The inner run exits with a non-zero status when its test fails, and that comes back through
    // the shell.
    EXPECT_EQ(system(command.c_str()), 0) << command;
}

TEST(Hostname, WithoutLibidnInner)
{
    if (getenv(withoutLibidn) == nullptr) GTEST_SKIP() << "runs inside Hostname.WithoutLibidnNoNameIsBuilt";
    EXPECT_FALSE(LibIDN::valid());
    try
    {
        Hostname name("mail.example.org");
        ADD_FAILURE() << "built without libidn";
    }
    catch (const std::runtime_error &error)
    {
        // rfind with position 0 can match only at the start, so this tests for a prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(std::string(error.what()).rfind("Method idna_strerror not found", 0), 0u) << error.what();
    }
    EXPECT_EQ(Hostname(nullptr).utf8(), nullptr) << "an empty name needs no library";
}
