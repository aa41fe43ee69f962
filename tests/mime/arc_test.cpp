// ARC: the three fields, the order of a chain, its validation and sealing, against dkimpy.
#include "../foundation/toolbox/tempdir.h"
#include "foundation/filter/child.h"
#include "foundation/filter/string.h"
#include "mime/arcauthenticationinstance.h"
#include "mime/arcmessagesignature.h"
#include "mime/arcpublickeys.h"
#include "mime/arcsealorder.h"
#include "mime/arcsealsignature.h"
#include "mime/arcsignatures.h"
#include "mime/arcsigndata.h"
#include "mime/arcstatus.h"
#include "mime/authenticationresults.h"
#include "mime/capabilities.h"
#include "mime/dkimkey.h"
#include "mime/dkimsignatures.h"
#include "mime/fatalerror.h"
#include "mime/keyrecords.h"
#include "mime/object.h"
#include "openssl/publickey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvander;

namespace
{

/// A 2048-bit key made once per binary, its PEM in a scratch file for dkimpy, its public half as a record.
struct Keys
{
    // Three forms of one key: `pem` is the private half our signer reads, `file` is the path of
    // the same text for arcpeer.py, and `record` is the public half as both verifiers get it. They
    // must come from the same key pair, or what one side seals the other cannot check.
    std::string pem, file, record;
    // The function-local static runs its initialiser on the first call and later calls return the
    // same object, so the cost of making an RSA key is paid once and sets sealed in different
    // steps of a test still verify with one record.
    static const Keys &get()
    {
        static const Keys keys = []
        {
            Keys k;
            // kept to the end of the process: the OpenSSL bindings go before function statics are destroyed
            static const auto *made = new OpenSSL::PrivateKey(2048);
            k.pem = made->pem();
            // removed with the binary's other statics at exit
            static const TempDir directory;
            // The field keeps just a path, so the file has to outlive this lambda. That is why the
            // directory is a static and not a local, which would be gone before dkimpy opens the
            // key.
            k.file = directory.write("key.pem", k.pem);
            // The public half in PEM has a first and a last line of dashes around base64 broken
            // into lines, while p= wants that base64 in one run. The loop below joins it.
            std::string pem = OpenSSL::PublicKey(*made).pem();
            k.record = "v=DKIM1; k=rsa; p=";
            // Walks the text line by line. For "-----B\nAB\nCD" the line feed at 6 ends a line
            // that is skipped, `at` becomes 7 and "AB" is added, then `at` is 10. No line feed
            // follows, so `substr` takes the rest, "CD", and `at` is set to the size, 12, which
            // ends the loop.
            for (size_t at = 0; at < pem.size();)
            {
                size_t end = pem.find('\n', at);
                std::string line = pem.substr(at, end - at);
                // `rfind` with position 0 can match at the start alone, so this is a starts-with
                // test that drops the two lines of dashes. An empty line passes it but adds
                // nothing.
                if (line.rfind("-----", 0) != 0) k.record += line;
                at = end == std::string::npos ? pem.size() : end + 1;
            }
            return k;
        }();
        return keys;
    }
    // The default selector and the domain are the ones the crafted `ams()` and `as()` fields carry
    // too. The tests compare them literally in the seals, so a change here has to be made there as
    // well.
    static Mime::DkimKey key(const char *selector = "sel")
    {
        return Mime::DkimKey(Dns::Hostname("example.org"), selector, get().pem.c_str(), "rsa-sha256", false);
    }
};

/// The keys of every signature of the chain, all answered by our record.
Mime::ArcPublicKeys keysOf(const Mime::ArcSignatures &chain)
{
    Mime::ArcPublicKeys keys;
    // Done without asking whether there is a chain: `sealed()` and `validated()` come here with
    // plain messages too, whose `signature` has instance 0. The entry is then not needed, as a
    // message without sets is judged without a key.
    keys.records.emplace(Mime::ArcPublicKeys::Key{chain.signature.domain(), chain.signature.selector()},
                         published(Keys::get().record));
    // A seal may name another domain or selector than the newest message signature, so the seals
    // are entered by their own names. With a record for each, a verdict from `validated()` rests
    // on the chain and its hashes and not on a missing key.
    for (const Mime::ArcSealSignature &seal : chain.seals)
        keys.records.emplace(Mime::ArcPublicKeys::Key{seal.domain(), seal.selector()}, published(Keys::get().record));
    return keys;
}

// Encodes header and body back to text. Parsing may rewrite a field's spacing and folds, so the
// tests for an untouched message mostly compare two results of this function rather than a result
// with the raw input.
std::string written(const Mime::Object &object)
{
    std::string text;
    Filter::String sink(&text);
    object.encode(Mime::Capabilities::standard(), &sink, false);
    return text;
}

// Runs arcpeer.py with a verb first, "seal", "craft" or "verify", then that verb's arguments, and
// the message as input. A verdict of "fail" is ordinary output that the tests compare, so it has
// to come with exit status 0; another status means that the script itself broke.
std::string dkimpy(const std::vector<std::string> &arguments, const std::string &input)
{
    std::vector<std::string> argv = {"/usr/bin/python3", KESTROM_SOURCE_DIR "/tests/mime/arcpeer.py"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Child::Output output = Child::run(argv, input);
    // Throwing ends the test at once with the script's output in the message, where returning the
    // text would hand a broken run to the next step as if it were a mail.
    if (output.status != 0) throw std::runtime_error("arcpeer.py failed: " + output.text);
    return output.text;
}

/// What our validation says of a message, its keys all published.
std::string validated(const std::string &text)
{
    // The chain is read from the parsed object and then judged against that same object, since the
    // hashes are computed over its header and body.
    Mime::Object object(text.data(), text.size());
    Mime::ArcSignatures chain(object);
    Mime::ArcStatus status(object, chain, keysOf(chain));
    // Status and reason become one string so that a test can compare both at once: "pass" alone,
    // or "fail Top AMS invalid: Body hash does not match".
    return std::string(status.status) + (status.reason.empty() ? "" : " " + status.reason);
}

/// Our hop: the message with one more set, sealed for that service with the chain validated against our record.
std::string sealed(const std::string &text, const std::string &service, bool *done = nullptr)
{
    // The chain and its keys are read before the new set is added, because the cv= of the new seal
    // states the verdict on the sets that were there already.
    Mime::Object object(text.data(), text.size());
    Mime::ArcSignatures chain(object);
    Mime::ArcPublicKeys keys = keysOf(chain);
    // The service identifier opens the value and is copied into the new
    // ARC-Authentication-Results. `unresign()` later tells by it whose set it is.
    std::string value = service + "; spf=pass smtp.mailfrom=alice@example.org";
    Mime::AuthenticationResults results(value.data(), value.size(), true);
    bool added = Mime::resign(object, Mime::Capabilities::standard(), chain, keys, Keys::key(), results, 0, false);
    // A caller that passes `done` expects a refusal and checks the flag itself. Without it a
    // refusal fails the test, and the text is returned either way, unchanged by `resign()` if it
    // refused.
    if (done != nullptr)
        *done = added;
    else
        EXPECT_TRUE(added) << text;
    return written(object);
}

/// The value of the first line of that name, unfolded.
std::string field(const std::string &text, const char *name)
{
    // New sets are put on top of the header, so for an ARC field the first line of the name is the
    // one of the newest set.
    Mime::Object object(text.data(), text.size());
    std::string value = object.header.get(name).string();
    // Takes out the line breaks but leaves the white space that follows them: "spf=pass;\r\n
    // dkim=pass" becomes "spf=pass; dkim=pass". Each turn removes two characters, so the loop
    // ends.
    for (size_t fold = value.find("\r\n"); fold != std::string::npos; fold = value.find("\r\n"))
        value.erase(fold, 2);
    return value;
}

// A list post on its way through forwarders.
const char *const message = "Received: from list.example.org by mx\r\n"
                            "From: Alice <alice@example.org>\r\n"
                            "To: Lunch list <lunch@list.example.org>\r\n"
                            "Reply-To: lunch@list.example.org\r\n"
                            "List-Id: <lunch.list.example.org>\r\n"
                            "Subject: [lunch] Friday  \r\n\tat noon\r\n"
                            "Message-ID: <1@example.org>\r\n"
                            "\r\n"
                            "shall we\tmeet at noon?  \r\n"
                            "\r\n\r\n";

// Members of sets that parse, for the order and chain tables.
std::string aar(int i)
{
    // The number is written as it is, so 0, 51 or -3 give a field that is well-formed but out of
    // range, which the order table needs.
    return "ARC-Authentication-Results: i=" + std::to_string(i) + "; mx.example; spf=pass\r\n";
}
// The base64 in bh= and b= parses but matches no message. Sets built from these helpers are
// therefore fit for tests of order and cv=, while a test that expects "pass" from `validated()`
// needs sets really signed.
std::string ams(int i)
{
    return "ARC-Message-Signature: i=" + std::to_string(i) +
           "; a=rsa-sha256; d=example.org; s=sel; h=from; "
           "bh=AAAA; b=AAAA\r\n";
}
// Without `cv` the seal says what its place in a chain requires: "none" for instance 1 and "pass"
// for the others. An explicit value overrides this, to build a chain whose seals contradict their
// place.
std::string as(int i, const char *cv = nullptr)
{
    return "ARC-Seal: i=" + std::to_string(i) + "; a=rsa-sha256; cv=" +
           (cv       ? cv
            : i == 1 ? "none"
                     : "pass") +
           "; d=example.org; s=sel; t=1; b=AAAA\r\n";
}
// Seal, message signature, results, from top to bottom: the order in which `resign()` stacks a new
// set.
std::string set(int i)
{
    return as(i) + ams(i) + aar(i);
}
/// Sets 1 to `sets`.
std::string chain(int sets)
{
    // The oldest set comes first here, the reverse of a message that went through real hops, so
    // `chain(50)` also shows that instances and not positions decide the order. For 0 the result
    // is empty.
    std::string all;
    for (int i = 1; i <= sets; ++i)
        all += set(i);
    return all;
}

} // namespace

// The prefix parser checks that the number fits 32 bits, not that it makes sense as an instance:
// -3 is accepted here and refused later by `ArcSealOrder`. 2147483648 and -2147483649 lie one past
// either end of the range, and the 24-digit value exceeds 64 bits, so overflow has to be noticed
// while the digits are read.
TEST(ArcFieldTest, InstancePrefixesOfCraftedResults)
{
    struct Case
    {
        const char *text;
        int instance;
        // A null pointer means that the text must parse. Otherwise this is the exact message, and
        // `instance` is not looked at.
        const char *error;
    } cases[] = {
        {"i=-3;", -3, nullptr},
        {"i=;", 0, "Keyword may not be empty"},
        {"", 0, "Keyword may not be empty"},
        {"i=2147483648;", 0, "arc header contains invalid instance identifier"},
        {"i=-2147483649;", 0, "arc header contains invalid instance identifier"},
        {"i=184467440737095516170000;", 0, "arc header contains invalid instance identifier"},
    };
    for (const Case &c : cases)
    {
        // Both wrong outcomes are caught by the same two checks. A text that parses although an
        // error was named fails the comparison with null, and one that throws although none was
        // named fails `EXPECT_STREQ`, which takes a null pointer as different from any string.
        try
        {
            Mime::ArcAuthenticationInstance prefix(c.text, strlen(c.text));
            EXPECT_EQ(c.error, nullptr) << c.text;
            EXPECT_EQ(prefix.instance, c.instance) << c.text;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), c.error) << c.text;
        }
    }
    // The lowest value has a magnitude one larger than the highest, so a parser that reads the
    // digits as a positive int and negates them afterwards would overflow on it.
    EXPECT_EQ(Mime::ArcAuthenticationInstance::number("-2147483648"), INT32_MIN);
}

