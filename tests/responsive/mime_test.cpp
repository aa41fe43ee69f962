// Messages of documents on both paths (the MIME object and the document's entry points), read back by python3's
// email package and dkimpy: part shapes, header order and values, keys, attachments and embedded items, and the
// document copies.
#include "mail/probe.h"
#include "responsive/document.h"
#include "responsive/downloader.h"
#include "responsive/mime.h"
#include "responsive/modifier.h"
#include "responsive/pagehelpers.h"
#include "responsive/variables.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Norvander::Responsive;
using ResponsiveTest::errorOf;
using ResponsiveTest::HeldResources;
using ResponsiveTest::parse;

namespace
{

struct Rendered
{
    std::string text;
    std::vector<std::string> errors;
    bool called = false;
};

Document document(const std::string &json)
{
    return Document(parse(json));
}

/// Through a MIME object on held resources, answered (with failures) until it called back.
Rendered viaMime(const Document &doc, unsigned flags, HeldResources *resources = nullptr)
{
    HeldResources own;
    if (resources == nullptr) resources = &own;
    Rendered out;
    new MIME(resources, doc, flags,
             [&out](MIME *mime, const Errors &errors)
             {
                 out.text = serialise(*mime);
                 out.errors = errors.texts();
                 out.called = true;
                 delete mime;
             });
    while (!out.called && resources->held() != 0)
        resources->answer();
    EXPECT_TRUE(out.called);
    return out;
}

/// Through the document's asynchronous mimeString on held resources.
Rendered viaResult(const Document &doc, unsigned flags, HeldResources *resources = nullptr)
{
    HeldResources own;
    if (resources == nullptr) resources = &own;
    Rendered out;
    doc.mimeString(
        resources,
        [&out](std::string &&text, const std::list<std::string> &errors)
        {
            out.text = std::move(text);
            out.errors.assign(errors.begin(), errors.end());
            out.called = true;
        },
        flags);
    while (!out.called && resources->held() != 0)
        resources->answer();
    EXPECT_TRUE(out.called);
    return out;
}

/// Held resources that count the downloads asked for.
class CountingResources : public HeldResources
{
public:
    void get(const char *url, const ResourceCallback &callback) override
    {
        ++asked;
        HeldResources::get(url, callback);
    }
    size_t asked = 0;
};

/// The names of the top-level header lines, in order.
std::vector<std::string> headerNames(const std::string &text)
{
    std::vector<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        if (line == "\r" || line.empty()) break;
        if (line[0] == ' ' || line[0] == '\t') continue;
        names.push_back(line.substr(0, line.find(':')));
    }
    return names;
}

/// The value of the first top-level header of that name, unfolded; "(none)" without one.
std::string header(const std::string &text, const std::string &name)
{
    std::istringstream lines(text);
    std::string value;
    bool inside = false;
    for (std::string line; std::getline(lines, line);)
    {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        if (inside && (line[0] == ' ' || line[0] == '\t'))
        {
            value += line;
            continue;
        }
        if (inside) return value;
        if (line.compare(0, name.size() + 1, name + ":") == 0)
        {
            inside = true;
            value = line.substr(name.size() + 2);
        }
    }
    return inside ? value : "(none)";
}

/// "<depth> <type>" per part, from python3's email package.
std::string shape(const std::string &text)
{
    std::string tree = MailTest::peer({"tree"}, text);
    std::istringstream lines(tree);
    std::string out;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.compare(0, 8, "preamble") == 0) continue;
        out += line.substr(0, line.rfind(' ')) + "\n";
    }
    return out;
}

std::string verify(const std::vector<std::string> &keys, const std::string &text)
{
    std::vector<std::string> arguments{"verify"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return MailTest::peer(arguments, text);
}

std::string parts(const std::string &text)
{
    return MailTest::peer({"parts"}, text);
}

const std::string hello = "aGVsbG8=";

std::string keyEntry(const char *selector, int priority)
{
    static const std::string pem = MailTest::slurp(KESTROM_VECTORS_DIR "/dkimpy-testdata/test.private");
    Norvander::JSON::Value entry(fjson_type_object);
    entry.set("domain", Norvander::JSON::Value("example.com"));
    entry.set("selector", Norvander::JSON::Value(selector));
    entry.set("key", Norvander::JSON::Value(pem));
    entry.set("priority", Norvander::JSON::Value(int64_t(priority)));
    return entry.c_str();
}

} // namespace

