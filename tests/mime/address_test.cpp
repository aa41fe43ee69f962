/*
 * Parses addresses, display names, mailboxes and lists of them from text, and checks the parts
 * found, the text written back and the errors thrown. Most tests walk a table whose rows carry a
 * name or the input itself, so a failure tells which row broke. Parsers take a pointer and a byte
 * count; where a flag follows, true asks for strict reading. Values go out through written(), for
 * a plain peer or a UTF-8 one, and failures come back as text through error(), so a change in
 * wording or spacing shows up here.
 */
#include "mime/address.h"
#include "mime/capabilities.h"
#include "mime/displayname.h"
#include "mime/mailbox.h"
#include "mime/mailboxes.h"
#include "mime/object.h"
#include "mime/targets.h"

#include "thrown.h"
#include "written.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Norvander::Mime;

namespace
{

// Gives the text of the exception that `parse` throws, or an empty string if it throws none. The
// tables use the empty string for input that must parse.
std::string error(const std::function<void()> &parse)
{
    return thrown(parse);
}

// The written form need not be the text read: comments vanish, and quotes stay only where the
// local part needs them. So john."q".doe comes back as john.q.doe, while a local part with a blank
// stays quoted.
TEST(Address, Table)
{
    // Some literals are split after \xbc because a hex escape takes in every hex digit that
    // follows; the "c" of "cher" would otherwise become part of it.
    struct Case
    {
        const char *name;
        std::string text;
        // The local part as meant, with quotes, backslashes and comments taken away.
        std::string local;
        std::string utf8;  // written for a UTF-8 peer
        std::string ascii; // written for a plain peer
        // True if either side of the @ holds characters beyond ASCII. An encoded word is itself
        // plain ASCII, so that row expects false.
        bool international;
        // An IDN domain has an ASCII form, xn--bcher-kva.example, so it can go to a plain peer
        // although it is international. A UTF-8 local part has no such form, hence false even
        // though something is written for it.
        bool encodable; // for a plain peer
    } cases[] = {
        {"dotted atom", "jim.doe@host.example", "jim.doe", "jim.doe@host.example", "jim.doe@host.example", false, true},
        {"words and quoted strings mixed", "john.\"q\".doe@host.example", "john.q.doe", "john.q.doe@host.example",
         "john.q.doe@host.example", false, true},
        {"quoted local part with a blank and quote", "\"jim \\\"j\\\" doe\"@host.example", "jim \"j\" doe",
         "\"jim \\\"j\\\" doe\"@host.example", "\"jim \\\"j\\\" doe\"@host.example", false, true},
        {"comments around the atoms", "(c) jim (d)@(e) host.example (f)", "jim", "jim@host.example", "jim@host.example",
         false, true},
        {"IDN domain",
         "jim@b\xc3\xbc"
         "cher.example",
         "jim",
         "jim@b\xc3\xbc"
         "cher.example",
         "jim@xn--bcher-kva.example", true, true},
        {"UTF-8 local part", "j\xc3\xb6rg@host.example", "j\xc3\xb6rg", "j\xc3\xb6rg@host.example",
         "=?utf-8?q?j=C3=B6rg?=@host.example", true, false},
        // an encoded word is no encoding inside an address: it is the mailbox it spells
        {"encoded-word local part", "=?utf-8?q?j=C3=B6rg?=@host.example", "=?utf-8?q?j=C3=B6rg?=",
         "=?utf-8?q?j=C3=B6rg?=@host.example", "=?utf-8?q?j=C3=B6rg?=@host.example", false, true},
        {"quoted pair of a TAB", "\"a\\\tb\"@host.example", "a\tb", "\"a\\\tb\"@host.example",
         "\"a\\\tb\"@host.example", false, true},
        {"IPv4 literal", "jim@[1.2.3.4]", "jim", "jim@[1.2.3.4]", "jim@[1.2.3.4]", false, true},
        {"IPv6 literal keeps its prefix", "jim@[IPv6:::1]", "jim", "jim@[IPv6:::1]", "jim@[IPv6:::1]", false, true},
    };
    for (const Case &c : cases)
    {
        // Caught per row, so that an address that fails to parse is reported by name and the
        // remaining rows still run.
        try
        {
            Address address(c.text.data(), c.text.size(), true);
            EXPECT_EQ(address.local.text, c.local) << c.name;
            EXPECT_EQ(written(address, Capabilities::utf8()), c.utf8) << c.name;
            EXPECT_EQ(written(address, Capabilities::standard()), c.ascii) << c.name;
            EXPECT_EQ(address.international, c.international) << c.name;
            EXPECT_EQ(address.encodable(Capabilities::standard()), c.encodable) << c.name;
        }
        catch (const std::exception &failure)
        {
            ADD_FAILURE() << c.name << ": " << failure.what();
        }
    }
    // Read on its own, a local part may end in a dot; the Errors table shows which dots a whole
    // address refuses.
    EXPECT_EQ(LocalPart("john.", 5).text, "john.");
    Address sized("jim.doe@host.example", 20, true);
    // The parts know how much input they took: 7 bytes for jim.doe and 12 for host.example. The @
    // belongs to neither and makes up the 20.
    EXPECT_EQ(sized.local.size, 7u);
    EXPECT_EQ(sized.domain.size, 12u);
}

// The texts are compared exactly, so they also pin down which check speaks first. For example,
// [::1] without its prefix is tried as IPv4 and reported as such.
TEST(Address, Errors)
{
    // Rows with \xca or \xd6 hold the first byte of a two-byte UTF-8 sequence without its second,
    // which is valid neither in a local part, quoted or not, nor in a domain.
    struct Case
    {
        std::string text;
        std::string error;
    } cases[] = {
        {"jim.doe@host.example x", "trailing bytes after email address: x"},
        {"", "empty local part"},
        {"\"\"@host.example", "empty local part"},
        {".jim@host.example", "invalid local part"},
        {"jim..doe@host.example", "invalid local part"},
        {"jim", "missing @"},
        {"jim@ ", "empty domain part"},
        {"jim@[1.2.3.4", "unfinished domain literal"},
        {"jim@[1.2.\t3.4]", "invalid character in email address"},
        {"jim@[::1]", "not an ipv4 address"},
        {"jim@[IPv6:1.2.3.4]", "not an ipv6 address, but ipv6: prefix used"},
        {"jim@,", "invalid domain name"},
        {"\"jim@host.example", "unfinished quoted string"},
        {"\xca@host.example", "invalid local part"},
        {"\"\xd6..*<%\"@host.example", "invalid local part"},
        {"jim@host\xca.example", "invalid domain name"},
        {"\"a\nb\"@host.example", "invalid quoted string (line break without a fold)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(error([&] { Address(c.text.data(), c.text.size(), true); }), c.error) << c.text;
    // Only the failure counts here, not its wording: an underscore is refused in a host name.
    EXPECT_NE(error([] { Address("jim@bad_host.example", 20, true); }), "");
}

TEST(Address, EqualityAndBuilders)
{
    // Case is ignored on both sides of the @, in the local part as well as in the domain.
    Address a("Jim@Host.Example", 16, true), b("jim@host.example", 16, true);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == Address("jim@other.example", 17, true));
    // Sizes count bytes, not characters: the umlaut takes two, which makes 19. This spelling and
    // the xn-- one name the same domain and must compare equal.
    Address idn("jim@b\xc3\xbc"
                "cher.example",
                19, true),
        puny("jim@xn--bcher-kva.example", 25, true);
    EXPECT_TRUE(idn == puny);
    // Built from parts instead of parsed; both spellings must be filled in all the same.
    Address postmaster(LocalPart("postmaster", 10), Norvander::Dns::Hostname("b\xc3\xbc"
                                                                             "cher.example"));
    EXPECT_EQ(postmaster.utf8, "postmaster@b\xc3\xbc"
                               "cher.example");
    EXPECT_EQ(postmaster.ascii, "postmaster@xn--bcher-kva.example");
}

// Blanks between two encoded words only separate them and are dropped, while a blank before a
// plain word is part of the name. Runs of blanks shrink to one and comments go.
TEST(DisplayName, ParsingAndWriting)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::string decoded;
        // Quotes appear only if the name needs them, as for a dot, a comma or a quote inside.
        // Encoding is done word by word, so "office" stays readable beside the encoded word.
        std::string standard; // written for a plain peer
        std::string utf8;
    } cases[] = {
        {"two encoded words join", "=?utf-8?q?a?= =?utf-8?q?b?=", "ab", "ab", "ab"},
        {"encoded word then a plain word", "=?utf-8?q?K=C3=B6ln?= office", "K\xc3\xb6ln office",
         "=?utf-8?q?K=C3=B6ln?= office", "K\xc3\xb6ln office"},
        {"dot makes it quoted", "John Q. Public", "John Q. Public", "\"John Q. Public\"", "\"John Q. Public\""},
        {"plain words stay bare", "John   (the) Doe", "John Doe", "John Doe", "John Doe"},
        {"a quote inside", "\"Jim \\\"J\\\" Doe\"", "Jim \"J\" Doe", "\"Jim \\\"J\\\" Doe\"", "\"Jim \\\"J\\\" Doe\""},
        {"two quoted strings", "\"Doe,\" \"John\"", "Doe, John", "\"Doe, John\"", "\"Doe, John\""},
    };
    for (const Case &c : cases)
    {
        DisplayName name(c.text.data(), c.text.size());
        EXPECT_EQ(name.text, c.decoded) << c.name;
        EXPECT_EQ(written(name, Capabilities::standard()), c.standard) << c.name;
        EXPECT_EQ(written(name, Capabilities::utf8()), c.utf8) << c.name;
    }
}