TEST(ArcFieldTest, CraftedValuesRaiseOnlyRuntimeErrors)
{
    // Neither text has an i= tag, so a case puts its own in front or leaves it out on purpose.
    const std::string seal = "a=rsa-sha256; cv=none; d=example.org; s=sel; t=1; b=AAAA";
    const std::string signature = "a=rsa-sha256; d=example.org; s=sel; h=from; bh=AAAA; b=AAAA";
    // Worth knowing in this table: 4294967297 is 2^32 + 1 and would turn into a valid 1 if it were
    // cut to 32 bits. The "truncated value" case ends in a second, empty d=, and the duplicate is
    // what gets reported, not the missing value.
    struct Case
    {
        const char *what;
        std::string text;
        bool seal;
        const char *error;
    } cases[] = {
        {"huge instance", "i=99999999999999999999999; " + seal, true,
         "arc header contains invalid instance identifier"},
        {"instance past 32 bits", "i=4294967297; " + signature, false,
         "arc header contains invalid instance identifier"},
        {"no instance", seal, true, "header is incomplete"},
        {"empty instance", "i=; " + signature, false, "arc header contains invalid instance identifier"},
        {"letters for an instance", "i=one; " + seal, true, "missing ;"},
        {"no cv", "i=1; a=rsa-sha256; d=example.org; s=sel; t=1; b=AAAA", true, "header is incomplete"},
        {"no body hash", "i=1; a=rsa-sha256; d=example.org; s=sel; h=from; b=AAAA", false, "header is incomplete"},
        {"no signed names", "i=1; a=rsa-sha256; d=example.org; s=sel; bh=AAAA; b=AAAA", false, "header is incomplete"},
        {"duplicate tag", "i=1; i=2; " + seal, true, "duplicate names"},
        {"bad base64", "i=1; a=rsa-sha256; cv=none; d=example.org; s=sel; t=1; b=*AAA", true, "dkim header is invalid"},
        {"truncated tag", "i=1; a=rsa-sha256; cv=none; d=example.org; s=sel; t=1; b", true, "header is incomplete"},
        {"truncated value", "i=1; " + signature + "; d=", false, "duplicate names"},
        {"huge timestamp", "i=1; a=rsa-sha256; cv=none; d=example.org; s=sel; t=9999999999999; b=AAAA", true,
         "dkim header is invalid"},
        {"empty", "", false, "header is incomplete"},
    };
    for (const Case &c : cases)
    {
        try
        {
            // Constructing the temporary is the whole test, since the constructor parses and
            // throws. Seal and message signature require different tags, cv= in one and h= and bh=
            // in the other, so a case has to say which parser it is for.
            if (c.seal)
                Mime::ArcSealSignature(c.text.data(), c.text.size(), true);
            else
                Mime::ArcMessageSignature(c.text.data(), c.text.size(), true);
            // Reached when nothing was thrown. Without this line a text that wrongly parses would
            // go unnoticed, as the comparison stands in the handler.
            ADD_FAILURE() << c.what << " parsed";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), c.error) << c.what;
        }
        catch (...)
        {
            // Another exception type would get past the handlers for `std::runtime_error` that the
            // chain code's users rely on. Catching it here ties the failure to its case and lets
            // the remaining cases run.
            ADD_FAILURE() << c.what << ": not a std::runtime_error";
        }
    }
    // t= is only recommended, and a tag no RFC defines is passed over
    for (const std::string &text :
         {std::string("i=1; a=rsa-sha256; cv=none; d=example.org; s=sel; b=AAAA"), "i=1; " + seal + "; zz=1"})
        EXPECT_EQ(Mime::ArcSealSignature(text.data(), text.size(), true).str(true), text);
    std::string text = "i=3; " + seal;
    Mime::ArcSealSignature parsed(text.data(), text.size(), true);
    EXPECT_EQ(parsed.instance, 3);
    EXPECT_EQ(parsed.cv(), "none");
    EXPECT_EQ(parsed.key().string(), "ARC-Seal");
    // In a DKIM signature i= names an identity, but in an ARC field it is the instance. The
    // identity therefore comes from d= alone, "@" and the domain, and not from the 3.
    EXPECT_EQ(parsed.auid(), "@example.org");
    // The field name belongs to the type and not to the parsed text, so an object made without any
    // text has it too.
    EXPECT_EQ(Mime::ArcMessageSignature().key().string(), "ARC-Message-Signature");
}

