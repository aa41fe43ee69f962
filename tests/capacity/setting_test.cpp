// Capacity settings as values: the tri-state flags, overlay, merge, reset, equality,
// reading from rows, the JSON form and the flood-response patterns.
#include "capacity/flags.h"
#include "capacity/json.h"
#include "capacity/reduced.h"
#include "capacity/setting.h"
#include "httpd/variables.h"
#include "sql/resultimpl.h"
#include "sql/row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Capacity::Connection;
using Capacity::Element;
using Capacity::Fallthrough;
using Capacity::Flags;
using Capacity::Security;
using Capacity::Setting;

namespace
{

/// One made-up result row of the given columns.
Norvander::Sql::Row row(const std::vector<std::pair<std::string, std::string>> &columns)
{
    // Names and values go into two parallel vectors, so a value belongs to its column by position
    // alone. The row handed back is number 0, the only one appended.
    std::vector<std::string> names, fields;
    for (const auto &[name, value] : columns)
    {
        names.push_back(name);
        fields.push_back(value);
    }
    auto result = std::make_shared<Norvander::Sql::CopiedResult>(names);
    result->append(fields, std::vector<bool>(fields.size(), false));
    return Norvander::Sql::Row(result, 0);
}

// Takes text in the form a=1&b=2, the way a submitted form arrives, so that flags can be read from
// it.
Norvander::Httpd::Variables form(const std::string &text)
{
    return Norvander::Httpd::Variables(text.data(), text.size());
}

/// A stored setting that configures nothing: every number negative, policy "cascade", no flag.
Setting unset()
{
    // A new Setting starts with real defaults, such as a queue limit of 50, so each number has to
    // be overwritten here. The connection's numbers are reached through its tables of member
    // pointers, but the six limits of an Element are listed by hand: one added there must be added
    // to this loop too, or it would keep its default and count as configured.
    Setting setting;
    for (Element *element : {&setting.domain, &setting.ip})
        for (auto *limit : {&element->maxmessages, &element->maxbytes, &element->maxconnects, &element->maxconnections,
                            &element->maxidle, &element->maxconnecting})
            *limit = -1;
    for (const auto &entry : Connection::integers)
        setting.connection.*entry.field = -1;
    for (const auto &entry : Connection::doubles)
        setting.connection.*entry.field = -1.0;
    setting.connection.security = Security(Security::cascade);
    // The first argument is the mask of flags that are set, the second their values. An empty mask
    // leaves all flags undecided.
    setting.connection.flags = Flags(0, 0);
    setting.maxqueue = -1;
    return setting;
}

} // namespace

TEST(Flags, FormNumbersAreTriState)
{
    // The number is read with 32 bits and then judged by its low 16 as a signed value: 65535 is
    // 0xffff and so -1, not set, while 65536 is 0x10000 and so 0, off. 2147483648 is one more than
    // a signed 32-bit number can hold and counts as not set.
    const struct
    {
        const char *text;
        int expected;
        const char *what;
    } cases[] = {
        {"-1", -1, "negative is not set"},
        {"0", 0, "zero is off"},
        {"2", 1, "any other number is on"},
        {"65535", -1, "the low 16 bits are negative"},
        {"65536", 0, "the low 16 bits are zero"},
        {"2147483648", -1, "beyond 32 bits is unreadable"},
        {"  7", 1, "leading blanks"},
        {"+1", 1, "a sign"},
        {"on", -1, "a text without digits"},
        {"", -1, "empty"},
    };
    for (const auto &c : cases)
    {
        // The second switch comes after the tested one, so an unreadable first value must not end
        // the reading of the form.
        Flags flags(form(std::string("prefer_idle_connections=") + c.text + "&retry_bind_errors=1"));
        EXPECT_EQ(flags.value({Flags::PREFER_IDLE_CONNECTIONS}), c.expected) << c.what;
        // the other switches of the form are read on their own
        EXPECT_EQ(flags.value({Flags::RETRY_BIND_ERRORS}), 1) << c.what;
        // A switch that the form does not mention stays unset, which is different from off.
        EXPECT_EQ(flags.value({Flags::TIMEOUT_MEANS_DELIVERED}), -1) << c.what;
    }

    Flags all(form("timeout_means_delivered=1&lost_means_delivered=0&prefer_idle_connections=1&"
                   "greylisted_src_ip=0&greylisted_dst_ip=1&retry_bind_errors=0&intro_error=failure"));
    // Seven names fill eight mask bits because intro_error takes two of them.
    EXPECT_EQ(all.meaningful(), 0xff);
    // Three switches are on and give three of these bits; failure is 2 and gives 0x10, the high
    // bit of the intro_error pair, while its low bit 0x04 stays clear.
    EXPECT_EQ(all.values() & 0xff, 0x01 | 0x08 | 0x10 | 0x40);
}