TEST(Mime, ShapesOnBothPaths)
{
    const std::string attachment = R"({"data":")" + hello + R"(","name":"a.txt","type":"text/plain"})";
    const std::string embedded = R"({"data":")" + hello + R"(","name":"logo.png","type":"image/png","id":"<logo>"})";
    struct Row
    {
        std::string lists;
        std::string mimePath;
        std::string resultPath;
    } rows[] = {
        {"", "0 multipart/alternative\n1 text/plain\n1 text/html\n", ""},
        {R"("embedded":[)" + embedded + "]",
         "0 multipart/related\n1 multipart/alternative\n2 text/plain\n2 text/html\n1 image/png\n", ""},
        {R"("attachments":[)" + attachment + "]",
         "0 multipart/mixed\n1 multipart/alternative\n2 text/plain\n2 text/html\n1 text/plain\n", ""},
        {R"("attachments":[)" + attachment + R"(],"embedded":[)" + embedded + "]",
         "0 multipart/mixed\n1 multipart/related\n2 multipart/alternative\n3 text/plain\n3 text/html\n2 "
         "image/png\n1 text/plain\n",
         "0 multipart/mixed\n1 text/plain\n1 multipart/related\n2 multipart/alternative\n3 text/plain\n3 "
         "text/html\n2 image/png\n"},
    };
    for (const auto &row : rows)
    {
        std::string json = R"({"subject":"s","from":"a@example.com","text":"t","content":{})" +
                           (row.lists.empty() ? "" : "," + row.lists) + "}";
        Document doc = document(json);
        Rendered mime = viaMime(doc, 0);
        Rendered result = viaResult(doc, 0);
        EXPECT_TRUE(mime.errors.empty()) << json;
        EXPECT_TRUE(result.errors.empty()) << json;
        EXPECT_EQ(shape(mime.text), row.mimePath) << json;
        EXPECT_EQ(shape(result.text), row.resultPath.empty() ? row.mimePath : row.resultPath) << json;
    }
}

TEST(Mime, HeaderOrderAndMinimalDocument)
{
    Document full = document(R"({"subject":"Hi","from":{"name":"Al","address":"al@example.com"},"to":"to@example.com",
        "cc":"cc@example.com","bcc":"bcc@example.com","replyTo":"re@example.com",
        "headers":{"X-One":"1","X-Null":null,"X-Two":2,"Bad Name":"x","Bad:Name":"y"},"content":{}})");
    for (const Rendered &rendered : {viaMime(full, 0), viaResult(full, 0)})
    {
        std::vector<std::string> names = headerNames(rendered.text), own;
        for (const auto &name : names)
            if (name.compare(0, 8, "Content-") != 0 && name != "Message-ID" && name != "Mime-Version" && name != "Date")
                own.push_back(name);
        EXPECT_EQ(own, (std::vector<std::string>{"Subject", "X-One", "X-Two", "To", "Cc", "Bcc", "Reply-To", "From"}));
        EXPECT_EQ(header(rendered.text, "X-Two"), "2");
        EXPECT_EQ(header(rendered.text, "X-Null"), "(none)");
    }
    Rendered minimal = viaMime(document(R"({"subject":"Hi","from":"al@example.com","content":{}})"), 0);
    std::vector<std::string> names = headerNames(minimal.text);
    for (const char *name : {"Message-ID", "Mime-Version", "Date", "Subject", "From"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    for (const char *name : {"To", "Cc", "Bcc", "Reply-To"})
        EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_NE(parts(minimal.text)
                  .find("1 text/plain headers=Content-Transfer-Encoding,Content-Type name=None "
                        "filename=None cid=None data=\n"),
              std::string::npos)
        << parts(minimal.text);
    Rendered bare = viaMime(document(R"({"content":{}})"), 0);
    EXPECT_EQ(header(bare.text, "Subject"), "(none)");
    EXPECT_EQ(header(bare.text, "From"), "(none)");
    EXPECT_EQ(header(viaMime(document(R"({"from":"not a mailbox <<","content":{}})"), 0).text, "From"), "(none)");
    Rendered nullHeaders = viaMime(document(R"({"headers":null,"content":{}})"), 0);
    EXPECT_TRUE(nullHeaders.errors.empty());
}

TEST(Mime, EmptyPageMakesTheTextTheBody)
{
    Rendered rendered = viaMime(document(R"({"content":"","text":"plain"})"), 0);
    EXPECT_TRUE(rendered.errors.empty());
    EXPECT_EQ(shape(rendered.text), "0 text/plain\n");
}

TEST(Mime, RecipientDataCannotAddHeaderLines)
{
    Document doc = document(R"({"subject":"{$s}","headers":{"X-Data":"{$h}"},
        "to":{"name":"{$n}","address":"to@example.com"},"content":{}})");
    Variables data(parse(R"({"s":"a\r\nBcc: evil@example.net","h":"b\r\nBcc: evil@example.net",
        "n":"c\r\nBcc: evil@example.net"})"));
    auto personal = doc.personalize(static_cast<const Tessarin::Data &>(data));
    for (const Rendered &rendered : {viaMime(*personal, 0), viaResult(*personal, 0)})
    {
        std::vector<std::string> names = headerNames(rendered.text);
        EXPECT_EQ(std::count(names.begin(), names.end(), "Bcc"), 0) << rendered.text;
        EXPECT_NE(header(rendered.text, "X-Data").find("Bcc: evil@example.net"), std::string::npos) << rendered.text;
    }
}

