#pragma once
/*
 * Texts that must name one mailbox however the program reads and writes them, with what the strict reader (the MIME
 * layer's addr-spec) and the lenient one make of each: bytes that are no UTF-8, encoded words that are no encoding
 * in an address, quoted pairs and blanks in quoted local parts, and their neighbours. The address readers' tests and
 * the SMTP command tests share the table, and `readsBack` is their oracle.
 */
#include "email/address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AddressCases
{

/// How one reader takes a text: refused with `error`, or read with these forms.
struct Reading
{
    const char *error; // null when it is accepted
    std::string local = {};
    std::string utf8 = {};
    bool international = false;
};

struct Case
{
    const char *what;
    std::string text;
    Reading strict, loose;
};

inline const std::vector<Case> &cases()
{
    static const std::vector<Case> table = {
        // bytes that are no UTF-8: no written form of them names the same mailbox again
        {"a lone byte of 0xCA", "\xca@0", {"invalid local part"}, {"invalid local part"}},
        {"a broken character before an encoded word's start",
         "a\xd7=?u@b",
         {"invalid local part"},
         {"invalid local part"}},
        {"a quoted local part with a byte of 0xD6", "\"\xd6..*<%\"@4L", {"invalid local part"}, {"invalid local part"}},
        {"an overlong form", "\xc0\xaf@example.org", {"invalid local part"}, {"invalid local part"}},
        {"a character cut short", "a\xe2\x82@example.org", {"invalid local part"}, {"invalid local part"}},
        {"a domain that is no UTF-8", "a@\xca.example", {"invalid domain name"}, {"invalid or empty hostname"}},
        {"the same character whole",
         "\xc3\x8a@example.org",
         {nullptr, "\xc3\x8a", "\xc3\x8a@example.org", true},
         {nullptr, "\xc3\x8a", "\xc3\x8a@example.org", true}},
        {"a UTF-8 quoted local part",
         "\"j\xc3\xb6 rg\"@example.org",
         {nullptr, "j\xc3\xb6 rg", "\"j\xc3\xb6 rg\"@example.org", true},
         {nullptr, "\"j\xc3\xb6 rg\"", "\"j\xc3\xb6 rg\"@example.org", true}},
        // an encoded word is a dot-atom like any other: that mailbox, in both readers
        {"an encoded word of ASCII",
         "=?utf-8?q?admin?=@example.org",
         {nullptr, "=?utf-8?q?admin?=", "=?utf-8?q?admin?=@example.org", false},
         {nullptr, "=?utf-8?q?admin?=", "=?utf-8?q?admin?=@example.org", false}},
        {"an encoded word of UTF-8",
         "=?utf-8?q?j=C3=B6rg?=@example.org",
         {nullptr, "=?utf-8?q?j=C3=B6rg?=", "=?utf-8?q?j=C3=B6rg?=@example.org", false},
         {nullptr, "=?utf-8?q?j=C3=B6rg?=", "=?utf-8?q?j=C3=B6rg?=@example.org", false}},
        {"an encoded word among atoms",
         "x.=?utf-8?b?YWRtaW4=?=.y@example.org",
         {nullptr, "x.=?utf-8?b?YWRtaW4=?=.y", "x.=?utf-8?b?YWRtaW4=?=.y@example.org", false},
         {nullptr, "x.=?utf-8?b?YWRtaW4=?=.y", "x.=?utf-8?b?YWRtaW4=?=.y@example.org", false}},
        // a quoted local part keeps its bytes, and ASCII stays ASCII
        {"a quoted pair of TAB",
         "\"a\\\tb\"@n",
         {nullptr, "a\tb", "\"a\\\tb\"@n", false},
         {nullptr, "\"a\\\tb\"", "\"a\\\tb\"@n", false}},
        {"a raw TAB in quotes",
         "\"a\tb\"@n",
         {nullptr, "a\tb", "\"a\\\tb\"@n", false},
         {nullptr, "\"a\tb\"", "\"a\tb\"@n", false}},
        {"a space in quotes",
         "\"a b\"@n",
         {nullptr, "a b", "\"a b\"@n", false},
         {nullptr, "\"a b\"", "\"a b\"@n", false}},
        {"quoted pairs of a quote and a backslash",
         "\"a\\\"b\\\\c\"@n",
         {nullptr, "a\"b\\c", "\"a\\\"b\\\\c\"@n", false},
         {nullptr, "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\"@n", false}},
        {"a quoted pair of a letter",
         "\"a\\bc\"@n",
         {nullptr, "abc", "abc@n", false},
         {nullptr, "\"a\\bc\"", "\"a\\bc\"@n", false}},
        {"a control byte in quotes",
         "\"a\x01\"@n",
         {nullptr, "a\x01", "\"a\\\x01\"@n", false},
         {nullptr, "\"a\x01\"", "\"a\x01\"@n", false}},
        {"a fold in quotes",
         "\"a\r\n b\"@n",
         {nullptr, "a b", "\"a b\"@n", false},
         {nullptr, "\"a\r\n b\"", "\"a\r\n b\"@n", false}},
        {"a bare CR in quotes",
         "\"a\rb\"@n",
         {"invalid quoted string (line break without a fold)"},
         {nullptr, "\"a\rb\"", "\"a\rb\"@n", false}},
        {"atoms and a quoted string",
         "a.\"b\".c@n",
         {nullptr, "a.b.c", "a.b.c@n", false},
         {nullptr, "a.\"b\".c", "a.\"b\".c@n", false}},
        {"an international domain",
         "jim@b\xc3\xbc"
         "cher.example",
         {nullptr, "jim",
          "jim@b\xc3\xbc"
          "cher.example",
          true},
         {nullptr, "jim",
          "jim@b\xc3\xbc"
          "cher.example",
          true}},
    };
    return table;
}

/// Reads a text as one reader does; throws what it throws.
using Reader = std::function<std::shared_ptr<const Email::Address>(const std::string &)>;

inline bool seven(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/**
 * Every form the program writes of `address` reads back as the same address: the UTF-8 form, and the ASCII form
 * whenever it names the same mailbox. The ASCII form of a local part that is not ASCII is for peers only: it is
 * ASCII, and a reader takes it as the mailbox it spells, never as the address it was made from.
 */
inline void readsBack(const Email::Address &address, const Reader &read)
{
    // a host name given in ASCII comes back in the letter case IDNA gives its UTF-8 form: the same host
    auto same = [&](const std::string &form, bool utf8)
    {
        SCOPED_TRACE("read back: " + form);
        try
        {
            auto again = read(form);
            EXPECT_EQ(again->local(), address.local());
            if (utf8)
            {
                EXPECT_EQ(again->utf8(), address.utf8());
            }
            EXPECT_EQ(again->ascii(), address.ascii());
            EXPECT_EQ(again->international(), address.international());
        }
        catch (const std::exception &error)
        {
            ADD_FAILURE() << "refused: " << error.what();
        }
    };
    same(address.utf8(), true);
    EXPECT_TRUE(seven(address.ascii())) << address.ascii();
    const std::string_view local = address.local();
    if (seven(std::string(local)))
    {
        if (!address.international())
        {
            EXPECT_EQ(address.ascii(), address.utf8());
        }
        same(address.ascii(), address.ascii() == address.utf8());
        return;
    }
    EXPECT_TRUE(address.international());
    try
    {
        EXPECT_NE(read(address.ascii())->local(), local) << address.ascii();
    }
    catch (const std::exception &)
    {
        // refusing it names no mailbox either
    }
}

/// The address as the reading says, and its forms read back.
inline void expect(const Email::Address &address, const Reading &reading, const Reader &read)
{
    EXPECT_EQ(address.local(), reading.local);
    EXPECT_EQ(address.utf8(), reading.utf8);
    EXPECT_EQ(address.international(), reading.international);
    EXPECT_STREQ(address.prefix(), reading.international ? "utf-8" : "rfc822");
    readsBack(address, read);
}

} // namespace AddressCases