TEST(Flags, FormIntroErrorIsOneOfThreeWords)
{
    // The three words stand for 0, 1 and 2 and are compared with case, so Proceed is not known. An
    // unknown word, an empty one and a missing field all leave the pair unset, which reads as -1
    // and is written as fallback.
    const struct
    {
        const char *form;
        int expected;
        const char *text;
    } cases[] = {
        {"intro_error=respect", 0, "respect"},         {"intro_error=proceed", 1, "proceed"},
        {"intro_error=failure", 2, "failure"},         {"intro_error=Proceed", -1, "fallback"},
        {"intro_error=fallback", -1, "fallback"},      {"intro_error=", -1, "fallback"},
        {"timeout_means_delivered=1", -1, "fallback"},
    };
    for (const auto &c : cases)
    {
        Flags flags(form(c.form));
        EXPECT_EQ(flags.value(Flags::INTRO_ERROR), c.expected) << c.form;
        EXPECT_STREQ(flags.intro_error_value(), c.text) << c.form;
    }
}

TEST(Flags, SetAndValueOfSeveralBits)
{
    // 0xff marks all eight flags as set; 0x60 is also what a fresh connection holds. Neither bit
    // of the intro_error pair, 0x10 and 0x04, is among them, hence respect.
    Flags flags(0xff, 0x60);
    EXPECT_EQ(flags.value(Flags::INTRO_ERROR), 0);
    EXPECT_STREQ(flags.intro_error_value(), "respect");

    // The number is spread over the listed flags with the first one as the highest bit: 2 is
    // binary 10, so 0x10 is switched on and 0x04 off, and 0x60 becomes 0x70. Setting 1 next swaps
    // the two bits and gives 0x64.
    flags.set(Flags::INTRO_ERROR, 2);
    EXPECT_EQ(flags.value(Flags::INTRO_ERROR), 2);
    EXPECT_EQ(flags.values(), 0x70) << "bit 5 takes the high bit, bit 3 the low one";
    flags.set(Flags::INTRO_ERROR, 1);
    EXPECT_EQ(flags.values(), 0x64);
    // Two bits can also hold 3, for which there is no word; the text is then fallback although
    // both flags are set.
    flags.set(Flags::INTRO_ERROR, 3);
    EXPECT_STREQ(flags.intro_error_value(), "fallback");

    // Setting -1 takes both flags out of the mask, 0xff becoming 0xeb. Their value bits stay on
    // from the 3 before, so values must be read together with the mask.
    flags.set(Flags::INTRO_ERROR, -1);
    EXPECT_EQ(flags.value(Flags::INTRO_ERROR), -1);
    EXPECT_STREQ(flags.intro_error_value(), "fallback");
    EXPECT_EQ(flags.meaningful(), 0xff & ~0x14);
    EXPECT_EQ(flags.values(), 0x74) << "clearing the mask keeps the value bits";

    Flags fresh(0xff, 0x60);
    fresh.set({Flags::LOST_MEANS_DELIVERED}, -1);
    EXPECT_EQ(fresh.meaningful(), 0xfd);
    EXPECT_EQ(fresh.values(), 0x60);
    EXPECT_EQ(fresh.value({Flags::LOST_MEANS_DELIVERED, Flags::GREYLISTED_SRC_IP}), -1)
        << "one unset flag makes the list unset";
    // The source flag is on and listed first, the time-out flag is off: binary 10, which is 2. The
    // same flags in the other order would give 1.
    EXPECT_EQ(fresh.value({Flags::GREYLISTED_SRC_IP, Flags::TIMEOUT_MEANS_DELIVERED}), 2);
    // An empty list has no unset flag in it, so the result is 0 and not -1.
    EXPECT_EQ(fresh.value({}), 0);
}

