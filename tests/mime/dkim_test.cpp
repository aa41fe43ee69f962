// DKIM: the signature field, canonical forms, keys, signing and verification, against dkimpy and opendkim.
#include "dns/dkimrecords.h"
#include "fixtures/command.h"
#include "foundation/filter/string.h"
#include "mime/algorithm.h"
#include "mime/canonicalization.h"
#include "mime/canonicalizedbody.h"
#include "mime/canonicalizedheader.h"
#include "mime/capabilities.h"
#include "mime/dkimheader.h"
#include "mime/dkimkey.h"
#include "mime/dkimsignature.h"
#include "mime/dkimsignatures.h"
#include "mime/keyrecords.h"
#include "mime/object.h"
#include "mime/signaturestatus.h"
#include "mime/verificationcache.h"
#include "openssl/publickey.h"

#include <arpa/nameser.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace Norvander;
using Mime::DkimSignature;

namespace
{

using Fixtures::run;

// A file that cannot be opened gives an empty string and no error, so a command that wrote no file
// shows up only where its text is used.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a command started next reads it. Old content is replaced, so callers can use the same
// file name again.
void spill(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

/// A scratch directory of the test binary, removed at exit.
const std::string &scratch()
{
    // Runs once, on the first call. mkdtemp writes the final name over the X characters, so the
    // template must be a writable array and not a pointer to a literal.
    static const std::string directory = []
    {
        char path[] = "/tmp/kestrom-dkim-XXXXXX";
        if (mkdtemp(path) == nullptr) throw std::runtime_error("mkdtemp failed");
        return std::string(path);
    }();
    // Declared after directory on purpose: statics are destroyed in reverse order of construction,
    // so the string is still there when this destructor builds its command.
    static struct Remover
    {
        ~Remover() { (void)system(("rm -rf " + directory).c_str()); }
    } remover;
    return directory;
}

/// A 2048-bit key made once per binary: its PKCS #1 PEM, and its public key as a record's p= text.
struct Keys
{
    // pkcs8 is the same private key as pkcs1 in the other PEM wrapping. bare is the base64 of
    // pkcs1 without the BEGIN and END lines, with two blanks in place of each line break, to test
    // a key that was pasted as one line.
    std::string pkcs1, pkcs8, bare, p;
    static const Keys &get()
    {
        // The first call also leaves key.pem in the scratch directory. The Python scripts and the
        // opendkim command open that file by name, so a test that uses them has to call get()
        // first.
        static const Keys keys = []
        {
            Keys k;
            const std::string &dir = scratch();
            run("openssl genrsa -traditional -out " + dir + "/key.pem 2048 2>/dev/null");
            run("openssl pkcs8 -topk8 -nocrypt -in " + dir + "/key.pem -out " + dir + "/key8.pem");
            k.pkcs1 = slurp(dir + "/key.pem");
            k.pkcs8 = slurp(dir + "/key8.pem");
            std::istringstream lines(k.pkcs1);
            // rfind with position 0 can match only at the start of the line, so this drops the
            // lines that begin with five dashes and keeps the base64 ones.
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("-----", 0) != 0) k.bare += line + "  ";
            std::string pub = run("openssl rsa -in " + dir + "/key.pem -pubout 2>/dev/null");
            std::istringstream publines(pub);
            for (std::string line; std::getline(publines, line);)
                if (line.rfind("-----", 0) != 0) k.p += line;
            return k;
        }();
        return keys;
    }
};

// Each call makes a new key object from the one shared PEM, so signatures made through different
// calls verify with the same Keys::get().p.
Mime::DkimKey key(const char *selector = "sel", const char *algorithm = "rsa-sha256")
{
    return Mime::DkimKey(Dns::Hostname("example.org"), selector, Keys::get().pkcs1.c_str(), algorithm, false);
}

// Has what the canonical forms treat differently: blanks before a fold and at a line end, a tab
// within a line, and empty lines at the end of the body.
const char *const message = "Received: from relay by mx\r\n"
                            "From: Alice <alice@example.org>\r\n"
                            "To: Bob <bob@example.net>\r\n"
                            "Subject: Lunch  \r\n\ton Friday\r\n"
                            "Date: Fri, 11 Jul 2003 21:00:37 -0700\r\n"
                            "Message-ID: <1@example.org>\r\n"
                            "\r\n"
                            "Hi Bob,  \r\n"
                            "\r\n"
                            "shall we\tmeet at noon?\r\n"
                            "\r\n\r\n";

// Gives the message as it would be sent, with the signature fields that sign has put into the
// header. Tests parse this text again, so that verification starts from bytes and not from the
// object that was signed.
std::string written(const Mime::Object &object)
{
    std::string text;
    Filter::String sink(&text);
    object.encode(Mime::Capabilities::standard(), &sink, false);
    return text;
}

/// The status of the first DKIM-Signature of the text, verified with the key.
std::pair<const char *, std::string> verify(const std::string &text, const std::string &p)
{
    Mime::Object object(text.data(), text.size());
    Mime::DkimSignatures all(object);
    // This literal is not one of the Status constants. Callers compare the first member as a
    // pointer, so it equals none of them and a missing signature cannot look like a verdict.
    if (all.signatures.empty()) return {"no signature", ""};
    OpenSSL::PublicKey publickey(p);
    // Starts out as permerror without a reason, so a pass has to come from initialize. The key is
    // handed in directly, which leaves out the checks of a DNS record; those are tested through
    // Records.
    Mime::DkimStatus status(*all.signatures.front(), Mime::Status::permerror, nullptr);
    const char *result = status.initialize(object, *all.signatures.front(), publickey, false);
    // A null reason becomes an empty string, because std::string cannot be built from a null
    // pointer.
    return {result, status.reason == nullptr ? "" : status.reason};
}

// Runs any Python script, with the path of the input as sys.argv[1]. Standard error is part of the
// result, so a traceback appears in the failure message, and a stray warning breaks an exact
// comparison. Both files are overwritten by the next call.
std::string dkimpy(const std::string &script, const std::string &input)
{
    const std::string &dir = scratch();
    spill(dir + "/script.py", script);
    spill(dir + "/input.eml", input);
    return run("/usr/bin/python3 " + dir + "/script.py " + dir + "/input.eml 2>&1");
}

/// Key records as a DNS answer would carry them, one TXT record each.
class Records
{
public:
    // ns_initparse does not copy the answer but stores pointers into it, so _wire must be filled
    // before the call and must stay unchanged while _message is in use.
    explicit Records(std::vector<std::string> texts) : _wire(keyAnswer(texts))
    {
        if (ns_initparse(_wire.data(), static_cast<int>(_wire.size()), &_message) != 0)
            throw std::runtime_error("bad test answer");
        // The index is the position in the answer, so records[i] belongs to texts[i].
        for (size_t i = 0; i < texts.size(); ++i)
            records.emplace_back(&_message, static_cast<int>(i));
    }
    std::vector<Dns::DkimRecord> records;

private:
    std::vector<unsigned char> _wire;
    ns_msg _message;
};

} // namespace