// Appending a line parses ARC fields whatever the case of their name, and stores them in one
// regular spacing: the missing blank after "i=1;" is put in and the doubled one before cv= is
// reduced.
TEST(ArcFieldTest, HeaderLinesParseAndRewriteThem)
{
    Mime::Header header;
    header.append("ARC-Seal", "i=1;a=rsa-sha256;  cv=none; d=example.org; s=sel; t=1; b=AAAA");
    header.append("arc-message-signature", "i=1; a=rsa-sha256; q=dns/txt;d=example.org; s=sel; h=From:To; bh=AAAA; "
                                           "b=BBBB");
    // Lacks a=, d=, s= and b=, so it cannot be parsed as a seal.
    header.append("ARC-Seal", "i=1; cv=none");
    ASSERT_EQ(header.size(), 3u);
    EXPECT_EQ(header.lines[0].value.string(), "i=1; a=rsa-sha256; cv=none; d=example.org; s=sel; t=1; b=AAAA");
    EXPECT_TRUE(header.lines[0].valid());
    EXPECT_TRUE(header.lines[1].valid());
    // the query method ends its word where the tag ends, as the signer hashed it
    EXPECT_EQ(header.lines[1].value.string(),
              "i=1; a=rsa-sha256; q=dns/txt; d=example.org; s=sel;\r\n h=From:To; bh=AAAA; b=BBBB");
    // A field that does not parse still counts as a line and keeps its text as it came. It is
    // marked and not dropped, so the rest of the message can be handled and written out again.
    EXPECT_FALSE(header.lines[2].valid());
    EXPECT_EQ(header.lines[2].value.string(), "i=1; cv=none");
}

// Two message signatures share instance 1 and differ in d=, so neither the field name nor the
// instance is enough to find the right line. `original()` has to compare what the fields say.
TEST(ArcFieldTest, MessageSignatureFindsItsOwnLine)
{
    std::string other = "ARC-Message-Signature: i=1; a=rsa-sha256; d=other.org; s=sel; h=from; bh=AAAA; b=AAAA\r\n";
    std::string text = other + ams(1) + "From: a@example.org\r\n\r\nbody\r\n";
    Mime::Object object(text.data(), text.size());
    // Cuts the field name from the front and, on the next line, the two characters of the line
    // end, which leaves the bare value as a header line holds it.
    std::string value = ams(1).substr(strlen("ARC-Message-Signature: "));
    value.resize(value.size() - 2);
    Mime::ArcMessageSignature signature(value.data(), value.size(), true);
    EXPECT_EQ(signature.original(object.header).string(), value);
    // Index 1 is the line of `ams(1)`, as `other` stands at index 0. With it gone a similar line
    // is still there, and the answer has to be empty rather than that line.
    object.header.remove(static_cast<size_t>(1));
    EXPECT_TRUE(signature.original(object.header).empty());
}