TEST(Setting, MergeTakesTheStricterOfTwoConstraints)
{
    // For a limit, 0 means unlimited and gives way to the other side; otherwise the smaller number
    // wins. A negative number gets no special treatment here, so -1 and 4 give -1, unlike in an
    // overlay, where -1 keeps what was there.
    const struct
    {
        int a, b, expected;
    } limits[] = {{0, 5, 5}, {5, 0, 5}, {3, 5, 3}, {5, 3, 3}, {0, 0, 0}, {-1, 4, -1}};
    for (const auto &c : limits)
        EXPECT_EQ(Capacity::merge(Fallthrough<int>(c.a), Fallthrough<int>(c.b)).value(), c.expected)
            << c.a << " and " << c.b;

    Setting a, b;
    a.domain.maxconnections = 0;
    b.domain.maxconnections = 4;
    a.ip.maxmessages = 30;
    b.ip.maxmessages = 20;
    a.connection.timeout_data = 60;
    b.connection.timeout_data = 30;
    a.connection.timeout_connect = 5;
    b.connection.timeout_connect = 15;
    // An idle time of 0 loses to 2, just as a message or connection limit of 0 would. The offline
    // time follows the same rule and ends at 50, so not every duration in seconds is merged like
    // the time-outs.
    a.connection.connection_maxidletime = 0;
    b.connection.connection_maxidletime = 2;
    a.connection.connection_offlinetime = 100;
    b.connection.connection_offlinetime = 50;
    a.maxqueue = 0;
    b.maxqueue = 70;
    a.sources = {1, 2};
    b.sources = {2, 3};

    Setting merged(a, b);
    EXPECT_EQ(merged.domain.maxconnections, 4);
    EXPECT_EQ(merged.ip.maxmessages, 20);
    EXPECT_EQ(merged.connection.timeout_data, 60.0) << "time-outs: the larger";
    EXPECT_EQ(merged.connection.timeout_connect, 15.0);
    EXPECT_EQ(merged.connection.connection_maxidletime, 2.0) << "idle time 0 gives way";
    EXPECT_EQ(merged.connection.connection_offlinetime, 50.0);
    EXPECT_EQ(merged.maxqueue, 70);
    // Both sides contributed to the result, so both lists are kept; the 2 they share appears once.
    EXPECT_EQ(merged.sources, (std::vector<uint32_t>{1, 2, 3}));

    // In each pair the policy with the higher number wins, whichever side it is on: cascade is 0,
    // never 1, opportunistic 2, always 3 and verified 4. A cascade therefore gives way to the
    // other policy.
    const struct
    {
        Security::Policy a, b, expected;
    } policies[] = {
        {Security::never, Security::always, Security::always},
        {Security::always, Security::never, Security::always},
        {Security::cascade, Security::never, Security::never},
        {Security::verified, Security::opportunistic, Security::verified},
    };
    for (const auto &c : policies)
    {
        Connection x, y;
        x.security = Security(c.a);
        y.security = Security(c.b);
        EXPECT_EQ(Connection(x, y).security.value(), c.expected) << c.a << " and " << c.b;
    }

    Connection x, y;
    x.flags = Flags(0x03, 0x01 | 0x80); // 0x80 lies outside x's mask
    y.flags = Flags(0x06, 0x04 | 0x01); // 0x01 lies outside y's mask
    // Each side's values are cut down to its own mask before they are joined: 0x81 under 0x03
    // leaves 0x01, and 0x05 under 0x06 leaves 0x04, together 0x05. The masks join to 0x07. Without
    // the cut, 0x80 would show up in the values though neither side has set it.
    Flags flags = Connection(x, y).flags;
    EXPECT_EQ(flags.meaningful(), 0x07);
    EXPECT_EQ(flags.values(), 0x05);
}

