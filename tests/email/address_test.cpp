/*
 * Checks how mail addresses are read, classified and written by the lenient, strict and JSON
 * readers. The lenient tests compare rows of expected forms through check(), cut one address out
 * of a longer line and pin the error texts. The JSON test walks through the states of the wrapper:
 * valid, refused, absent and not a string. The last test runs the shared AddressCases table
 * through both readers, directly and as a JSON value, and leaves the read-back comparison to
 * AddressCases::expect. Tests build their own addresses, so none depends on another having run.
 */
#include "email/addresscases.h"
#include "email/jsonaddress.h"
#include "email/looseaddress.h"
#include "email/strictaddress.h"
#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One row: the input and the forms expected of it. `local` keeps the quotes as they were typed,
// because the lenient reader does not unquote, and `utf8` and `ascii` are whole addresses
// including the domain.
struct Expected
{
    const char *text;
    const char *local, *utf8, *ascii, *domainUtf8, *domainAscii;
    bool international;
};

// The prefix has no column of its own, as it follows from `international`. The domain's forms are
// C strings, so they need EXPECT_STREQ to compare text and not pointers.
void check(const Email::Address &address, const Expected &row)
{
    EXPECT_EQ(address.local(), row.local);
    EXPECT_EQ(address.utf8(), row.utf8);
    EXPECT_EQ(address.ascii(), row.ascii);
    EXPECT_STREQ(address.domain().utf8(), row.domainUtf8);
    EXPECT_STREQ(address.domain().ascii(), row.domainAscii);
    EXPECT_EQ(address.international(), row.international);
    EXPECT_STREQ(address.prefix(), row.international ? "utf-8" : "rfc822");
}
} // namespace

TEST(EmailLooseAddress, Forms)
{
    // The '@' inside the quotes of the second row must not split the address. In the last row the
    // non-ASCII local part becomes a Q-encoded word: blanks turn into '_', so a literal '_' has to
    // become =5F, and '?' and '=' become =3F and =3D, or they would read as part of the word's own
    // syntax.
    const Expected cases[] = {
        {"user@example.org", "user", "user@example.org", "user@example.org", "example.org", "example.org", false},
        {"\"a@b\" c@example.org", "\"a@b\" c", "\"a@b\" c@example.org", "\"a@b\" c@example.org", "example.org",
         "example.org", false},
        // The same host in punycode and in UTF-8 (u-umlaut, written as a universal character name).
        {"info@xn--bcher-kva.example", "info", "info@b\u00fccher.example", "info@xn--bcher-kva.example",
         "b\u00fccher.example", "xn--bcher-kva.example", true},
        {"info@b\u00fccher.example", "info", "info@b\u00fccher.example", "info@xn--bcher-kva.example",
         "b\u00fccher.example", "xn--bcher-kva.example", true},
        {"j\xc3\xb6rg m_x?=@example.org", "j\xc3\xb6rg m_x?=", "j\xc3\xb6rg m_x?=@example.org",
         "=?utf-8?q?j=C3=B6rg_m=5Fx=3F=3D?=@example.org", "example.org", "example.org", true},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.text);
        check(Email::LooseAddress(row.text, strlen(row.text)), row);
    }
}

TEST(EmailLooseAddress, LengthInsideLongerLine)
{
    // The two bytes at the end are not ASCII and lie outside the 16 bytes handed over, so a reader
    // that ran past its length would report an international address.
    const char line[] = "MAIL FROM:<user@example.org> SIZE=10 \xc3\xbc";
    const char *start = strchr(line, '<') + 1;
    Email::LooseAddress address(start, size_t(strchr(line, '>') - start));
    EXPECT_EQ(address.utf8(), "user@example.org");
    EXPECT_FALSE(address.international());
}

TEST(EmailLooseAddress, Errors)
{
    // Both texts without '@' get the same message, so the empty text never gets as far as the
    // check for a missing local part.
    const std::pair<const char *, const char *> cases[] = {
        {"no at sign", "address must contain '@' character"},
        {"", "address must contain '@' character"},
        {"@example.org", "missing local part"},
        {"user@", "invalid or empty hostname"},
    };
    for (const auto &[text, message] : cases)
    {
        try
        {
            Email::LooseAddress address(text, strlen(text));
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << text << " accepted";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), message) << text;
        }
    }
}