// The rules an order has to meet: instances run from 1 to at most 50 without a gap, and an
// instance has exactly one seal, one message signature and one results field. Where a header
// breaks several rules the range is reported before the missing members, as with instance 51
// alone.
TEST(ArcOrderTest, OrdersSetsAndRefusesBrokenOnes)
{
    struct Case
    {
        const char *what;
        std::string header;
        const char *error;
        // Compared only if the order could be made, so for the refused headers the 0 has no
        // meaning.
        size_t sets;
    } cases[] = {
        {"no arc fields", "From: a@example.org\r\n", nullptr, 0},
        {"one set", set(1), nullptr, 1},
        {"sets out of order, interleaved", aar(2) + "From: a@example.org\r\n" + set(1) + as(2) + ams(2), nullptr, 2},
        {"names in any case",
         "arc-SEAL: i=1; a=rsa-sha256; cv=none; d=example.org; s=sel; t=1; b=AAAA\r\n" + ams(1) + aar(1), nullptr, 1},
        {"50 sets, the most there are", chain(50), nullptr, 50},
        {"a 51st set on a full chain", chain(51), "arc header contains invalid instance identifier", 0},
        {"instance 51 alone", set(1) + as(51), "arc header contains invalid instance identifier", 0},
        {"instance 0", as(0), "arc header contains invalid instance identifier", 0},
        {"instance -3", aar(-3), "arc header contains invalid instance identifier", 0},
        {"a huge instance", "ARC-Authentication-Results: i=123456789012; mx.example; none\r\n",
         "arc header contains invalid instance identifier", 0},
        {"sets 1 and 3 only", set(1) + set(3), "we miss a header in the arc header set", 0},
        {"set 2 with two members", set(1) + as(2) + aar(2), "we miss a header in the arc header set", 0},
        {"two seals of instance 1", set(1) + as(1), "two arc headers have the same istance identifier", 0},
        {"two results of instance 1", set(1) + aar(1), "two arc headers have the same istance identifier", 0},
        {"seal without t", "ARC-Seal: i=1; a=rsa-sha256; cv=none; d=example.org; s=sel; b=AAAA\r\n" + ams(1) + aar(1),
         nullptr, 1},
        {"seal without cv", "ARC-Seal: i=1; a=rsa-sha256; d=example.org; s=sel; t=1; b=AAAA\r\n" + ams(1) + aar(1),
         "header is incomplete", 0},
        {"results without instance", "ARC-Authentication-Results: mx.example; spf=pass\r\n",
         "Arc-Authentication-Results header does not start with i", 0},
    };
    for (const Case &c : cases)
    {
        std::string text = c.header + "\r\nbody\r\n";
        Mime::Object object(text.data(), text.size());
        try
        {
            Mime::ArcSealOrder order(object.header);
            EXPECT_EQ(c.error, nullptr) << c.what;
            // The three lists run in parallel, with one entry for each set, so equal sizes are
            // what allows one index to be used for all of them below.
            EXPECT_EQ(order.results.size(), c.sets) << c.what;
            EXPECT_EQ(order.signatures.size(), c.sets) << c.what;
            EXPECT_EQ(order.seals.size(), c.sets) << c.what;
            for (size_t k = 0; k < order.seals.size(); ++k)
            {
                // The semicolon is part of the prefix so that "i=1;" does not match the field of
                // instance 10, which the chain of 50 sets contains.
                const std::string instance = "i=" + std::to_string(k + 1) + ";";
                EXPECT_EQ(object.header.lines[static_cast<size_t>(order.seals[k])].value.string().rfind(instance, 0),
                          0u)
                    << c.what;
                EXPECT_EQ(object.header.lines[static_cast<size_t>(order.results[k])].value.string().rfind(instance, 0),
                          0u)
                    << c.what;
            }
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), c.error) << c.what;
        }
    }
}

// `ArcSignatures` reports a problem as text and does not throw. An order that fails gives "Could
// not determine ordering: " and the message of `ArcSealOrder`. With an order, the cv= values are
// checked from the first hop on: "none" for hop 1, "pass" for later ones, in any case of letters.
// Signatures are not verified here, which is why AAAA will do.
TEST(ArcChainTest, ProblemsOfTheChain)
{
    struct Case
    {
        const char *what;
        std::string header;
        const char *error;
    } cases[] = {
        {"no arc fields", "From: a@example.org\r\n", ""},
        {"one set", set(1), ""},
        {"second seal says none", set(1) + as(2, "none") + ams(2) + aar(2), "Invalid arc-seal hop[2]: invalid cv"},
        {"first seal says pass", as(1, "pass") + ams(1) + aar(1) + set(2), "Invalid arc-seal hop[1]: invalid cv"},
        {"a seal says fail", set(1) + as(2, "fail") + ams(2) + aar(2) + set(3), "Invalid arc-seal hop[2]: invalid cv"},
        {"capitals", as(1, "NONE") + ams(1) + aar(1) + as(2, "PASS") + ams(2) + aar(2), ""},
        {"order fails", set(1) + set(3), "Could not determine ordering: we miss a header in the arc header set"},
        {"seal without t", "ARC-Seal: i=1; a=rsa-sha256; cv=none; d=example.org; s=sel; b=AAAA\r\n" + ams(1) + aar(1),
         ""},
        {"seal without cv", "ARC-Seal: i=1; a=rsa-sha256; d=example.org; s=sel; t=1; b=AAAA\r\n" + ams(1) + aar(1),
         "Could not determine ordering: header is incomplete"},
        {"huge instance",
         set(1) + "ARC-Seal: i=18446744073709551617; a=rsa-sha256; cv=none; d=example.org; s=sel; "
                  "t=1; b=AAAA\r\n",
         "Could not determine ordering: arc header contains invalid instance identifier"},
    };
    for (const Case &c : cases)
    {
        std::string text = c.header + "\r\nbody\r\n";
        Mime::Object object(text.data(), text.size());
        Mime::ArcSignatures chain(object);
        EXPECT_EQ(chain.error, c.error) << c.what;
        // Nine characters are the length of "Could not". A bad cv= leaves the order in place, so a
        // null `order` tells a header that cannot be sorted from a chain that is sorted but wrong.
        EXPECT_EQ(chain.order == nullptr, strncmp(c.error, "Could not", 9) == 0) << c.what;
    }

    std::string text = set(1) + set(2) + "\r\nbody\r\n";
    Mime::Object object(text.data(), text.size());
    Mime::ArcSignatures chain(object);
    ASSERT_EQ(chain.seals.size(), 2u);
    EXPECT_EQ(chain.seals[0].instance, 1);
    EXPECT_EQ(chain.seals[1].instance, 2);
    // Of the message signatures just the newest is kept, since the verdict checks that one and the
    // seals of all hops.
    EXPECT_EQ(chain.signature.instance, 2);

    // no chain: no key to fetch, and nothing to judge
    std::string plain = "From: a@example.org\r\n\r\nbody\r\n";
    Mime::Object unsealed(plain.data(), plain.size());
    Mime::ArcSignatures none(unsealed);
    // Instance 0 lies below the range of real sets and so marks a message without a chain.
    EXPECT_EQ(none.signature.instance, 0);
    // An empty set of keys is enough here because nothing is looked up. With sets on the message
    // the same argument makes the constructor throw, as the test of dkimpy's chains shows.
    Mime::ArcStatus status(unsealed, none, Mime::ArcPublicKeys());
    EXPECT_EQ(status.status, Mime::cvnone);
    EXPECT_EQ(status.reason, "");
}