TEST(Setting, OverlayTakesOnlyWhatIsConfigured)
{
    // The target begins with the defaults of a fresh Setting, so whatever an overlay leaves alone
    // can be compared with another fresh one.
    Setting target;
    target.domain.maxconnections = 7;
    target.sources = {4};

    Setting keep = unset();
    keep.sources = {4, 9};
    target.assign(&keep, true);
    Setting expected;
    expected.domain.maxconnections = 7;
    // The comparison leaves sources out, so it holds although the target now lists 4 and 9 and the
    // expected setting lists none. The sources are checked on their own below.
    EXPECT_TRUE(target == expected) << "nothing configured changes nothing";
    EXPECT_EQ(target.domain.maxconnections, 7) << "-1 keeps";
    EXPECT_EQ(target.connection.security.value(), Security::opportunistic) << "cascade keeps";
    EXPECT_EQ(target.connection.flags.meaningful(), 0xff);
    // The target already ended in 4, so the 4 at the front of the added list is not repeated.
    EXPECT_EQ(target.sources, (std::vector<uint32_t>{4, 9})) << "no two equal neighbours";

    Setting zero = unset();
    zero.domain.maxconnections = 0;
    // Whether a number counts as configured is decided by its sign. A comparison of NaN with 0 is
    // false, so NaN is taken over like an ordinary value.
    zero.connection.timeout_tls = std::numeric_limits<double>::quiet_NaN();
    zero.connection.security = Security(Security::never);
    zero.sources = {11};
    // False leaves the list of sources alone, so 11 must not turn up although the limits of that
    // setting apply.
    target.assign(&zero, false);
    EXPECT_EQ(target.domain.maxconnections, 0) << "0 sets: no limit";
    EXPECT_TRUE(std::isnan(target.connection.timeout_tls.value())) << "a NaN is not negative";
    EXPECT_EQ(target.connection.security.value(), Security::never);
    EXPECT_EQ(target.sources, (std::vector<uint32_t>{4, 9})) << "without addsources";

    // A mask of one bit changes that flag only, whatever the other value bits say.
    Setting lost = unset();
    // Only the bit 0x02 is in the mask, so of the value 0xff just that bit is taken: the default
    // 0x60 becomes 0x62, and the target's own mask stays full.
    lost.connection.flags = Flags(0x02, 0xff);
    Setting fresh;
    fresh.assign(&lost, true);
    EXPECT_EQ(fresh.connection.flags.meaningful(), 0xff);
    EXPECT_EQ(fresh.connection.flags.values(), 0x62);

    // A null overlay is allowed and changes nothing.
    target.assign(nullptr, true);
    EXPECT_EQ(target.sources, (std::vector<uint32_t>{4, 9}));

    // Building from a pointer starts with the defaults and overlays the given setting, sources
    // included. The connection limit of 0 is taken over, while the idle limit is -1 there and so
    // keeps its default of 10.
    Setting copy(&zero);
    EXPECT_EQ(copy.domain.maxconnections, 0);
    EXPECT_EQ(copy.domain.maxidle, 10);
    EXPECT_EQ(copy.sources, (std::vector<uint32_t>{11}));
}

TEST(Setting, ResetCopiesValuesButNotTheMask)
{
    // Reset differs from an overlay: it also copies negative numbers and the cascade policy, so
    // the target can end up with unset values. For the flags it takes the value bits whole, 0x81
    // even though the other mask is 0x01, and keeps its own mask.
    Connection target;
    Connection other = unset().connection;
    other.flags = Flags(0x01, 0x81);
    other.security = Security(Security::cascade);
    target.reset(other);
    EXPECT_EQ(target.timeout_rset, -1.0);
    EXPECT_EQ(target.connection_maxmessages, -1);
    EXPECT_EQ(target.security.value(), Security::cascade);
    EXPECT_EQ(target.flags.meaningful(), 0xff);
    EXPECT_EQ(target.flags.values(), 0x81);

    Element element;
    // The second argument is the column prefix, joined to the field name by an underscore. The row
    // has just one of the six columns; the others read as 0.
    Element negative(row({{"d_maxidle", "-3"}}), "d");
    element.reset(negative);
    EXPECT_EQ(element.maxidle, -3);
    EXPECT_EQ(element.maxconnections, 0);
}