TEST(EmailJsonAddress, StrictAndLenient)
{
    using Norvander::JSON::Value;
    Email::JsonAddress strict(Value("User.Name@Example.org"), true);
    ASSERT_TRUE(strict.valid());
    EXPECT_EQ(strict.utf8(), "User.Name@Example.org");
    EXPECT_FALSE(strict.null());

    // A strict refusal does not throw: the object turns invalid, keeps the raw text, and has an
    // empty UTF-8 form and a null domain string. Lenient reading accepts the same text below, but
    // throws when the local part is missing.
    Email::JsonAddress refused(Value("a b@example.org"), true);
    EXPECT_FALSE(refused.valid());
    EXPECT_STREQ(refused.raw(), "a b@example.org");
    EXPECT_EQ(refused.utf8(), "");
    EXPECT_EQ(refused.domain().utf8(), nullptr);

    Email::JsonAddress lenient(Value("a b@example.org"), false);
    ASSERT_TRUE(lenient.valid());
    EXPECT_EQ(lenient.local(), "a b");

    EXPECT_THROW(Email::JsonAddress(Value("@example.org"), false), std::runtime_error);

    Email::JsonAddress absent(Value{}, false);
    EXPECT_TRUE(absent.null());
    EXPECT_FALSE(absent.valid());
    // A value of another type is neither null nor valid, and its raw text is the number written
    // out.
    Email::JsonAddress number(Value(17), false);
    EXPECT_FALSE(number.null());
    EXPECT_FALSE(number.valid());
    EXPECT_STREQ(number.raw(), "17");

    Email::StrictAddress international("j\xc3\xb6rg@example.org", strlen("j\xc3\xb6rg@example.org"));
    EXPECT_TRUE(international.international());
    EXPECT_EQ(international.ascii(), "=?utf-8?q?j=C3=B6rg?=@example.org");
    EXPECT_STREQ(international.prefix(), "utf-8");
}

// Each text as the strict and the lenient reader take it, alone and as a record's member: refused by both with the
// reader's error, or one mailbox whose written forms read back as it.
TEST(EmailAddress, ReadersAgreeOnEveryMailboxAndItsForms)
{
    using AddressCases::Reader;
    const Reader strict = [](const std::string &text)
    { return std::make_shared<Email::StrictAddress>(text.data(), text.size()); };
    const Reader loose = [](const std::string &text)
    { return std::make_shared<Email::LooseAddress>(text.data(), text.size()); };
    for (const auto &c : AddressCases::cases())
        for (bool isStrict : {true, false})
        {
            SCOPED_TRACE(std::string(c.what) + (isStrict ? ", strict" : ", lenient"));
            const AddressCases::Reading &reading = isStrict ? c.strict : c.loose;
            const Reader &read = isStrict ? strict : loose;
            const Norvander::JSON::Value member(c.text);
            if (reading.error != nullptr)
            {
                try
                {
                    read(c.text);
                    ADD_FAILURE() << "accepted";
                }
                catch (const std::runtime_error &error)
                {
                    EXPECT_STREQ(error.what(), reading.error);
                }
                // a record's member: no address when strict, the reader's error when lenient
                if (isStrict)
                {
                    EXPECT_FALSE(Email::JsonAddress(member, true).valid());
                }
                else
                {
                    EXPECT_THROW(Email::JsonAddress(member, false), std::runtime_error);
                }
                continue;
            }
            try
            {
                // The temporary shared pointer lives until the end of this full expression, so the
                // address stays alive while expect() uses it.
                AddressCases::expect(*read(c.text), reading, read);
            }
            catch (const std::exception &error)
            {
                ADD_FAILURE() << "refused: " << error.what();
                continue;
            }
            Email::JsonAddress record(member, isStrict);
            // Must stop the test here, since the next line dereferences the address.
            ASSERT_TRUE(record.valid());
            AddressCases::expect(*record.address(), reading, read);
            EXPECT_EQ(record.utf8(), reading.utf8);
        }
}