TEST(Mailbox, Forms)
{
    // `open` and `close` stand for the angle brackets, which are present only in the form with a
    // name; the bare address below has neither.
    Mailbox named("Jim Doe <jim@host.example>", 26, true);
    EXPECT_TRUE(named.open.present);
    EXPECT_TRUE(named.close.present);
    EXPECT_EQ(named.name.text, "Jim Doe");
    Mailbox bare("jim@host.example", 16, true);
    EXPECT_FALSE(bare.open.present);
    EXPECT_TRUE(bare.name.empty());
    EXPECT_EQ(written(bare), "jim@host.example");
    EXPECT_EQ(error([] { Mailbox("Jim <jim@host.example", 21, true); }), "unmatched '<' and '>' brackets");
    EXPECT_EQ(error([] { Mailbox("Jim <jim@host.example> x", 24, true); }), "Did not manage to process all the input");
    // Made from a name and an address given separately. The name is 11 bytes with its tab and two
    // blanks, which are written as a single blank.
    Mailbox program("J\xc3\xb6rg\t  Doe", 11, "jorg@host.example", 17);
    EXPECT_EQ(written(program, Capabilities::standard()), "=?utf-8?q?J=C3=B6rg?= Doe <jorg@host.example>");
    EXPECT_EQ(written(program, Capabilities::utf8()), "J\xc3\xb6rg Doe <jorg@host.example>");
}