TEST(Setting, Equality)
{
    Connection a, b;
    EXPECT_TRUE(a == b);
    b.connection_featurestime = 601;
    EXPECT_FALSE(a == b) << "featurestime counts";

    Connection c, d;
    // Both masks are 0x0f, so 0x80 and 0x40 are ignored and only the shared 0x01 is compared. With
    // the mask 0x0e below, the flags differ even before their values matter.
    c.flags = Flags(0x0f, 0x01 | 0x80);
    d.flags = Flags(0x0f, 0x01 | 0x40);
    EXPECT_TRUE(c == d) << "bits outside the mask do not count";
    d.flags = Flags(0x0e, 0x01);
    EXPECT_FALSE(c == d) << "the mask counts";

    Connection e, f;
    // NaN is unequal to itself, so two connections that both hold it do not compare equal. Code
    // that looks for changes by comparing settings would see one each time.
    e.timeout_tls = std::numeric_limits<double>::quiet_NaN();
    f.timeout_tls = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(e == f) << "an unordered pair differs";
    EXPECT_TRUE(e.timeout_tls != f.timeout_tls);

    Element g, h;
    h.maxconnecting = 2;
    EXPECT_FALSE(g == h);
    Setting s, t;
    t.maxqueue = 51;
    EXPECT_FALSE(s == t);
    // Puts the queue limit back, so that the sources are the only difference left for the next
    // check.
    t = s;
    t.sources = {1};
    EXPECT_TRUE(s == t) << "sources are not limits";
}

TEST(Setting, SecurityWords)
{
    // The words are compared without case but as a whole, so a trailing blank makes one unknown.
    // Unknown, empty and null texts all become cascade, which an overlay skips: a mistyped word
    // leaves the policy below it in force.
    const struct
    {
        const char *text;
        int expected;
        const char *back;
    } cases[] = {
        {"VERIFIED", 4, "verified"}, {"Always", 3, "always"},   {"opportunistic", 2, "opportunistic"},
        {"never", 1, "never"},       {"cascade", 0, "cascade"}, {"unknown", 0, "cascade"},
        {"", 0, "cascade"},          {nullptr, 0, "cascade"},   {"verified ", 0, "cascade"},
    };
    for (const auto &c : cases)
    {
        Security security(c.text);
        EXPECT_EQ(security.value(), c.expected) << (c.text ? c.text : "null");
        EXPECT_STREQ(security.text(), c.back);
    }
    // A number outside 0 to 4 is written as opportunistic, whereas an unknown word becomes
    // cascade.
    EXPECT_STREQ(Security(7).text(), "opportunistic");
}

TEST(Setting, ReadFromARow)
{
    // Numbers are read from the start of the text up to the first character that does not fit: 12x
    // gives 12, and x gives 0. An absent column also gives 0, which in an overlay is a value and
    // not "not configured", so a query has to select each limit it wants left alone.
    Setting setting(row({{"id", "42"},
                         {"domain_maxmessages", "600"},
                         {"domain_maxconnections", "-1"},
                         {"ip_maxbytes", "12x"},
                         {"connection_maxmessages", "0"},
                         {"connection_maxidletime", "2.5"},
                         {"timeout_data", "-1"},
                         {"timeout_tls", "x"},
                         {"security", "Always"},
                         {"meaningful", "511"},
                         {"flags", "258"},
                         {"maxqueue", "-1"}}));
    EXPECT_EQ(setting.domain.maxmessages, 600);
    EXPECT_EQ(setting.domain.maxconnections, -1) << "negative stays: not configured";
    EXPECT_EQ(setting.ip.maxbytes, 12);
    EXPECT_EQ(setting.ip.maxidle, 0) << "an absent column reads 0";
    EXPECT_EQ(setting.connection.connection_maxmessages, 0);
    EXPECT_EQ(setting.connection.connection_maxidletime, 2.5);
    EXPECT_EQ(setting.connection.timeout_data, -1.0);
    EXPECT_EQ(setting.connection.timeout_tls, 0.0);
    EXPECT_EQ(setting.connection.timeout_connect, 0.0);
    EXPECT_EQ(setting.connection.security.value(), Security::always);
    // 511 is 0x1ff and keeps 0xff; 258 is 0x102 and keeps 0x02. Bits above the eighth are dropped
    // from both columns.
    EXPECT_EQ(setting.connection.flags.meaningful(), 0xff) << "low 8 bits";
    EXPECT_EQ(setting.connection.flags.values(), 0x02);
    EXPECT_EQ(setting.maxqueue, -1);
    // The row's id becomes the first source, which is how a merged or overlaid setting can still
    // name the rows it came from.
    EXPECT_EQ(setting.sources, (std::vector<uint32_t>{42}));
    EXPECT_EQ(Element::locate(row({{"ip_maxidle", "3"}}), "ip", "maxidle"), 3);
}