TEST(ArcVerifyTest, ChainsOfDkimpy)
{
    const Keys &keys = Keys::get();
    // The "seal" verb adds one set for each service named, so this text has instances 1 to 3, all
    // signed with the one key.
    std::string three =
        dkimpy({"seal", keys.file, keys.record, "one.example", "two.example", "three.example"}, message);
    EXPECT_EQ(validated(three), "pass") << three;

    // the newest seal covers the results of every earlier set
    std::string tampered = three;
    size_t at = tampered.find("i=1; one.example");
    ASSERT_NE(at, std::string::npos);
    // Skips the five characters of "i=1; " and changes "one" to "ONE". The length stays the same,
    // and relaxed canonicalisation lowers the case of field names but not of values, so this alone
    // changes the hash.
    tampered.replace(at + 5, 3, "ONE");
    EXPECT_EQ(validated(tampered), "fail Invalid arc-seal hop[3]: Header hash does not match");

    // the newest message signature is checked before any seal
    std::string body = three;
    // "noon" also stands in the Subject, so the last one is taken, which is in the body. Changing
    // the first would break the header hash of the message signature and give another reason.
    body.replace(body.rfind("noon"), 4, "nine");
    EXPECT_EQ(validated(body), "fail Top AMS invalid: Body hash does not match");

    // a key that was neither found nor failed leaves no verdict
    Mime::Object object(three.data(), three.size());
    Mime::ArcSignatures chain(object);
    Mime::ArcPublicKeys keysmissing;
    // An absent key must not be read as a failed one: a verdict of "fail" would end up in the next
    // seal and end the chain for good, although nobody has looked the key up.
    EXPECT_THROW(Mime::ArcStatus(object, chain, keysmissing), std::runtime_error);
    Mime::ArcPublicKeys failed;
    failed.error("example.org", "sel", "Temporary exception fetching DNS", true);
    // A second error for the same domain and selector does not replace the first. The checks below
    // still find the temporary one, so a caller can still learn that trying again may help.
    failed.error("example.org", "sel", "Permanent error fetching DNS", false);
    ASSERT_EQ(failed.errors.size(), 1u);
    Mime::ArcStatus status(object, chain, failed);
    EXPECT_EQ(status.status, Mime::cvfail);
    EXPECT_EQ(status.reason, "Temporary exception fetching DNS");
    EXPECT_TRUE(status.temporary);

    // the verdict as our Authentication-Results entry: a reason only for a failure
    Mime::AuthenticationResults results("mx.example");
    // `add()` returns the results object, so entries can be chained and are written in the order
    // they were added.
    results.add(status).add(Mime::ArcStatus(object, chain, keysOf(chain)));
    EXPECT_EQ(results.str(true), "mx.example; arc=fail reason=\"Temporary exception fetching DNS\"; arc=pass");
}

// Sets as other systems write them, made by dkimpy with their fields changed before signing. The last column is
// dkimpy's own verdict. An AMS without c= reads as relaxed/relaxed, as dkimpy and the ARC validation suite read it
// (and as every AMS is made), where RFC 6376 would make a DKIM-Signature without c= simple/simple.
TEST(ArcVerifyTest, SetsAsOtherSignersWriteThem)
{
    const Keys &keys = Keys::get();
    using Hops = std::vector<std::vector<std::string>>; // per hop: the service, then arcpeer.py's changes
    // In a change, "ams:" or "as:" picks the message signature or the seal; "+" adds a tag, "-"
    // drops one, and name=value sets one. The hop above the earlier rsa-sha1 seal is written with
    // cv=pass so that the algorithm of hop 1 is the reason for the failure and not an invalid cv
    // in hop 2.
    struct Case
    {
        const char *what;
        Hops hops;
        // `ours` is the whole string `validated()` gives, reason included, as the wording is ours
        // to keep stable.
        const char *ours;
        const char *theirs;
    } cases[] = {
        {"a tag no RFC defines, in the AMS", {{"one.example", "ams:+zz=x1"}}, "pass", "pass"},
        {"a tag no RFC defines, in the seal", {{"one.example", "as:+zz=x1"}}, "pass", "pass"},
        {"tags no RFC defines on two hops",
         {{"one.example", "as:+xq=1", "ams:+xq=1"}, {"two.example", "ams:+tracking=a/b"}},
         "pass",
         "pass"},
        {"an AMS with c=simple/simple", {{"one.example", "ams:simple"}}, "pass", "pass"},
        {"an AMS without c=, signed simple/simple",
         {{"one.example", "ams:simple", "ams:-c"}},
         "fail Top AMS invalid: Body hash does not match",
         "fail"},
        {"an AMS without c=, signed relaxed", {{"one.example", "ams:-c"}}, "pass", "pass"},
        {"a seal without t=", {{"one.example", "as:-t"}}, "pass", "pass"},
        {"an empty element in h=", {{"one.example", "ams:h=from:to::subject"}}, "pass", "pass"},
        {"an AMS signed rsa-sha1",
         {{"one.example", "ams:a=rsa-sha1"}},
         "fail Top AMS invalid: rsa-sha1 is not accepted",
         "fail"},
        {"a seal signed rsa-sha1",
         {{"one.example", "as:a=rsa-sha1"}},
         "fail Invalid arc-seal hop[1]: rsa-sha1 is not accepted",
         "fail"},
        {"an earlier seal signed rsa-sha1",
         {{"one.example", "as:a=rsa-sha1"}, {"two.example", "as:cv=pass"}},
         "fail Invalid arc-seal hop[1]: rsa-sha1 is not accepted",
         "fail"},
        {"an AMS whose h= names ARC-Seal",
         {{"one.example"}, {"two.example", "ams:h=from:to:arc-seal"}},
         "fail Top AMS invalid: ARC-Seal is signed",
         "fail"},
        {"an AMS whose h= names Arc-Seal",
         {{"one.example"}, {"two.example", "ams:h=From:To:Arc-Seal"}},
         "fail Top AMS invalid: ARC-Seal is signed",
         "fail"},
    };
    for (const Case &c : cases)
    {
        std::string text = message;
        // A hop works on the output of the one before, so the instances count up and the newest
        // set ends on top.
        for (const std::vector<std::string> &hop : c.hops)
        {
            std::vector<std::string> arguments = {"craft", keys.file, keys.record};
            arguments.insert(arguments.end(), hop.begin(), hop.end());
            text = dkimpy(arguments, text);
        }
        EXPECT_EQ(validated(text), c.ours) << c.what << "\n" << text;
        // Cut to four characters, which is the length of both "pass" and "fail". The reason that
        // follows is dkimpy's own wording and differs from ours.
        EXPECT_EQ(dkimpy({"verify", keys.record}, text).substr(0, 4), c.theirs) << c.what;
    }
    // a body alike in both canonicalisations: the header alone tells them apart
    std::string spaced = "From: Alice <alice@example.org>\r\nSubject: two  spaces\r\n\r\nHello\r\n";
    std::string text = dkimpy({"craft", keys.file, keys.record, "one.example", "ams:-c"}, spaced);
    EXPECT_EQ(validated(text), "pass") << text;
    EXPECT_EQ(dkimpy({"verify", keys.record}, text), "pass success\n");
}