// The same text is read both ways. The tolerant reading drops a bad item with its separator and
// goes on; the strict one throws. An empty item between commas is no error in either.
TEST(Mailboxes, StrictAgainstTolerant)
{
    // The two NUL rows give the length, 25 and 29, because a string made from the bare literal
    // would end at the NUL and lose the part under test.
    struct Case
    {
        const char *name;
        std::string text;
        std::string tolerant; // written, the skipped items gone
        std::string strict;   // the error, or empty when it parses
    } cases[] = {
        {"three mailboxes", "a@x.example,b@x.example , C <c@x.example>", "a@x.example, b@x.example, C <c@x.example>",
         ""},
        {"empty item", "a@x.example,,b@x.example", "a@x.example, b@x.example", ""},
        {"bad item in the middle", "a@x.example, bad, b@x.example", "a@x.example, b@x.example", "missing @"},
        {"comma inside a quoted name", "\"Doe, Jim\" <j@x.example>, bad", "\"Doe, Jim\" <j@x.example>", "missing @"},
        {"space after the bracket", "A <a@x.example> , b@x.example", "b@x.example", "characters left behind target"},
        {"empty list", "", "", ""},
        // A NUL byte is garbage like any other, not the end of the list.
        {"NUL right after a mailbox", std::string("a@x.example\0, b@x.example", 25), "b@x.example",
         "characters left behind target"},
        {"NUL inside a bad item", std::string("a@x.example, x\0y, b@x.example", 29), "a@x.example, b@x.example",
         "missing @"},
    };
    for (const Case &c : cases)
    {
        Mailboxes tolerant(c.text.data(), c.text.size(), false);
        EXPECT_EQ(written(tolerant), c.tolerant) << c.name;
        // A blank before the comma is accepted after a bare address but not after a closing
        // bracket, where the strict reading complains and the tolerant one loses that mailbox.
        EXPECT_EQ(error([&] { Mailboxes(c.text.data(), c.text.size(), true); }), c.strict) << c.name;
    }
}