TEST(Setting, JsonOfAFreshSetting)
{
    Capacity::Json full(Setting(), true);
    std::vector<std::string> keys;
    // Collects the names in the order the members come, so the comparison fixes their order as
    // well as their spelling. A new limit has to be added to the list at its place.
    full.members([&](const char *name, const Norvander::JSON::Value &) { keys.push_back(name); });
    const std::vector<std::string> expected = {"domain_maxmessages",
                                               "domain_maxbytes",
                                               "domain_maxconnects",
                                               "domain_maxconnections",
                                               "domain_maxidle",
                                               "domain_maxconnecting",
                                               "ip_maxmessages",
                                               "ip_maxbytes",
                                               "ip_maxconnects",
                                               "ip_maxconnections",
                                               "ip_maxidle",
                                               "ip_maxconnecting",
                                               "connection_maxmessages",
                                               "connection_maxbytes",
                                               "connection_maxidletime",
                                               "connection_minmessages",
                                               "connection_offlinetime",
                                               "connection_featurestime",
                                               "timeout_connect",
                                               "timeout_intro",
                                               "timeout_ehlo",
                                               "timeout_helo",
                                               "timeout_starttls",
                                               "timeout_authplain",
                                               "timeout_authlogin",
                                               "timeout_authusername",
                                               "timeout_authpassword",
                                               "timeout_authcram",
                                               "timeout_authresponse",
                                               "timeout_mailfrom",
                                               "timeout_rcptto",
                                               "timeout_data",
                                               "timeout_message",
                                               "timeout_rset",
                                               "timeout_tls",
                                               "security",
                                               "timeout_means_delivered",
                                               "lost_means_delivered",
                                               "intro_error",
                                               "prefer_idle_connections",
                                               "greylisted_src_ip",
                                               "greylisted_dst_ip",
                                               "retry_bind_errors",
                                               "maxqueue"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(full["security"].str(), "opportunistic");
    EXPECT_EQ(full["intro_error"].str(), "respect");
    EXPECT_EQ(full["greylisted_src_ip"].numeric(), 1);
    EXPECT_EQ(full["timeout_means_delivered"].numeric(), 0);
    EXPECT_EQ(full["maxqueue"].numeric(), 50);
    EXPECT_EQ(full["domain_maxidle"].numeric(), 10);
    // Times are written as doubles and counts as integers.
    EXPECT_EQ(full["connection_maxidletime"].type(), fjson_type_double);
    EXPECT_EQ(full["connection_maxmessages"].type(), fjson_type_int);

    Setting unsetFlags;
    // All value bits are on but none is in the mask, so the flags must come out as -1 and fallback
    // and not as 1.
    unsetFlags.connection.flags = Flags(0, 0xff);
    // False asks for the shorter form, which leaves out retry_bind_errors and maxqueue.
    Capacity::Json brief(unsetFlags, false);
    EXPECT_FALSE(brief.contains("retry_bind_errors"));
    EXPECT_FALSE(brief.contains("maxqueue"));
    EXPECT_EQ(brief["lost_means_delivered"].numeric(), -1);
    EXPECT_EQ(brief["intro_error"].str(), "fallback");
}

TEST(Reduced, PatternsMatchByTheirType)
{
    // Case is ignored by all three types, but only substr accepts a match inside the text. A regex
    // or fnmatch pattern has to cover the whole reply, so busy alone does not match "Too busy",
    // and a pattern needs its own wildcards at both ends.
    const struct
    {
        const char *type, *pattern, *text;
        bool expected;
        const char *what;
    } cases[] = {
        {"regex", "too.*", "Too busy", true, "case-insensitive"},
        {"regex", "busy", "Too busy", false, "the whole text, not a part"},
        {"regex", ".*\\d{3} busy.*", "421 busy now", true, "Perl syntax"},
        {"substr", "BUSY", "Too busy", true, "case-insensitive part"},
        {"substr", "idle", "Too busy", false, "absent"},
        {"fnmatch", "*try LATER", "Please try later", true, "case folded"},
        {"fnmatch", "try*", "Please try later", false, "anchored"},
    };
    for (const auto &c : cases)
    {
        Capacity::Reduced reduced(row({{"id", "3"}, {"type", c.type}, {"pattern", c.pattern}}));
        EXPECT_EQ(reduced.matches(c.text), c.expected) << c.what;
    }

    // A flood response carries limits of its own next to the pattern, read from the same columns
    // as those of a setting. The pause of 5000000000 does not fit in 32 bits, so the field must be
    // wider, and a negative duration is kept as it is.
    Capacity::Reduced read(row({{"id", "8"},
                                {"type", "substr"},
                                {"pattern", "x"},
                                {"name", "slow down"},
                                {"pause", "5000000000"},
                                {"duration", "-2"},
                                {"domain_maxmessages", "5"}}));
    EXPECT_EQ(read.id, 8u);
    EXPECT_EQ(read.type, Capacity::Reduced::substr_type);
    EXPECT_EQ(read.name, "slow down");
    EXPECT_EQ(read.pause, 5000000000);
    EXPECT_EQ(read.duration, -2);
    EXPECT_EQ(read.domain.maxmessages, 5);
    EXPECT_EQ(read.sources, (std::vector<uint32_t>{8}));

    // The type words are compared with case, so Regex is refused although regex is known. An
    // unknown type fails in the constructor, before the pattern is ever tried on a reply.
    for (const char *type : {"Regex", "", "glob"})
    {
        try
        {
            Capacity::Reduced reduced(row({{"type", type}, {"pattern", "x"}}));
            // Records the failure without leaving the test, so the remaining types are still
            // tried.
            ADD_FAILURE() << type;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), "invalid pattern type") << type;
        }
    }
    EXPECT_THROW(Capacity::Reduced(row({{"type", "regex"}, {"pattern", "(unclosed"}})), std::runtime_error);
}