// A message with neither header fields nor body, or without one of them: nothing to check, and nothing thrown; the
// chain result is none, as dkimpy and the ARC validation suite have it. (An empty text is no message at all: parsing
// it throws "Empty header" before any check.)
TEST(ArcVerifyTest, EmptyMessagesHaveNothingToCheck)
{
    // In turn: an empty header ended by CRLF, the same ended by a bare line feed, a body below an
    // empty header, and a header that ends without an empty line or a body.
    for (const char *text : {"\r\n", "\n", "\r\nHey gang,\r\nThis is a test message.\r\n",
                             "From: Alice <alice@example.org>\r\nSubject: no body\r\n"})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(dkimpy({"verify", Keys::get().record}, text), "none Message is not ARC signed\n");
        Mime::Object object(text, strlen(text));
        Mime::DkimSignatures dkim(object);
        EXPECT_TRUE(dkim.signatures.empty());
        Mime::ArcSignatures chain(object);
        EXPECT_EQ(chain.error, "");
        Mime::ArcStatus status(object, chain, Mime::ArcPublicKeys());
        EXPECT_EQ(status.status, Mime::cvnone);
        Mime::AuthenticationResults results("mx.example");
        // Has to be checked before the status is added in the next step, since `add()` changes
        // this object. Without entries it is written as "none", with one as "arc=none".
        EXPECT_EQ(results.str(true), "mx.example; none");
        EXPECT_EQ(results.add(status).str(true), "mx.example; arc=none");
        // nothing to seal without a From field to sign
        if (object.header.contains("from")) continue;
        std::string value = "mx.example; none";
        Mime::AuthenticationResults own(value.data(), value.size(), true);
        EXPECT_FALSE(Mime::resign(object, Mime::Capabilities::standard(), chain, Mime::ArcPublicKeys(), Keys::key(),
                                  own, 0, false));
    }
    // Parsing fails in the constructor, so there is no object to run the checks of the loop on,
    // and the empty text needs a line of its own.
    EXPECT_THROW(Mime::Object("", 0), Mime::FatalError);
}

TEST(ArcSealTest, ThreeHopsValidateHereAndInDkimpy)
{
    const Keys &keys = Keys::get();
    std::string text = message;
    // The cv= expected of hop 1, 2 and 3: the first has no chain to judge, the others found it
    // intact.
    const char *cvs[] = {"none", "pass", "pass"};
    for (int hop = 1; hop <= 3; ++hop)
    {
        // Feeding the result back in makes the next round judge the sets of the earlier ones, and
        // both verifiers look at the chain after every hop, so a failure points at the hop that
        // caused it.
        text = sealed(text, "hop" + std::to_string(hop) + ".example");
        EXPECT_EQ(validated(text), "pass") << text;
        EXPECT_EQ(dkimpy({"verify", keys.record}, text), "pass success\n") << text;
        std::string seal = field(text, "ARC-Seal");
        // The comparison stops at "t=" because the time of signing and the signature after it
        // change from run to run. The order of the tags before it is part of what is checked.
        EXPECT_EQ(
            seal.rfind("i=" + std::to_string(hop) + "; a=rsa-sha256; s=sel; d=example.org; cv=" + cvs[hop - 1] + "; t=",
                       0),
            0u)
            << seal;
    }
    // the new set stands on top, seal first
    Mime::Object object(text.data(), text.size());
    EXPECT_EQ(object.header.lines[0].key.string(), "ARC-Seal");
    EXPECT_EQ(object.header.lines[1].key.string(), "ARC-Message-Signature");
    EXPECT_EQ(object.header.lines[2].key.string(), "ARC-Authentication-Results");
    // Results passed in as an object follow the "i=3;" directly. The overload that copies the
    // message's own results fields gives "i=1; mx.example" with a blank, as a later test expects.
    EXPECT_EQ(field(text, "ARC-Authentication-Results"), "i=3;hop3.example; spf=pass smtp.mailfrom=alice@example.org");
    std::string signature = field(text, "ARC-Message-Signature");
    EXPECT_EQ(signature.rfind("i=3; a=rsa-sha256; q=dns/txt; c=relaxed/relaxed; t=", 0), 0u) << signature;

    // an earlier set's results changed: the newest seal, which covers them, fails first
    std::string tampered = text;
    size_t at = tampered.find("i=1;hop1.example");
    ASSERT_NE(at, std::string::npos);
    // Skips the four characters of "i=1;" and changes the case of "hop1", leaving the length as it
    // was.
    tampered.replace(at + 4, 4, "HOP1");
    EXPECT_EQ(validated(tampered), "fail Invalid arc-seal hop[3]: Header hash does not match");
    EXPECT_EQ(dkimpy({"verify", keys.record}, tampered).rfind("fail ", 0), 0u);
    // and a hop that gets it seals with cv=fail
    std::string fourth = sealed(tampered, "hop4.example");
    EXPECT_NE(field(fourth, "ARC-Seal").find("cv=fail;"), std::string::npos);
    // The three sets below are still wrong too, but cv= is checked before any hash, so the
    // reported hop is the new one: a seal of instance 4 has to say "pass".
    EXPECT_EQ(validated(fourth), "fail Invalid arc-seal hop[4]: invalid cv");

    // the b= data of a seal verifies the same however it is folded
    for (const char *fold : {"", "\r\n\t", "\r\n      "})
    {
        std::string refolded = text;
        // The newest seal is the first field, so the first "cv=pass" is in it, and searching for
        // "b=" from there finds that seal's signature tag.
        size_t b = refolded.find("b=", refolded.find("cv=pass"));
        size_t end = refolded.find("\r\nARC-Message-Signature:");
        std::string data;
        // Removes the folds our signer made, leaving plain base64. The cast matters because
        // `isspace` is undefined for a negative char.
        for (size_t i = b + 2; i < end; ++i)
            if (!isspace(static_cast<unsigned char>(refolded[i]))) data.push_back(refolded[i]);
        // Puts a fold after every 40 characters of data and steps over it: with the three
        // characters of "\r\n\t" the folds go in at 40, 83, 126 and so on. A 2048-bit signature
        // has 344 characters of base64 and gets 8 folds. The empty fold inserts nothing and leaves
        // one long line.
        for (size_t i = 40; i < data.size(); i += 40 + strlen(fold))
            data.insert(i, fold);
        // Changes the signed message's text but not what the signature covers, as a seal is hashed
        // with its own b= value left out.
        refolded.replace(b + 2, end - b - 2, data);
        EXPECT_EQ(validated(refolded), "pass") << refolded;
        EXPECT_EQ(dkimpy({"verify", keys.record}, refolded), "pass success\n") << refolded;
    }
}

TEST(ArcSealTest, DkimpyChainsResealedHere)
{
    const Keys &keys = Keys::get();
    std::string theirs = dkimpy({"seal", keys.file, keys.record, "one.example", "two.example"}, message);
    // Passing the message back and forth checks more than two chains made apart: our set 3 covers
    // dkimpy's sets 1 and 2, and dkimpy's set 4 covers ours.
    std::string ours = sealed(theirs, "three.example");
    EXPECT_NE(field(ours, "ARC-Seal").find("cv=pass;"), std::string::npos);
    EXPECT_EQ(validated(ours), "pass");
    EXPECT_EQ(dkimpy({"verify", keys.record}, ours), "pass success\n") << ours;
    std::string again = dkimpy({"seal", keys.file, keys.record, "four.example"}, ours);
    EXPECT_EQ(validated(again), "pass");
}