TEST(DkimSignatureTest, ParsesTagLists)
{
    // Blanks around a colon in h= are not part of the names, while the fold inside b= stays in the
    // value as it was written.
    const char *text = "v=1; a=rsa-sha256; d=example.org; s=sel; h=From : To:Subject; bh=YWJj; b=ZGVm\r\n ZWY=";
    DkimSignature sig(text, strlen(text), true, false);
    EXPECT_EQ(sig.domain(), "example.org");
    // The text has no i= tag, so the identity is derived from d=: an empty local part, the @ and
    // the domain.
    EXPECT_EQ(sig.auid(), "@example.org");
    EXPECT_EQ(sig.headers().names, (std::vector<std::string>{"From", "To", "Subject"}));
    EXPECT_EQ(sig.signature(), "ZGVm\r\n ZWY=");
    // A semicolon and blanks after the last tag must not add an empty tag.
    std::string semicolon = std::string(text) + ";  ";
    DkimSignature again(semicolon.data(), semicolon.size(), true, false);
    EXPECT_EQ(again.tags(), sig.tags());
    EXPECT_EQ(again.auid(), sig.auid());

    // The third member is the strict flag of the constructor. The repeated v= is refused even
    // without it, while missing tags are an error only with it, as the lenient parse of "v=1;
    // foo=bar" below shows.
    struct Case
    {
        const char *text;
        bool strict;
        const char *error;
    } cases[] = {
        {"", true, "header is incomplete"},
        {"v=1; v=1", false, "duplicate names"},
        {"v=1; foo=bar", true, "header is incomplete"}, // an unknown tag is no error, a missing one is
        {"v=1; a", true, "header is incomplete"},
        {"v=1; b=; a=rsa-sha256", true, "dkim header is invalid"},
        {"v=1; t=9999999999; a=rsa-sha1", true, "dkim header is invalid"},
    };
    for (const Case &c : cases)
    {
        // Caught by hand and not with EXPECT_THROW, because the message has to match as well; the
        // different kinds of bad input share one exception type.
        try
        {
            DkimSignature parsed(c.text, strlen(c.text), c.strict, false);
            ADD_FAILURE() << c.text << " parsed";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), c.error) << c.text;
        }
    }
    // Without any tag the domain is empty too, which leaves only the @ of the derived identity.
    DkimSignature empty("", 0, false, false);
    EXPECT_EQ(empty.auid(), "@");
    const char *lenient = "v=1; foo=bar";
    EXPECT_EQ(DkimSignature(lenient, strlen(lenient), false, false).str(true), lenient);

    // tags that no RFC defines are passed over by verifiers, and kept: the line is written back as it came
    const char *unknown = "v=1; a=rsa-sha256; d=example.org; s=sel; h=from; bh=AAAA; x_vendor=any value/9; b=AAAA";
    DkimSignature extra(unknown, strlen(unknown), true, false);
    EXPECT_EQ(extra.tags().at("x_vendor"), "any value/9");
    EXPECT_EQ(extra.str(true), unknown);
    // empty elements of h= name no field
    for (const char *list : {"to::date", ":to: :date", "to:date:"})
    {
        std::string text = std::string("v=1; a=rsa-sha256; d=example.org; s=sel; h=") + list + "; bh=AAAA; b=AAAA";
        DkimSignature parsed(text.data(), text.size(), true, false);
        EXPECT_EQ(parsed.headers().names, (std::vector<std::string>{"to", "date"})) << list;
    }
}

TEST(DkimSignatureTest, ValuesAreNormalisedAndWrittenBack)
{
    // Traces each normalisation: t=000123 becomes 123, an empty l= becomes 0, =78 is the code of x
    // and makes dns/txt, and z= is split at the bar with =20 read as a blank. The second h= wins,
    // and both places are then written with its value.
    const char *text = "t=000123; l=; q=dns/t=78t; v=1; h=a; h=b; z=From:a=20b|To:c; i=user@sub.example.org";
    DkimSignature sig(text, strlen(text), false, false);
    DkimSignature strict(text, strlen(text), true, true);
    EXPECT_EQ(strict.timestamp(), "123");
    EXPECT_EQ(strict.length(), "0");
    EXPECT_EQ(strict.querymethods(), "dns/txt");
    EXPECT_EQ(strict.headers().names, std::vector<std::string>{"b"});
    EXPECT_EQ(strict.copied(), (std::vector<std::string>{"From:a b", "To:c"}));
    // There is no d= tag here. With both flags set auid gives a bare @ although str still writes
    // the i= tag; with both flags off it gives the tag's value.
    EXPECT_EQ(strict.auid(), "@");
    EXPECT_EQ(strict.str(true), "t=123; l=0; q=dns/txt; v=1; h=b; h=b; z=From:a=20b|To:c; i=user@sub.example.org");
    EXPECT_EQ(sig.auid(), "user@sub.example.org");

    DkimSignature built;
    // With true as the last argument names are listed once more than given. The surplus entry
    // signs the absence of another such field, so that one added later breaks the signature.
    built.headers("a:b", 3, true);
    EXPECT_EQ(built.headers().names, (std::vector<std::string>{"a", "a", "b", "b"}));
    // A new call replaces the former list and does not add to it.
    built.headers("a:A", 3, true);
    EXPECT_EQ(built.headers().names, (std::vector<std::string>{"a", "a", "A", "A"}));
    DkimSignature split;
    // The first a stays single because the name comes again, and the extra entry follows the later
    // a. To:From:to shows the same for names that differ only in case.
    split.headers("a:b:a", 5, true);
    EXPECT_EQ(split.headers().names, (std::vector<std::string>{"a", "b", "b", "a", "a"}));
    split.headers("To:From:to", 10, true);
    EXPECT_EQ(split.headers().names, (std::vector<std::string>{"To", "From", "From", "to", "to"}));
    built.report(true);
    // The blank is written as =20, since a plain one could be taken for folding. The tags come out
    // in the order in which they were first set, and report(false) removes r= again without moving
    // the others.
    built.querymethods("dns/a b");
    EXPECT_EQ(built.str(true), "h=a:a:A:A; r=y; q=dns/a=20b");
    built.report(false);
    EXPECT_EQ(built.str(true), "h=a:a:A:A; q=dns/a=20b");

    // many long names fold at single blanks before column 74
    std::string names;
    // Twelve names of 19 or 20 characters and eleven colons make 241 characters, so the list has
    // to be folded several times.
    for (int i = 0; i < 12; ++i)
        names += (i ? ":" : "") + std::string("X-Long-Field-Name-") + std::to_string(i);
    built.headers(names.data(), names.size(), false);
    std::string list = Mime::DkimHeaderFields(names.data(), names.size()).str(true);
    EXPECT_EQ(list.find("  "), std::string::npos);
    // Starts at 2 to leave room for two characters before the list; each blank is a place to fold
    // and begins a new line at 0.
    size_t column = 2;
    for (char c : list)
    {
        column = c == ' ' ? 0 : column + 1;
        EXPECT_LE(column, 74u);
    }
    // Reading the folded list back must give the twelve names again, so the blanks put in for
    // folding do not become part of a name.
    EXPECT_EQ(Mime::DkimHeaderFields(list.data(), list.size()).names.size(), 12u);
}