TEST(Targets, GroupsAndLists)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::string written;
        // Counts entries at the top level: a group is one, however many members it has. "a, team:
        // b;, c" gives 3.
        size_t targets;
    } cases[] = {
        {"group with two members", "friends: a@x.example, B <b@x.example>;", "friends: a@x.example, B <b@x.example>;",
         1},
        {"empty group", "undisclosed-recipients:;", "undisclosed-recipients: ;", 1},
        {"group without its semicolon", "friends: a@x.example", "friends: a@x.example;", 1},
        {"group and mailboxes", "a@x.example, team: b@x.example;, c@x.example",
         "a@x.example, team: b@x.example;, c@x.example", 3},
        {"bad member inside a group is skipped", "team: b@x.example, nobody, c@x.example;",
         "team: b@x.example, c@x.example;", 1},
    };
    for (const Case &c : cases)
    {
        try
        {
            // Strict, yet the row with "nobody" parses, because strictness stops at the group's
            // border. A missing semicolon at the end is accepted too, and supplied on writing.
            Targets targets(c.text.data(), c.text.size(), true);
            EXPECT_EQ(targets.items.size(), c.targets) << c.name;
            EXPECT_EQ(written(targets), c.written) << c.name;
        }
        catch (const std::exception &failure)
        {
            ADD_FAILURE() << c.name << ": " << failure.what();
        }
    }
    Targets list("team: b@x.example;, C@X.example", 31, true);
    EXPECT_TRUE(list.contains(Address("c@x.example", 11, true)));
    EXPECT_TRUE(list.contains(Address("B@x.example", 11, true)));
    EXPECT_FALSE(list.contains(Address("d@x.example", 11, true)));
    // A colon without a group name is read as a mailbox, and fails as one.
    EXPECT_EQ(error([] { Targets(":a@x.example", 12, true); }), "invalid local part");
    // Inside a group a bad member is skipped even in a strict list.
    EXPECT_TRUE(Targets("team: a@x.example x", 19, true).items.front()->members.empty());
    // Here the x comes after the semicolon, so it is an item of the list itself and the strict
    // reading refuses it. Before the semicolon it only spoiled the member.
    EXPECT_EQ(error([] { Targets("team: a@x.example; x", 20, true); }), "characters left behind target");
}

TEST(Targets, LongListsFoldBetweenEntries)
{
    std::string text;
    // Each entry is 38 characters long and 40 with its separator, about 318 in all, so the field
    // cannot fit on one line.
    for (int i = 0; i < 8; ++i)
        text += (i ? ", " : "") + std::string("Person Number ") + std::to_string(i) + " <person" + std::to_string(i) +
                "@host.example>";
    Object::ExtHeader header;
    header.append("To", Targets(text.data(), text.size(), true));
    std::string line = header.lines.front().string();
    // Measures each line without its CRLF, which is how the limit of 78 is meant, and steps over
    // the two bytes to the next.
    for (size_t start = 0, end; (end = line.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 78u) << line;
    // Skips the 4 bytes of "To: " and leaves off the closing CRLF, 6 bytes together. The folds
    // stay in, so getting all eight back shows that none of them broke an entry.
    EXPECT_EQ(Targets(line.data() + 4, line.size() - 6, true).items.size(), 8u);
}

} // namespace