TEST(Reduced, ARunawayExpressionIsNoMatch)
{
    Capacity::Reduced runaway(row({{"id", "1"}, {"type", "regex"}, {"pattern", "(a*)*(b|c*)*d"}}));
    // The nested stars can split 200 letters a in a vast number of ways, and with no d at the end
    // every one of them fails.
    std::string reply(200, 'a');
    try
    {
        // Runs the bare expression first to see whether Boost.Regex gives up on it with an
        // exception. If it simply answers, there is nothing to test and the case is skipped.
        boost::regex_match(reply.c_str(), *runaway.regex);
        GTEST_SKIP() << "this Boost.Regex gives up on no such pattern";
    }
    catch (const std::runtime_error &)
    {
    }
    // The same exception must not leave matches: a reply on which the search is abandoned counts
    // as not matching.
    EXPECT_FALSE(runaway.matches(reply.c_str()));
}

TEST(Reduced, MatchRecordsTheReply)
{
    // The leading number becomes the code, and what follows the blank becomes the text, still with
    // its enhanced status 4.7.0.
    Capacity::Match match(7, "421 4.7.0 Try again later");
    EXPECT_EQ(match.id, 7u);
    EXPECT_EQ(match.code, 421);
    EXPECT_EQ(match.text.str(), "4.7.0 Try again later");
    EXPECT_EQ(match.text.type(), fjson_type_string);

    // A reply shorter than three digits still gives its number, and its text is empty.
    Capacity::Match shortReply(1, "45");
    EXPECT_EQ(shortReply.code, 45);
    EXPECT_EQ(shortReply.text.str(), "");
}