// The two fields differ only in d=, and the searched one is the lower. A match by selector or by
// position would return the wrong line; a value that no field has gives an empty result.
TEST(DkimSignatureTest, FindsItsOwnLine)
{
    std::string text = std::string("DKIM-Signature: v=1; a=rsa-sha256; d=a.org; s=x; h=from; bh=AA; b=BB\r\n") +
                       "DKIM-Signature: v=1; a=rsa-sha256; d=b.org; s=x; h=from; bh=AA; b=BB\r\n" +
                       "From: a@b.org\r\n\r\nbody\r\n";
    Mime::Object object(text.data(), text.size());
    const char *value = "v=1; a=rsa-sha256; d=b.org; s=x; h=from; bh=AA; b=BB";
    DkimSignature sig(value, strlen(value), true, false);
    EXPECT_EQ(sig.original(object.header).string(), value);
    const char *other = "v=1; a=rsa-sha256; d=c.org; s=x; h=from; bh=AA; b=BB";
    EXPECT_TRUE(DkimSignature(other, strlen(other), true, false).original(object.header).empty());
}

TEST(DkimSignatureTest, IsTheHeaderFieldTypeOfItsName)
{
    Mime::Header header;
    header.append("DKIM-Signature", "v=1;a=rsa-sha256;  d=example.org; s=sel; h=From; bh=AA==; b=BB==");
    header.append("dkim-signature", "v=1; unknown=1");
    ASSERT_EQ(header.size(), 2u);
    // The first value was parsed and written anew: one blank after each semicolon and a fold
    // before b=. That shows that append goes through the signature type and does not store the
    // text as given.
    EXPECT_EQ(header.lines[0].value.string(), "v=1; a=rsa-sha256; d=example.org; s=sel; h=From; bh=AA==;\r\n b=BB==");
    EXPECT_TRUE(header.lines[0].valid());
    // The second value cannot be parsed as a signature. It stays in the header with its own text
    // and is only marked as not valid; the lower-case name still selects the same type.
    EXPECT_FALSE(header.lines[1].valid());
    EXPECT_EQ(header.lines[1].value.string(), "v=1; unknown=1");
}