TEST(ArcSealTest, WhatTheSetCovers)
{
    // Puts a signature, a second To and a field that is not signed above the message, to show
    // which lines a set takes in and in what order.
    std::string text = std::string("DKIM-Signature: v=1; a=rsa-sha256; d=example.org; s=sel; h=from; bh=AAAA; "
                                   "b=AAAA\r\nTo: carol@example.net\r\nX-Mailer: none\r\n") +
                       message;
    std::string once = sealed(text, "mx.example");
    Mime::Object object(once.data(), once.size());
    Mime::ArcSignatures chain(object);
    // The names run from the bottom of the header to the top, and To is named twice for its two
    // lines. Verifiers match repeated names from the bottom up, so this order pairs each name with
    // its line. Received and X-Mailer are left out.
    EXPECT_EQ(chain.signature.headers().names, (std::vector<std::string>{"Message-ID", "Subject", "List-Id", "Reply-To",
                                                                         "To", "From", "To", "DKIM-Signature"}));
    EXPECT_EQ(chain.seals.front().cv(), "none");
    // the second set signs neither the first one nor itself
    std::string twice = sealed(once, "mx.example");
    Mime::Object second(twice.data(), twice.size());
    Mime::ArcSignatures secondchain(second);
    // The ARC fields of earlier sets are covered by the seal. Named in h= they would be covered by
    // the message signature too, and a verifier refuses one that names ARC-Seal.
    for (const std::string &name : secondchain.signature.headers().names)
        EXPECT_NE(strncasecmp(name.c_str(), "arc-", 4), 0) << name;

    // a chain that cannot be ordered is not sealed
    std::string broken = as(1) + set(1) + message;
    // Starts as true so that the false checked below can come from `resign()` alone.
    bool done = true;
    EXPECT_EQ(sealed(broken, "mx.example", &done), written(Mime::Object(broken.data(), broken.size())));
    EXPECT_FALSE(done);

    // over-signing lists every name once more, so that nobody can add a field of that name
    Mime::Object plain(text.data(), text.size());
    Mime::ArcSignatures none(plain);
    std::string value = "mx.example; none";
    ASSERT_TRUE(Mime::resign(plain, Mime::Capabilities::standard(), none, Mime::ArcPublicKeys(), Keys::key(),
                             Mime::AuthenticationResults(value.data(), value.size(), true), 0, true));
    std::string over = written(plain);
    Mime::Object oversigned(over.data(), over.size());
    Mime::ArcSignatures overchain(oversigned);
    // The extra copy stands next to the topmost line of its name: To has two lines and is listed
    // three times, once for the lower line and twice for the upper. The surplus name matches
    // nothing now, and a To added later would be hashed in its place and break the signature.
    EXPECT_EQ(
        overchain.signature.headers().names,
        (std::vector<std::string>{"Message-ID", "Message-ID", "Subject", "Subject", "List-Id", "List-Id", "Reply-To",
                                  "Reply-To", "To", "From", "From", "To", "To", "DKIM-Signature", "DKIM-Signature"}));
    EXPECT_EQ(validated(over), "pass");
    EXPECT_EQ(dkimpy({"verify", Keys::get().record}, over), "pass success\n") << over;

    // verifiers match names without regard to case: a copy between "To" and a higher "to" would take that line
    std::string mixed = "to: a@example.net\r\nFrom: Alice <alice@example.org>\r\nTo: b@example.net\r\n\r\nbody\r\n";
    // To the verifier "to" and "To" are one name with two lines, so the surplus copy has to come
    // after both.
    Mime::Object cased(mixed.data(), mixed.size());
    Mime::ArcSignatures unsealed(cased);
    ASSERT_TRUE(Mime::resign(cased, Mime::Capabilities::standard(), unsealed, Mime::ArcPublicKeys(), Keys::key(),
                             Mime::AuthenticationResults(value.data(), value.size(), true), 0, true));
    std::string both = written(cased);
    EXPECT_EQ(validated(both), "pass") << both;
    EXPECT_EQ(dkimpy({"verify", Keys::get().record}, both), "pass success\n") << both;
}

// This overload takes the results from the message itself, from the Authentication-Results fields
// with the given service identifier, and needs no DNS as long as there is no chain to judge. The
// spf=fail of other.example must not get into our set.
TEST(ArcSealTest, SealsOurOwnResultsWithoutDns)
{
    std::string text = std::string("Authentication-Results: other.example; spf=fail smtp.mailfrom=a@b.example\r\n"
                                   "Authentication-Results: mx.example; spf=pass smtp.mailfrom=alice@example.org\r\n"
                                   "Authentication-Results: mx.example; dkim=pass header.i=@example.org\r\n") +
                       message;
    Mime::Object object(text.data(), text.size());
    EXPECT_FALSE(Mime::resign(object, Mime::Capabilities::standard(), Keys::key(), "nobody.example", 0, false));
    // The identifier is compared with regard to case, so this finds no field of ours, just like
    // the unknown service before it. Neither refusal may change the object, since the call that
    // follows seals the same one.
    EXPECT_FALSE(Mime::resign(object, Mime::Capabilities::standard(), Keys::key(), "MX.example", 0, false));
    ASSERT_TRUE(Mime::resign(object, Mime::Capabilities::standard(), Keys::key(), "mx.example", 0, false));
    std::string once = written(object);
    EXPECT_EQ(field(once, "ARC-Authentication-Results"),
              "i=1; mx.example; spf=pass smtp.mailfrom=alice@example.org; dkim=pass header.i=@example.org");
    EXPECT_EQ(validated(once), "pass");

    // with a chain on the message only a DNS context tells the cv= to write, so nothing is sealed
    Mime::Object chained(once.data(), once.size());
    // The fields of mx.example are still on the message, so the refusal comes from the chain and
    // not from a lack of results.
    EXPECT_FALSE(Mime::resign(chained, Mime::Capabilities::standard(), Keys::key(), "mx.example", 0, false));
    EXPECT_EQ(written(chained), once);
}