TEST(Mime, KeysInPriorityOrderSignedAndVerified)
{
    auto keys = MailTest::published({{"example.com", "test"}, {"example.com", "test2"}});
    struct Row
    {
        std::string dkim;
        std::string verified;
    } rows[] = {
        // the key list runs from the highest priority, the later of equal ones first; each signature is prepended
        {"[" + keyEntry("test", 5) + "," + keyEntry("test2", 10) + "]",
         "example.com test True\nexample.com test2 True\n"},
        {"[" + keyEntry("test", 10) + "," + keyEntry("test2", 5) + "]",
         "example.com test2 True\nexample.com test True\n"},
        {"[" + keyEntry("test", 5) + "," + keyEntry("test2", 5) + "]",
         "example.com test True\nexample.com test2 True\n"},
    };
    for (const auto &row : rows)
    {
        Document doc = document(R"({"subject":"s","from":"a@example.com","content":{},"dkim":)" + row.dkim + "}");
        for (const Rendered &rendered : {viaMime(doc, 0), viaResult(doc, 0)})
            EXPECT_EQ(verify(keys, rendered.text), row.verified);
    }
    std::string wrong = "[" + keyEntry("test", 5) + R"(,{"domain":"example.com"},)" + keyEntry("test2", 5) + "]";
    Document doc = document(R"({"subject":"s","from":"a@example.com","content":{},"dkim":)" + wrong + "}");
    Rendered failed = viaMime(doc, 0);
    EXPECT_EQ(failed.errors, std::vector<std::string>{"Wrong DKIM key"});
    EXPECT_EQ(verify(keys, failed.text), "example.com test True\n");
    Rendered skipped = viaMime(doc, Flags::ignoreErrors);
    EXPECT_TRUE(skipped.errors.empty());
    EXPECT_EQ(verify(keys, skipped.text), "example.com test True\nexample.com test2 True\n");
    // the synchronous entry point signs too
    Document one =
        document(R"({"subject":"s","from":"a@example.com","content":{},"dkim":)" + keyEntry("test", 1) + "}");
    EXPECT_EQ(verify(keys, one.mimeString(Restrictions(), 0)), "example.com test True\n");
}

TEST(Mime, SubjectErrorLeavesOnlyTheHtmlPart)
{
    Document doc = document(R"({"subject":"{$n / $z}","from":"a@example.com","text":"t","to":"b@example.com",
        "attachments":[{"data":"aGVsbG8=","name":"a.txt","type":"text/plain"}],"content":{}})");
    auto personal = doc.personalize(parse(R"({"n":1,"z":0})"));
    Rendered rendered = viaMime(*personal, 0);
    ASSERT_EQ(rendered.errors.size(), 1u);
    EXPECT_EQ(rendered.errors[0].rfind("Personalization: ", 0), 0u) << rendered.errors[0];
    EXPECT_EQ(shape(rendered.text), "0 text/html\n");
    for (const char *name : {"Subject", "From", "To"})
        EXPECT_EQ(header(rendered.text, name), "(none)") << name;
}