TEST(DkimCanonicalTest, ExamplesOfTheRfc)
{
    // RFC 6376 3.4.5
    // (the header model refuses a blank before the colon, so the sink reads the second line as it stands)
    std::string text = "A: X\r\nB : Y\t\r\n\tZ  \r\n\r\n C \r\nD \t E\r\n\r\n\r\n";
    Mime::Object object(text.data(), text.size());
    Mime::Capabilities received(true);
    // The second argument is true for the simple form and false for the relaxed one.
    Mime::CanonicalizedHeader relaxed(received, false), simple(received, true);
    relaxed.add(object.header.lines.front());
    simple.add(object.header.lines.front());
    const char *second = "B : Y\t\r\n\tZ  \r\n";
    relaxed.add(second, strlen(second));
    // The line is handed over without its last CR LF, and the expected text has none at the end
    // either. The relaxed sink gets the line with CR LF and drops it along with the blanks before
    // it.
    simple.add(second, strlen(second) - 2);
    // For "B : Y\t\r\n\tZ  " the name becomes lower case, the blanks around the colon go, and the
    // tab, fold and tab between Y and Z become one blank.
    EXPECT_EQ(relaxed.text(), "a:X\r\nb:Y Z");
    EXPECT_EQ(simple.text(), "A: X\r\nB : Y\t\r\n\tZ  ");
    // Relaxed reduces a run of blanks to one and removes those at line ends, but keeps the single
    // blank at the start of " C". Both forms drop the two empty lines at the end.
    EXPECT_EQ(Mime::CanonicalizedBody(received, object.body, false).text(), " C\r\nD E\r\n");
    EXPECT_EQ(Mime::CanonicalizedBody(received, object.body, true).text(), " C \r\nD \t E\r\n");

    // Two blanks and a CR LF vanish in the relaxed form because the trimmed line is empty and then
    // counts as an empty line at the end. A last line without CR LF gets one in both forms.
    struct Case
    {
        const char *body;
        bool simple;
        const char *canonical;
    } cases[] = {
        {"", true, "\r\n"},
        {"", false, ""}, // not CRLF: RFC 6376 errata
        {"\r\n\r\n", false, ""},
        {"  \r\n", false, ""},
        {"text\r\n\r\n\r\n", true, "text\r\n"},
        {"text\r\n\r\n\r\n", false, "text\r\n"},
        {"end  \t\r\ntwo  in", false, "end\r\ntwo in\r\n"},
        {"no newline", true, "no newline\r\n"},
    };
    for (const Case &c : cases)
    {
        std::string message = std::string("From: a@b.org\r\n\r\n") + c.body;
        Mime::Object one(message.data(), message.size());
        EXPECT_EQ(Mime::CanonicalizedBody(received, one.body, c.simple).text(), c.canonical)
            << c.body << (c.simple ? " simple" : " relaxed");
    }
    // the well-known digests of an empty body
    std::string empty = "From: a@b.org\r\n\r\n";
    Mime::Object none(empty.data(), empty.size());
    Mime::Algorithm sha256("rsa-sha256");
    // The digests differ although both bodies are empty: simple hashes the two bytes CR LF,
    // relaxed hashes no bytes at all.
    EXPECT_EQ(Mime::BodyHash(Mime::CanonicalizedBody(received, none.body, true), sha256, 0).text(),
              "frcCV1k9oG9oKj3dpUqdJg1PxRT2RSN/XKdLCPjaYaY=");
    EXPECT_EQ(Mime::BodyHash(Mime::CanonicalizedBody(received, none.body, false), sha256, 0).text(),
              "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    // The canonical body is ten bytes long, eight letters and CR LF. A limit of 5 hashes only
    // "abcde", while 0 means no limit and so equals a limit of 10.
    std::string five = "From: a@b.org\r\n\r\nabcdefgh\r\n";
    Mime::Object longer(five.data(), five.size());
    Mime::CanonicalizedBody body(received, longer.body, true);
    EXPECT_EQ(Mime::BodyHash(body, sha256, 5).text(), "NrvlDtloQdEEQ7y2cNZVTwo0t2G+Z+ycSorSwMRMpCw=");
    EXPECT_EQ(Mime::BodyHash(body, sha256, 0).text(), Mime::BodyHash(body, sha256, 10).text());
}

TEST(DkimCanonicalTest, NakedSignatureAndRepeatedFields)
{
    // Only the value of the b= tag is cut out; the tag itself, and all text around it, has to
    // stay. The rows make sure that neither bh= nor the "b=" inside the value of z= is mistaken
    // for it.
    struct Case
    {
        const char *value, *naked;
    } cases[] = {
        {"v=1; b=abc\r\n def; bh=xyz", "v=1; b=; bh=xyz"},
        {"v=1; bh=xyz; b=abc", "v=1; bh=xyz; b="},
        {"v=1; z=a:b=c; b= abc", "v=1; z=a:b=c; b="},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Mime::NakedSignature(c.value, strlen(c.value)).text(), c.naked);

    std::string text = "Received: 1\r\nFrom: a@b.org\r\nReceived: 2\r\n\r\n";
    Mime::Object object(text.data(), text.size());
    Mime::VerificationCache cache(object);
    // Fields are handed out from the bottom of the header upwards, and each one only once. When a
    // name is asked for more often than it occurs the result is null, which is what the surplus
    // names in h= rely on.
    Mime::ShrinkingHeader header(cache);
    Mime::IString received("received");
    EXPECT_EQ(header.next(received)->value.string(), "2");
    EXPECT_EQ(header.next(received)->value.string(), "1");
    EXPECT_EQ(header.next(received), nullptr);
}

TEST(DkimKeyTest, KeysInEveryForm)
{
    // The same key in three notations must give the same public key, which is compared as PEM with
    // the one from key().
    const Keys &keys = Keys::get();
    for (const std::string *text : {&keys.pkcs1, &keys.pkcs8, &keys.bare})
    {
        Mime::DkimKey k(Dns::Hostname("example.org"), "sel", text->c_str(), nullptr, false);
        EXPECT_EQ(k.algorithm(), "rsa-sha256");
        EXPECT_EQ(OpenSSL::PublicKey(k).pem(), OpenSSL::PublicKey(key()).pem());
    }
    const std::string &dir = scratch();
    // opendkim-genkey writes gen.private into the current directory, hence the cd.
    run("cd " + dir + " && opendkim-genkey -b 1024 -d example.org -s gen");
    std::string genkey = slurp(dir + "/gen.private");
    Mime::DkimKey generated(Dns::Hostname("example.org"), "gen", genkey.c_str(), "sha1", true);
    EXPECT_EQ(generated.algorithm(), "rsa-sha1");

    // The expected names show the fallback: "SHA1" in capitals and the unsupported "rsa-sha512"
    // are not refused but become rsa-sha256, while "rsa-sha1" is kept.
    struct Case
    {
        const char *algorithm, *normalised;
    } cases[] = {{"SHA1", "rsa-sha256"}, {"rsa-sha512", "rsa-sha256"}, {"rsa-sha1", "rsa-sha1"}, {"", "rsa-sha256"}};
    for (const Case &c : cases)
        EXPECT_EQ(key("sel", c.algorithm).algorithm(), c.normalised) << c.algorithm;
    EXPECT_THROW(Mime::DkimKey(Dns::Hostname("example.org"), "sel", "not a key", nullptr, false), std::runtime_error);

    std::unique_ptr<Mime::DkimKey> source = std::make_unique<Mime::DkimKey>(key());
    Mime::DkimKey copy(*source);
    // one OpenSSL key for all copies, so that its setup is not made again per message; it outlives the source
    EXPECT_EQ(copy.key(), source->key());
    source.reset();
    std::string text = message;
    Mime::Object object(text.data(), text.size());
    EXPECT_TRUE(Mime::sign(object, Mime::Capabilities::standard(), copy, 0, false, Mime::Canonicalization("")));

    EXPECT_EQ(Mime::Algorithm("RSA-SHA256").digest, Mime::Algorithm::sha256);
    // Unlike DkimKey, Algorithm has no fallback: a name that it does not support is an exception.
    // Its match ignores case, as the line above shows.
    EXPECT_THROW(Mime::Algorithm(""), std::runtime_error);
    EXPECT_THROW(Mime::Algorithm("ed25519-sha256"), std::runtime_error);
    // A single word sets the header form and leaves the body at simple; a null pointer gives
    // simple for both. When there is a slash, both sides must be known words, so "/simple" and
    // "relaxed/" throw.
    EXPECT_EQ(Mime::Canonicalization("relaxed").name(), "relaxed/simple");
    EXPECT_EQ(Mime::Canonicalization("Relaxed/RELAXED").name(), "relaxed/relaxed");
    EXPECT_EQ(Mime::Canonicalization(nullptr).name(), "simple/simple");
    for (const char *bad : {"relax/simple", "/simple", "relaxed/"})
        EXPECT_THROW(Mime::Canonicalization{bad}, std::runtime_error) << bad;
}

TEST(DkimSignTest, SignedFieldsAndLayout)
{
    std::string text = "From: a@example.org\r\nTo: b@example.net\r\nTo: c@example.net\r\nX-Campaign: 7\r\n"
                       "X-Mailer: m\r\nSubject: s\r\nDate: d\r\n\r\nbody\r\n";
    Mime::Object object(text.data(), text.size());
    Mime::DkimKey k = key();
    // The list names two fields to sign on top of the usual ones. "to" is in lower case, to show
    // that the match ignores case, and X-Mailer is not listed and must stay unsigned.
    ASSERT_TRUE(Mime::sign(object, Mime::Capabilities::standard(), k, {"X-Campaign", "to"}, 0, true,
                           Mime::Canonicalization("relaxed/relaxed")));
    Mime::DkimSignatures all(object);
    ASSERT_EQ(all.signatures.size(), 1u);
    const DkimSignature &sig = *all.signatures.front();
    // Each name stands once more than the field occurs: To has two fields and three entries, the
    // others one field and two entries.
    EXPECT_EQ(sig.headers().names, (std::vector<std::string>{"Date", "Date", "Subject", "Subject", "X-Campaign",
                                                             "X-Campaign", "To", "To", "To", "From", "From"}));
    // An expiry of 0 means that no x= tag is written.
    EXPECT_TRUE(sig.expiration().empty());
    std::string b = sig.signature();
    std::vector<size_t> pieces;
    // Collects the lengths of the pieces between folds. CR, LF and the blank follow one another,
    // so a piece can have length zero, and those are left out.
    for (size_t start = 0, blank; start < b.size(); start = blank + 1)
    {
        blank = b.find_first_of(" \r\n", start);
        if (blank == std::string::npos) blank = b.size();
        if (blank > start) pieces.push_back(blank - start);
    }
    // The sum is 344, the base64 length of the 256 bytes that a 2048-bit key gives. The first
    // piece is two shorter than a full one because "b=" stands on the same line.
    EXPECT_EQ(pieces, (std::vector<size_t>{72, 74, 74, 74, 50}));
    for (std::istringstream lines(written(object)); !lines.eof();)
    {
        std::string line;
        std::getline(lines, line);
        // getline removes only the LF, so the CR is counted and 79 allows 78 characters of text.
        EXPECT_LE(line.size(), 79u) << line;
    }

    // signing again with the same key keeps one signature; another selector's stays
    ASSERT_TRUE(Mime::sign(object, Mime::Capabilities::standard(), key("other"), 1999999999, false,
                           Mime::Canonicalization("")));
    // The first signature for sel is removed and the new one goes on top, so sel comes before
    // other. Without the removal there would be three.
    ASSERT_TRUE(Mime::sign(object, Mime::Capabilities::standard(), k, 0, false, Mime::Canonicalization("")));
    Mime::DkimSignatures after(object);
    ASSERT_EQ(after.signatures.size(), 2u);
    EXPECT_EQ(after.signatures[0]->selector(), "sel");
    EXPECT_EQ(after.signatures[1]->selector(), "other");
    EXPECT_EQ(after.signatures[1]->expiration(), "1999999999");

    // A From field without a value cannot be signed. sign then returns false and has to leave the
    // header with its two fields, without a partly made signature.
    std::string nofrom = "From: \r\nTo: b@example.net\r\n\r\nbody\r\n";
    Mime::Object unsignable(nofrom.data(), nofrom.size());
    EXPECT_FALSE(Mime::sign(unsignable, Mime::Capabilities::standard(), k, 0, false, Mime::Canonicalization("")));
    EXPECT_EQ(unsignable.header.size(), 2u);
}

TEST(DkimVerifyTest, RoundTripsAndTampering)
{
    const Keys &keys = Keys::get();
    for (const char *c : {"simple/simple", "simple/relaxed", "relaxed/simple", "relaxed/relaxed"})
    {
        // An empty body is the case where simple and relaxed differ most, as CR LF or nothing is
        // hashed. The other body has blanks and an empty line at its end.
        for (const char *body : {"", "line  \r\n\r\n"})
        {
            std::string text = std::string("From: a@example.org\r\nSubject: x\r\n\r\n") + body;
            Mime::Object object(text.data(), text.size());
            ASSERT_TRUE(Mime::sign(object, Mime::Capabilities::standard(), key(), 0, false, Mime::Canonicalization(c)));
            std::string signedtext = written(object);
            EXPECT_EQ(verify(signedtext, keys.p).first, Mime::Status::pass) << c << signedtext;

            std::string tampered = signedtext;
            // The changed subject leaves the body alone and the appended line leaves the header
            // alone, so the reason shows which of the two checks failed.
            tampered.replace(tampered.find("Subject: x"), 10, "Subject: y");
            EXPECT_EQ(verify(tampered, keys.p).second, "Header hash does not match") << c;
            tampered = signedtext + "more\r\n";
            EXPECT_EQ(verify(tampered, keys.p).second, "Body hash does not match") << c;
        }
    }
    // spacing of a signed line: only relaxed header canonicalisation takes it
    for (const char *c : {"simple/relaxed", "relaxed/relaxed"})
    {
        std::string text = "From: a@example.org\r\nSubject: a b\r\n\r\nbody\r\n";
        Mime::Object object(text.data(), text.size());
        ASSERT_TRUE(Mime::sign(object, Mime::Capabilities::standard(), key(), 0, false, Mime::Canonicalization(c)));
        std::string respaced = written(object);
        respaced.replace(respaced.find("Subject: a b"), 12, "Subject:  a   b");
        // Relaxed reads "Subject:  a   b" as "subject:a b", the same as before the change. The
        // first letter of c tells the header form, and the body form plays no part here.
        EXPECT_EQ(verify(respaced, keys.p).first, c[0] == 'r' ? Mime::Status::pass : Mime::Status::fail) << c;
    }
}

// The signatures of one message share the index of its header and its body hashes: each verdict must be the one it
// gets alone, whatever the others canonicalise and whichever came first.
TEST(DkimVerifyTest, SignaturesOfOneMessageShareOneCache)
{
    const Keys &keys = Keys::get();
    const std::string &dir = scratch();
    // dkimpy signs on top of its own signatures, two of them with equal canonicalisations
    std::string script = "import sys, dkim\n"
                         "msg = open(sys.argv[1], 'rb').read()\n"
                         "key = open('" +
                         dir +
                         "/key.pem', 'rb').read()\n"
                         "for c in ['simple/simple', 'relaxed/relaxed', 'simple/relaxed', 'relaxed/simple', "
                         "'relaxed/relaxed']:\n"
                         "    h, b = c.encode().split(b'/')\n"
                         "    msg = dkim.sign(msg, b'sel', b'example.org', key, canonicalize=(h, b),\n"
                         "                    include_headers=[b'from', b'subject']) + msg\n"
                         "sys.stdout.write(msg.decode())\n";
    // The signatures cover only From and Subject. DKIM-Signature fields that are put on top later,
    // or removed as below, therefore do not change the verdict on the others.
    const std::string good = dkimpy(script, message);
    OpenSSL::PublicKey publickey(keys.p);
    // The appended line ends up in the body, so it has to break all five signatures, whatever
    // their body form.
    for (const std::string &variant : {good, good + "appended\r\n"})
    {
        const bool tampered = variant != good;
        Mime::Object received(variant.data(), variant.size());
        Mime::DkimSignatures all(received);
        ASSERT_EQ(all.signatures.size(), 5u);
        Mime::VerificationCache cache(received, &all);
        for (size_t k = 0; k < all.signatures.size(); ++k)
        {
            const Mime::DkimSignature &signature = *all.signatures[k];
            // The cache must know the line of each collected signature, and the value it finds has
            // to be the one the collection was made from. With five similar signatures a search by
            // content could hit a neighbour.
            ASSERT_NE(cache.own(signature), nullptr) << k;
            EXPECT_EQ(cache.own(signature)->value.data, all.values[k].data) << k;
            // alone is copied before the cache is set, so it works without one and gives the
            // verdict to compare with. Setting the cache first would make both take the same path.
            Mime::DkimStatus shared(signature, Mime::Status::permerror, nullptr), alone = shared;
            shared.cache = &cache;
            const char *result = shared.initialize(received, signature, publickey, false);
            EXPECT_EQ(result, alone.initialize(received, signature, publickey, false)) << k;
            EXPECT_EQ(result, tampered ? Mime::Status::fail : Mime::Status::pass) << k;
            if (tampered)
            {
                EXPECT_STREQ(shared.reason, "Body hash does not match") << k;
            }
        }
        // fields removed after the signatures were collected (as received mail loses our own and x-ks- fields):
        // the cache made afterwards still finds each signature's line, and none for the one removed
        Mime::Object edited(variant.data(), variant.size());
        Mime::DkimSignatures before(edited);
        // The cast makes the argument an index. The second signature from the top goes, while the
        // collection made before still has five entries, so its indexes no longer match the lines
        // of the header.
        edited.header.remove(static_cast<size_t>(1));
        Mime::VerificationCache later(edited, &before);
        EXPECT_EQ(later.own(*before.signatures[1]), nullptr);
        // The entries keep their old indexes, so 1 is left out here. Each verdict has to be the
        // same as before the removal.
        for (size_t k : {0u, 2u, 3u, 4u})
        {
            Mime::DkimStatus status(*before.signatures[k], Mime::Status::permerror, nullptr);
            status.cache = &later;
            EXPECT_EQ(status.initialize(edited, *before.signatures[k], publickey, false),
                      tampered ? Mime::Status::fail : Mime::Status::pass)
                << k;
        }
        // a signature that was not collected from this header finds its line as before
        Mime::DkimSignature copy(*all.signatures[0]);
        // own knows a signature by the object and not by its text, so an equal copy is not found.
        // The status below must still reach the right verdict with the cache set.
        EXPECT_EQ(cache.own(copy), nullptr);
        Mime::DkimStatus status(copy, Mime::Status::permerror, nullptr);
        status.cache = &cache;
        EXPECT_EQ(status.initialize(received, copy, publickey, false),
                  tampered ? Mime::Status::fail : Mime::Status::pass);
    }
}

TEST(DkimVerifyTest, OutcomesOfTheChecks)
{
    const Keys &keys = Keys::get();
    std::string text = message;
    Mime::Object object(text.data(), text.size());
    ASSERT_TRUE(Mime::sign(object, Mime::Capabilities::standard(), key(), 0, false, Mime::Canonicalization("")));
    std::string good = written(object);
    // Replaces the first occurrence only. A text that is not found is reported before the replace,
    // because replace throws std::out_of_range for npos and the exception alone would not name it.
    auto edit = [&](const std::string &from, const std::string &to)
    {
        std::string changed = good;
        if (changed.find(from) == std::string::npos) ADD_FAILURE() << from << " not in " << good;
        changed.replace(changed.find(from), from.size(), to);
        return verify(changed, keys.p);
    };
    EXPECT_EQ(verify(good, keys.p).first, Mime::Status::pass);
    // A subdomain of d= is a permitted identity, so the check goes on to the hash, which fails
    // since the signature field itself was changed.
    EXPECT_EQ(edit("s=sel; ", "s=sel; i=@sub.example.org; ").second, "Header hash does not match");
    // badexample.org ends in the same letters as example.org but is no subdomain of it. A plain
    // comparison of the endings, without the dot, would let it through.
    EXPECT_EQ(edit("s=sel; ", "s=sel; i=@badexample.org; ").second, "Invalid AUID");
    EXPECT_EQ(edit("h=Message-ID", "h=To:Message-ID").second, "Header hash does not match");
    // From is no longer in h=, and this is reported in place of the broken hash.
    EXPECT_EQ(edit("h=Message-ID:Date:Subject:To:From", "h=Date").second, "From field not signed");
    // x=1 is one second after the start of 1970 and so has passed. The changed field would also
    // break the hash, but the expiry is what gets reported.
    EXPECT_EQ(edit(" s=sel;", " x=1; s=sel;").second, "Signature expired");
    // Canonicalization throws for an unknown name. initialize has to turn this into a reason,
    // because bad input from a message must not end in an exception for the caller.
    EXPECT_EQ(edit("c=simple/simple", "c=fancy").second, "Unknown, caught exception");
    // The other digest changes both hashes. The body is the one reported, which shows that it is
    // checked before the header.
    EXPECT_EQ(edit("a=rsa-sha256", "a=rsa-sha1").second, "Body hash does not match");
}

TEST(DkimCrossTest, DkimpyVerifiesOurs)
{
    const Keys &keys = Keys::get();
    // dnsfunc answers each query with the same record, so dkimpy needs no DNS and takes the key
    // made for this run.
    std::string script = "import sys, dkim\n"
                         "msg = open(sys.argv[1], 'rb').read()\n"
                         "record = b'v=DKIM1; k=rsa; p=" +
                         keys.p +
                         "'\n"
                         "print(dkim.verify(msg, dnsfunc=lambda name, timeout=5: record))\n";
    // Tries the four pairs of forms with three bodies: an empty one, one with only an empty line,
    // and one with blanks and an empty line at its end.
    for (const char *c : {"simple/simple", "simple/relaxed", "relaxed/simple", "relaxed/relaxed"})
        for (const char *body : {"", "\r\n", "text  \r\n\r\n"})
        {
            std::string text = std::string("From: a@example.org\r\nSubject: Lunch  \r\n\ton Friday\r\n\r\n") + body;
            Mime::Object object(text.data(), text.size());
            ASSERT_TRUE(Mime::sign(object, Mime::Capabilities::standard(), key(), 0, true, Mime::Canonicalization(c)));
            // The exact text is compared, so both a printed False and any error output fail the
            // test.
            EXPECT_EQ(dkimpy(script, written(object)), "True\n") << c << " body " << body;
        }
}

TEST(DkimCrossTest, OursVerifiesDkimpyAndOpendkim)
{
    const Keys &keys = Keys::get();
    const std::string &dir = scratch();
    for (const char *c : {"simple/simple", "simple/relaxed", "relaxed/simple", "relaxed/relaxed"})
        for (const char *body : {"", "text  \r\n\r\n"})
        {
            // Splits the pair at the slash, since dkimpy takes the two names separately:
            // "simple/relaxed" gives "simple" and "relaxed".
            std::string header(c, strchr(c, '/')), tail(strchr(c, '/') + 1);
            std::string script = "import sys, dkim\n"
                                 "msg = open(sys.argv[1], 'rb').read()\n"
                                 "key = open('" +
                                 dir +
                                 "/key.pem', 'rb').read()\n"
                                 "sig = dkim.sign(msg, b'sel', b'example.org', key, canonicalize=(b'" +
                                 header + "', b'" + tail +
                                 "'), include_headers=[b'from', b'subject'])\n"
                                 "sys.stdout.write((sig + msg).decode())\n";
            // Keeps the header of the message with the empty line that ends it, four bytes for CR
            // LF CR LF, and puts the body of this round behind it.
            std::string text = std::string(message).substr(0, strstr(message, "\r\n\r\n") - message + 4) + body;
            std::string signedtext = dkimpy(script, text);
            EXPECT_EQ(verify(signedtext, keys.p).first, Mime::Status::pass) << c << "\n" << signedtext;
        }
    spill(dir + "/plain.eml", message);
    std::string theirs =
        run("opendkim-testmsg -C -d example.org -s sel -k " + dir + "/key.pem < " + dir + "/plain.eml");
    // Checked by itself, so that a command that failed or did not sign is told apart from a
    // signature that does not verify.
    EXPECT_NE(theirs.find("DKIM-Signature"), std::string::npos);
    EXPECT_EQ(verify(theirs, keys.p).first, Mime::Status::pass) << theirs;

    // a signer's own tag and an empty element in h=, as dkimpy signs them when its field list holds them
    std::string extended = "import sys, dkim\n"
                           "made = dkim.DKIM.gen_header\n"
                           "def gen_header(self, fields, include, policy, name, pk, standardize=False):\n"
                           "    fields.insert(len(fields) - 1, (b'x_vendor', b'any value'))\n"
                           "    fields = [(b'h', b'from::subject') if f[0] == b'h' else f for f in fields]\n"
                           "    return made(self, fields, include, policy, name, pk, standardize)\n"
                           "dkim.DKIM.gen_header = gen_header\n"
                           "msg = open(sys.argv[1], 'rb').read()\n"
                           "key = open('" +
                           dir +
                           "/key.pem', 'rb').read()\n"
                           "sig = dkim.sign(msg, b'sel', b'example.org', key, include_headers=[b'from', b'subject'])\n"
                           "sys.stdout.write((sig + msg).decode())\n";
    std::string tagged = dkimpy(extended, message);
    // Makes sure that the replaced gen_header was really used. An ordinary signature would pass as
    // well and say nothing about the unknown tag and the empty element in h=.
    ASSERT_NE(tagged.find("x_vendor=any value"), std::string::npos) << tagged;
    EXPECT_EQ(verify(tagged, keys.p).first, Mime::Status::pass) << tagged;
}

TEST(DkimCrossTest, Rfc8463Example)
{
    std::string text = slurp(KESTROM_VECTORS_DIR "/dkimpy-testdata/rfc6376.signed.msg");
    std::string record = slurp(KESTROM_VECTORS_DIR "/dkimpy-testdata/test.txt");
    // Takes the text after "p=" up to the first semicolon, blank or line end, so the key can be
    // put into a record with other tags.
    std::string p = record.substr(record.find("p=") + 2);
    p = p.substr(0, p.find_first_of("; \r\n"));
    Mime::Object object(text.data(), text.size());
    Mime::DkimSignatures all(object);
    ASSERT_EQ(all.signatures.size(), 2u);
    // The temporary Records lives until the end of this declaration, which covers the check made
    // in the constructor.
    Mime::DkimStatus rsa(object, *all.signatures[1], Records({"v=DKIM1; k=rsa; p=" + p}).records[0]);
    EXPECT_EQ(rsa.status, Mime::Status::pass) << rsa.reason;
    EXPECT_EQ(all.signatures[0]->algorithm(), "ed25519-sha256");
    std::string ed25519 = slurp(KESTROM_VECTORS_DIR "/dkimpy-testdata/ed25519test.dns");
    // Line ends at the end of the file are cut off, as they are not part of the record. The second
    // entry is the RSA key, so that one answer holds both types, in the order of the indexes used
    // below.
    Records records({ed25519.substr(0, ed25519.find_last_not_of("\r\n") + 1), "v=DKIM1; k=rsa; p=" + p});
    // The refusal must be a permerror with a reason and not an exception, so that a message signed
    // with both algorithms can still pass by its RSA signature.
    Mime::DkimStatus refused(object, *all.signatures[0], records.records[0]);
    EXPECT_EQ(refused.status, Mime::Status::permerror);
    EXPECT_STREQ(refused.reason, "Only RSA keys are supported");
    // The same RSA signature as above, now with its key as the second record of the answer.
    EXPECT_EQ(Mime::DkimStatus(object, *all.signatures[1], records.records[1]).status, Mime::Status::pass);
}

TEST(DkimVerifyTest, KeyRecords)
{
    const Keys &keys = Keys::get();
    std::string text = message;
    Mime::Object object(text.data(), text.size());
    ASSERT_TRUE(Mime::sign(object, Mime::Capabilities::standard(), key(), 0, false, Mime::Canonicalization("")));
    std::string good = written(object);
    Mime::Object signedobject(good.data(), good.size());
    Mime::DkimSignatures all(signedobject);
    ASSERT_EQ(all.signatures.size(), 1u);
    const DkimSignature &sig = *all.signatures.front();
    // The signature uses sha256, so a record passes when its h= list contains that name or is
    // absent, and when s= is email or a star or is absent. The flags in t= do not change the
    // verdict on this signature. An empty p= has a reason of its own, apart from a key that cannot
    // be read.
    struct Case
    {
        std::string record;
        const char *status, *reason;
    } cases[] = {
        {"k=rsa; s=email; h=sha256; p=" + keys.p, Mime::Status::pass, nullptr},
        {"h=sha1:sha256; s=*; p=" + keys.p, Mime::Status::pass, nullptr},
        {"h=sha1; p=" + keys.p, Mime::Status::permerror, "Algorithm key does not match signature"},
        {"k=ed25519; p=" + keys.p, Mime::Status::permerror, "Only RSA keys are supported"},
        {"s=web; p=" + keys.p, Mime::Status::permerror, "DNS record does not support email"},
        {"k=rsa; p=", Mime::Status::permerror, "DNS public key is empty"},
        {"p=bm90IGEga2V5", Mime::Status::permerror, "Unknown, caught exception"},
        {"t=y:s; p=" + keys.p, Mime::Status::pass, nullptr},
    };
    for (const Case &c : cases)
    {
        // Made anew in each round, so that records[0] is the one record under test.
        Records records({c.record});
        Mime::DkimStatus status(signedobject, sig, records.records[0]);
        EXPECT_EQ(status.status, c.status) << c.record;
        EXPECT_STREQ(status.reason, c.reason) << c.record;
    }
    // several records: the first that passes wins, else the last one's reason
    Records several({"k=ed25519; p=x", "p=" + keys.p, "p="});
    // Stays empty, to test an answer without any key record.
    Dns::DkimRecords list;
    // The middle record is the only usable one of the three, and valid is asked about it directly.
    EXPECT_TRUE(sig.valid(signedobject, several.records[1]));
    Mime::DkimStatus none(signedobject, sig, list);
    EXPECT_EQ(none.status, Mime::Status::permerror);
    // With no record to judge, the status is a permerror and the reason stays null, so code that
    // prints it has to allow for that.
    EXPECT_EQ(none.reason, nullptr);
}

TEST(DkimVerifyTest, KeysThatCannotVouch)
{
    // the base64 body of a PEM text
    auto body = [](const std::string &pem)
    {
        std::string p;
        std::istringstream lines(pem);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("-----", 0) != 0) p += line;
        return p;
    };
    const std::string &dir = scratch();
    std::string text = message;

    // a 512-bit RSA key signs, but a signature of it proves nothing
    run("openssl genrsa -traditional -out " + dir + "/short.pem 512 2>/dev/null");
    // No algorithm is given, so the key signs with rsa-sha256, the same as the longer ones.
    Mime::DkimKey shortkey(Dns::Hostname("example.org"), "sel", slurp(dir + "/short.pem").c_str(), nullptr, false);
    Mime::Object bysmall(text.data(), text.size());
    // 512 bits are 64 bytes, and PKCS #1 v1.5 needs 62 for a SHA-256 digest: 32 for the digest, 19
    // for its prefix and 11 for padding. Signing therefore works, and the refusal has to come from
    // the verifier.
    ASSERT_TRUE(Mime::sign(bysmall, Mime::Capabilities::standard(), shortkey, 0, false, Mime::Canonicalization("")));
    std::string small = run("openssl rsa -in " + dir + "/short.pem -pubout 2>/dev/null");

    // an EC key published as the RSA key of the selector, with an ECDSA signature under a=rsa-sha256
    run("openssl ecparam -genkey -name prime256v1 -noout -out " + dir + "/ec.pem 2>/dev/null");
    std::string ec = run("openssl ec -in " + dir + "/ec.pem -pubout 2>/dev/null");
    Mime::Object plain(text.data(), text.size());
    // false selects the relaxed body, to match the c=relaxed/relaxed in the value made by hand
    // below.
    Mime::CanonicalizedBody canonical(Mime::Capabilities::standard(), plain.body, false);
    std::string value = "v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.org; s=sel; h=From; bh=" +
                        Mime::BodyHash(canonical, Mime::Algorithm("rsa-sha256"), 0).text() + "; b=";
    // These are the bytes a verifier hashes: the From field in relaxed form, CR LF, then the
    // signature field with an empty b= and no CR LF at its end. The value has single blanks only,
    // so it is already its own relaxed form.
    spill(dir + "/data", "from:Alice <alice@example.org>\r\ndkim-signature:" + value);
    // The signature is correct for the EC key. The case can therefore fail only because of the
    // type of the key and not because of a broken signature.
    std::string ecdsa = run("openssl dgst -sha256 -sign " + dir + "/ec.pem " + dir + "/data | openssl base64 -A");
    std::string byec = "DKIM-Signature: " + value + ecdsa + "\r\n" + text;

    // The last two rows differ in the k= tag. The type has to be taken from the key itself, since
    // a record may claim rsa, or leave k= out, and still hold an EC key.
    struct Case
    {
        std::string signedtext, record;
        const char *reason;
    } cases[] = {
        {written(bysmall), "v=DKIM1; k=rsa; p=" + body(small), "DNS public key is too short"},
        {byec, "v=DKIM1; k=rsa; p=" + body(ec), "Only RSA keys are supported"},
        {byec, "v=DKIM1; p=" + body(ec), "Only RSA keys are supported"},
    };
    for (const Case &c : cases)
    {
        Mime::Object object(c.signedtext.data(), c.signedtext.size());
        Mime::DkimSignatures all(object);
        // Checked before front() is used, because an empty list has no first element.
        ASSERT_EQ(all.signatures.size(), 1u) << c.signedtext;
        Records records({c.record});
        Mime::DkimStatus status(object, *all.signatures.front(), records.records[0]);
        EXPECT_EQ(status.status, Mime::Status::permerror) << c.record;
        EXPECT_STREQ(status.reason, c.reason) << c.record;
    }
}