// RFC 8617 gives a set one results field, so every field of ours goes into it, in order and as it came: its
// comments, its folds and its version stay; only the joins between fields are ours.
TEST(ArcSealTest, EveryResultsFieldOfOursMergedAsItCame)
{
    const Keys &keys = Keys::get();
    // The first field of ours gives the start, with its version if it has one. Of a later one the
    // service identifier is dropped, along with a comment before it such as "(ours)", and its
    // entries are joined on with a semicolon and a fold. A semicolon at the end of a field does
    // not get doubled.
    struct Case
    {
        const char *what;
        std::string fields;
        const char *value; // of the new ARC-Authentication-Results, exactly
    } cases[] = {
        {"arc=none in one field and dkim=pass in the next",
         "Authentication-Results: mx.example; arc=none\r\n"
         "Authentication-Results: other.example; dkim=fail header.d=example.org\r\n"
         "Authentication-Results: mx.example; dkim=pass header.d=example.org (good signature)\r\n",
         "i=1; mx.example; arc=none;\r\n dkim=pass header.d=example.org (good signature)"},
        {"comments, folds and a version kept",
         "Authentication-Results: mx.example 1; (checked first)\r\n\tspf=pass  smtp.mailfrom=alice@example.org\r\n"
         "Authentication-Results: (ours) mx.example; dkim=pass\r\n  header.i=@example.org;\r\n"
         "\tdmarc=pass header.from=example.org\r\n",
         "i=1; mx.example 1; (checked first)\r\n\tspf=pass  smtp.mailfrom=alice@example.org;\r\n dkim=pass\r\n"
         "  header.i=@example.org;\r\n\tdmarc=pass header.from=example.org"},
        {"a field that found nothing adds nothing",
         "Authentication-Results: mx.example; none\r\nAuthentication-Results: mx.example; spf=pass smtp.helo=mx\r\n",
         "i=1; mx.example; spf=pass smtp.helo=mx"},
        {"only fields that found nothing", "Authentication-Results: mx.example; none\r\n", "i=1; mx.example; none"},
        {"a fold of a bare line feed", "Authentication-Results: mx.example; spf=pass\n\tsmtp.helo=mx\r\n",
         "i=1; mx.example; spf=pass\r\n\tsmtp.helo=mx"},
    };
    for (const Case &c : cases)
    {
        std::string text = c.fields + message;
        Mime::Object object(text.data(), text.size());
        ASSERT_TRUE(Mime::resign(object, Mime::Capabilities::standard(), Keys::key(), "mx.example", 0, false))
            << c.what;
        std::string once = written(object);
        Mime::Object again(once.data(), once.size());
        EXPECT_EQ(again.header.lines[2].value.string(), c.value) << c.what;
        // the fields we copied stay where they were
        Mime::Object before(text.data(), text.size());
        EXPECT_EQ(again.header.all("authentication-results").size(), before.header.all("authentication-results").size())
            << c.what;
        EXPECT_EQ(validated(once), "pass") << c.what;
        EXPECT_EQ(dkimpy({"verify", keys.record}, once), "pass success\n") << c.what << "\n" << once;
    }
}

// A hop that found the chain failed ended it (RFC 8617 section 5.1): nobody seals on top, here or in dkimpy's sealer.
TEST(ArcSealTest, AChainThatFailedEndsThere)
{
    const Keys &keys = Keys::get();
    std::string one = sealed(message, "one.example");
    // our own verdict fail, and one that dkimpy's sealer wrote
    std::string broken = one;
    // Changes the body through the last "noon", so the message signature of set 1 no longer fits
    // and our hop has a failure to report.
    broken.replace(broken.rfind("noon"), 4, "nine");
    std::string ours = sealed(broken, "two.example");
    ASSERT_NE(field(ours, "ARC-Seal").find("cv=fail;"), std::string::npos);
    // Here the chain below is intact and just the new seal claims a failure. Both texts have to be
    // treated alike, because the newest seal's word is what ends a chain.
    std::string theirs = dkimpy({"craft", keys.file, keys.record, "two.example", "as:cv=fail"}, one);
    ASSERT_NE(field(theirs, "ARC-Seal").find("cv=fail;"), std::string::npos);
    for (const std::string &ended : {ours, theirs})
    {
        EXPECT_EQ(dkimpy({"verify", keys.record}, ended).rfind("ended ARC-Seal[2] reported failure", 0), 0u) << ended;
        bool done = true;
        EXPECT_EQ(sealed(ended, "three.example", &done), written(Mime::Object(ended.data(), ended.size())));
        EXPECT_FALSE(done);
        // The overload without DNS gives up when the message has no results of the service. A
        // field for three.example is put on top so that the refusal can be traced to the ended
        // chain.
        std::string stamped = "Authentication-Results: three.example; arc=fail\r\n" + ended;
        Mime::Object object(stamped.data(), stamped.size());
        EXPECT_FALSE(Mime::resign(object, Mime::Capabilities::standard(), Keys::key(), "three.example", 0, false));
        EXPECT_EQ(written(object), stamped);
    }
    // an earlier seal's fail with a newer pass on top is a broken chain, not an ended one: the next seal says fail
    std::string late = dkimpy({"craft", keys.file, keys.record, "four.example", "as:cv=pass"}, theirs);
    // The newest seal is now number 3 and says "pass", so the chain does not count as ended,
    // although the "fail" of seal 2 makes it invalid.
    std::string fourth = sealed(late, "five.example");
    EXPECT_NE(field(fourth, "ARC-Seal").find("i=4; a=rsa-sha256; s=sel; d=example.org; cv=fail;"), std::string::npos);
}

TEST(ArcSealTest, UnresignTakesTheNewestSetsOfTheServices)
{
    // Instance 1 belongs to one.example, 2 and 3 to two.example.
    std::string text = sealed(sealed(sealed(message, "one.example"), "two.example"), "two.example");
    Mime::Object full(text.data(), text.size());
    const size_t lines = full.header.size();
    struct Case
    {
        std::vector<std::string> services;
        // Counted in header lines, three for a set.
        size_t removed;
        size_t sets;
    } cases[] = {
        {{"two.example"}, 6, 1},
        {{"one.example"}, 0, 3},
        {{"two.example", "one.example"}, 9, 0},
        {{"TWO.example"}, 0, 3},
        {{}, 0, 3},
    };
    // Sets are taken off from the newest down until one belongs to a service not listed. With
    // two.example instances 3 and 2 go, which is 6 lines. With one.example nothing goes, as
    // instance 3 is not its own, and taking out instance 1 from below would break the chain. Case
    // counts here as well, and an empty list removes nothing.
    for (const Case &c : cases)
    {
        Mime::Object object(text.data(), text.size());
        Mime::unresign(object, c.services);
        EXPECT_EQ(lines - object.header.size(), c.removed) << c.services.size();
        std::string left = written(object);
        Mime::Object again(left.data(), left.size());
        EXPECT_EQ(Mime::ArcSealOrder(again.header).seals.size(), c.sets);
        // With no set left the verdict would be "none", so there is no chain to validate. Where
        // sets remain they must still pass, since a seal covers the sets up to its own and not the
        // ones taken off.
        if (c.sets != 0)
        {
            EXPECT_EQ(validated(left), "pass");
        }
        EXPECT_TRUE(again.header.contains("from"));
    }
    // plain Authentication-Results stay, and a chain without order loses nothing
    std::string broken = std::string("Authentication-Results: two.example; none\r\n") + as(1) + text;
    Mime::Object object(broken.data(), broken.size());
    size_t before = object.header.size();
    Mime::unresign(object, {"two.example"});
    EXPECT_EQ(object.header.size(), before);
}