TEST(Mime, Attachments)
{
    struct Row
    {
        const char *what;
        std::string items;
        unsigned flags;
        std::string part;
        std::vector<std::string> errors;
        size_t downloads;
    } rows[] = {
        {"hello as a.txt",
         R"([{"data":"aGVsbG8=","name":"a.txt","type":"text/plain"}])",
         0,
         "1 text/plain headers=Content-Type,Content-Disposition,Content-Transfer-Encoding name='a.txt' "
         "filename='a.txt' cid=None data=68656c6c6f",
         {},
         0},
        {"data beats url",
         R"([{"data":"aGVsbG8=","url":"http://x.example/a","name":"a.txt","type":"text/plain"}])",
         0,
         "data=68656c6c6f",
         {},
         0},
        {"empty data",
         R"([{"data":"","name":"e.bin","type":"application/octet-stream"}])",
         0,
         "1 application/octet-stream headers=Content-Type,Content-Disposition,Content-Transfer-Encoding "
         "name='e.bin' filename='e.bin' cid=None data=\n",
         {},
         0},
        {"no type: detected", R"([{"data":"aGVsbG8=","name":"a.txt"}])", 0, "1 text/plain", {}, 0},
        {"numeric data: online, and the failed download",
         R"([{"data":5,"url":"http://x.example/{$u}"}])",
         0,
         "",
         {"Attachment: Unable to retrieve attachment http://x.example/{$u}"},
         1},
        {"failed download ignored", R"([{"url":"http://x.example/a"}])", Flags::ignoreErrors, "", {}, 1},
        {"no url",
         R"([{"url":""},{"data":"aGVsbG8=","name":"b.txt","type":"text/plain"}])",
         0,
         "",
         {"Attachment: Attachment without url."},
         0},
        {"no url ignored: the other one stays",
         R"([{"url":""},{"data":"aGVsbG8=","name":"b.txt","type":"text/plain"}])",
         Flags::ignoreErrors,
         "filename='b.txt'",
         {"Attachment: Attachment without url."},
         0},
        {"not attachments", R"([{"name":"n"},"text",3])", 0, "", {}, 0},
        {"a bad type",
         R"([{"data":"aGVsbG8=","name":"a.txt","type":"text"}])",
         Flags::ignoreErrors,
         "",
         {"no subtype in content-type"},
         0},
        // the entry points clear 0x40, so their path asks for the download
        {"left out under 0x40", R"([{"url":"http://x.example/a"}])", Flags::webVersion, "", {}, 1},
    };
    for (const auto &row : rows)
    {
        Document doc = document(R"({"subject":"s","content":{},"attachments":)" + row.items + "}");
        HeldResources resources;
        Rendered rendered = viaMime(doc, row.flags, &resources);
        EXPECT_EQ(rendered.errors, row.errors) << row.what;
        std::string found = parts(rendered.text);
        if (!row.part.empty())
        {
            EXPECT_NE(found.find(row.part), std::string::npos) << row.what << "\n" << found;
        }
        else
        {
            EXPECT_EQ(found.find("Content-Disposition"), std::string::npos) << row.what << found;
        }
        CountingResources counting;
        viaResult(doc, row.flags, &counting);
        EXPECT_EQ(counting.asked, row.downloads) << row.what;
    }
    // an object is no list of attachments
    Rendered object = viaMime(document(R"({"content":{},"attachments":{"data":"aGVsbG8="}})"), 0);
    EXPECT_EQ(parts(object.text).find("Content-Disposition"), std::string::npos);
    // the entry points prepare attachments whatever 0x40 says
    Document one = document(R"({"content":{},"attachments":[{"data":"aGVsbG8=","name":"a.txt","type":"text/plain"}]})");
    EXPECT_NE(parts(viaResult(one, Flags::webVersion).text).find("filename='a.txt'"), std::string::npos);
}

TEST(Mime, EmbeddedItems)
{
    struct Row
    {
        const char *what;
        std::string id;
        std::string found;
        std::string error;
    } rows[] = {
        {"blanks and a tail", R"("  <logo.part1>  tail")", "cid='<logo.part1>'", ""},
        {"empty brackets", R"("<>")", "cid='<>'", ""},
        {"unbracketed", R"("logo")", "", "Invalid content-id: logo"},
        {"unclosed", R"("<logo")", "", "Invalid content-id: <logo"},
        {"empty", R"("")", "", "Invalid content-id: "},
        {"missing", "null", "", "Invalid content-id: "},
        {"a number", "5", "", "Invalid content-id: 5"},
    };
    for (const auto &row : rows)
    {
        Document doc = document(R"({"content":"<img src=\"logo.png\">","embedded":[{"data":"aGVsbG8=",
            "name":"logo.png","type":"image/png","id":)" +
                                row.id + "}]}");
        Rendered rendered = viaMime(doc, Flags::ignoreErrors);
        std::string found = parts(rendered.text);
        if (row.error.empty())
        {
            EXPECT_TRUE(rendered.errors.empty()) << row.what;
            EXPECT_NE(found.find(row.found), std::string::npos) << row.what << "\n" << found;
            EXPECT_NE(found.find("refs 1 unresolved 0"), std::string::npos) << row.what << "\n" << found;
        }
        else
        {
            EXPECT_EQ(rendered.errors, std::vector<std::string>{row.error}) << row.what;
            EXPECT_EQ(found.find("image/png"), std::string::npos) << row.what;
        }
    }
    // the HTML set before (the Result path) and after (the MIME path) the item points at it; other sources stay
    Document doc = document(R"({"content":"<img src=\"logo.png\"><img src=\"other.png\">","embedded":[
        {"data":"aGVsbG8=","name":"logo.png","type":"image/png","id":"<logo>"},
        {"url":"http://x.example/i.png","id":"<dl>"}]})");
    for (const Rendered &rendered : {viaMime(doc, Flags::ignoreErrors), viaResult(doc, Flags::ignoreErrors)})
    {
        std::string found = parts(rendered.text);
        EXPECT_NE(found.find("refs 1 unresolved 0"), std::string::npos) << found;
        EXPECT_NE(rendered.text.find("src=3D\"other.png\""), std::string::npos);
    }
    // embedded items stay under 0x40, attachments go
    Document both = document(R"({"content":{},"attachments":[{"data":"aGVsbG8=","name":"a.txt","type":"text/plain"}],
        "embedded":[{"data":"aGVsbG8=","name":"l.png","type":"image/png","id":"<l>"}]})");
    std::string found = parts(viaMime(both, Flags::webVersion).text);
    EXPECT_NE(found.find("cid='<l>'"), std::string::npos);
    EXPECT_EQ(found.find("filename='a.txt'"), std::string::npos);
    found = parts(viaResult(both, Flags::webVersion).text);
    EXPECT_NE(found.find("filename='a.txt'"), std::string::npos);
    EXPECT_EQ(errorOf([] { document(R"({"content":{},"embedded":[{"url":"","id":"x"}]})").mime(Restrictions(), 0); }),
              "Embedded: Item without url.");
}

TEST(Mime, CallbackMayDestroyTheObjectBeforeTheConstructorReturns)
{
    Document doc = document(R"({"subject":"s","content":{}})");
    HeldResources resources;
    bool called = false;
    new MIME(&resources, doc, 0,
             [&called](MIME *mime, const Errors &)
             {
                 called = true;
                 delete mime;
             });
    EXPECT_TRUE(called);
    EXPECT_THROW(MIME(&resources, doc, 0, MIME::Callback()), std::bad_function_call);
}

namespace
{

/// Rewrites every link to "https://changed.example/".
class Relinker : public LinkModifier
{
public:
    void replaceLink(Link &link) override { link.url("https://changed.example/"); }
};

} // namespace

TEST(Copies, PersonalisedModifiedAndRendered)
{
    // content that is no HTML personalises, keeps no tree, and makes its page from the template
    Document text = document(R"({"version":23,"content":"plain {$name}"})");
    auto personal = text.personalize(parse(R"({"name":"Ann"})"));
    EXPECT_NE(personal->html(Restrictions(), 0).find("plain Ann"), std::string::npos);

    // a modified tree is reused: the content template does not run again
    Document page = document(R"({"content":"<a href=\"https://a.example/\">{$name}</a>"})");
    Relinker relinker;
    auto modified = page.modify(relinker);
    ASSERT_NE(modified->implementation()->rawHtml(), nullptr);
    auto again = modified->personalize(parse(R"({"name":"Bob"})"));
    std::string html = again->html(Restrictions(), 0);
    EXPECT_NE(html.find("https://changed.example/"), std::string::npos) << html;
    EXPECT_EQ(html.find("Bob"), std::string::npos) << html;

    // a "smarty" of the data is kept; without one the copy answers with its own state
    Document clock = document(R"({"subject":"{$smarty.now}","content":{}})");
    EXPECT_EQ(clock.personalize(parse(R"({"smarty":{"now":1}})"))->subject(), "1");
    EXPECT_GE(clock.personalize(parse("{}"))->subject().size(), 10u);

    // modifying without data compiles nothing, so a broken template only fails when it personalises
    Document broken = document(R"({"subject":"{if}","content":{}})");
    EXPECT_NO_THROW(broken.modify(relinker));
    EXPECT_EQ(errorOf([&] { broken.personalize(parse("{}")); }).rfind("Personalization: ", 0), 0u);

    // the synchronous html throws the first error, and returns the page under 0x08
    Document failing = document(R"({"content":{},"embedded":[{"url":"http://127.0.0.1:9/x.png","id":"<x>"}]})");
    EXPECT_EQ(errorOf([&] { failing.html(Restrictions(), 0); }),
              "Embedded: Unable to retrieve item http://127.0.0.1:9/x.png");
    EXPECT_NE(failing.html(Restrictions(), Flags::ignoreErrors).find("</html>"), std::string::npos);
    EXPECT_EQ(errorOf([&] { MIME(failing, Restrictions(), 0); }),
              "Embedded: Unable to retrieve item http://127.0.0.1:9/x.png");
    EXPECT_NO_THROW(MIME(failing, Restrictions(), Flags::ignoreErrors));
}

namespace
{

/// A block that fetches its "feed" when it expands: a failed fetch throws "Feed: unable to load", unless "quiet",
/// when the expansion never delivers.
class FeedBlock : public ResponsiveTest::TestBlock
{
public:
    using TestBlock::TestBlock;

    void expand(Resources *resources, const Callback &callback) const override
    {
        Pointer self = shared_from_this();
        bool quiet = json().contains("quiet");
        resources->get(json().get("feed").c_str(),
                       [callback, self, quiet](const std::shared_ptr<const Resource> &resource)
                       {
                           if (resource) return callback(Pointer(self));
                           if (!quiet) throw std::runtime_error("Feed: unable to load");
                       });
    }
};

Document feedDocument(const std::string &block)
{
    auto base = std::make_shared<DocumentImplementation>(parse(R"({"content":{}})"));
    Elements::List list{Factory<FeedBlock>(base->readOnly(), parse(block))};
    return Document(std::make_shared<DocumentImplementation>(*base, Elements(std::move(list))));
}

} // namespace

TEST(Copies, ExpansionErrorsAreRecorded)
{
    const std::string refused = R"({"feed":"http://127.0.0.1:9/feed.xml")";
    EXPECT_EQ(errorOf([&] { feedDocument(refused + "}").expand(Restrictions()); }), "Feed: unable to load");
    EXPECT_EQ(errorOf([&] { feedDocument(refused + R"(,"quiet":1})").expand(Restrictions()); }),
              "Expansion did not complete");
    // the asynchronous form frees its state without calling back
    HeldResources resources;
    bool called = false;
    feedDocument(refused + "}").expand(&resources, [&called](Document &&) { called = true; });
    resources.answer();
    EXPECT_FALSE(called);
    // a callback that throws out of a download's answer is no crash of the downloader
    DefaultResources direct{Restrictions()};
    direct.get("http://127.0.0.1:9/x", [](const std::shared_ptr<const Resource> &) { throw std::runtime_error("x"); });
    direct.run();
}
