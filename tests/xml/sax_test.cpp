// The SAX reader: chunking, buffered and unbuffered text, the handler stack, errors, and outside input kept out.
#include "fixtures/hiddenfiles.h"
#include "fixtures/hostilexml.h"
#include "xml/rss.h"
#include "xml/sax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <link.h>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using Norvander::XML::Attributes;
using Norvander::XML::Sax;
using Norvander::XML::SaxHandler;
using Norvander::XML::SaxInitializer;
using Log = std::vector<std::string>;

namespace
{

// Writes every event into a log shared with the other recorders of a test, under its own label, so one list
// shows the order in which the reader called which handler.
class Recorder : public SaxHandler
{
public:
    // The log is held by reference, so it must outlive the recorder; every test declares it first.
    // `buffered` is fixed here and handed out by bufferedMode, which decides whether text arrives
    // as one characters call or as pieces between startCharacters and endCharacters.
    Recorder(Log &log, std::string label, bool buffered) : _log(log), _label(std::move(label)), _buffered(buffered) {}

    /// What startElement returns for `name` (null allowed); any other name gives this recorder.
    void child(const std::string &name, SaxHandler *handler) { _children[name] = handler; }

    // The returned handler receives what is inside the element. The name is logged before the
    // lookup, so the parent's log shows the start tag whichever handler takes over. A name that
    // was never registered gives this recorder, while a name registered with null gives null,
    // which HandlerStack uses to skip a subtree.
    SaxHandler *startElement(const char *name, const Attributes &) override
    {
        add(std::string("<") + name);
        auto found = _children.find(name);
        return found == _children.end() ? this : found->second;
    }
    // `child` is the handler that took the element's content, so its label goes into the log:
    // "root:/e C" says that root was told the end of e and that C had handled it.
    void endElement(const char *name, SaxHandler *child) override
    {
        add(std::string("/") + name + " " + labelOf(child));
    }
    void reference(const char *name) override { add(std::string("&") + name); }
    SaxHandler *startDocument() override
    {
        add("startDocument");
        return this;
    }
    void endDocument(SaxHandler *handler) override { add("endDocument " + labelOf(handler)); }
    void startCharacters() override { add("["); }
    // The view is copied into the log entry, so the log stays valid after the reader reuses or
    // frees its text.
    void characters(const std::string_view &text) override { add("'" + std::string(text) + "'"); }
    void endCharacters() override { add("]"); }
    bool bufferedMode() const override { return _buffered; }

private:
    void add(const std::string &event) { _log.push_back(_label + ":" + event); }
    // Null is tested first because dynamic_cast gives null both for a null pointer and for a
    // handler of another type; the log keeps the two apart as "null" and "?".
    static std::string labelOf(SaxHandler *handler)
    {
        if (handler == nullptr) return "null";
        auto *recorder = dynamic_cast<Recorder *>(handler);
        return recorder != nullptr ? recorder->_label : "?";
    }

    Log &_log;
    std::string _label;
    bool _buffered;
    // Handlers are not owned, and a stored null is a meaningful value, so lookups must go through
    // find and not test the pointer.
    std::map<std::string, SaxHandler *> _children;
};

// Runs one document through a single recorder labelled "root" and returns its log. `result` is
// written after parseData returns, so when a handler throws the caller's value stays as it was.
// The tests preset it to the opposite of what they expect.
Log parse(const std::string &document, bool buffered, bool *result = nullptr)
{
    Log log;
    Recorder root(log, "root", buffered);
    const bool ok = Sax::parseData(&root, document.data(), static_cast<int>(document.size()));
    if (result != nullptr) *result = ok;
    return log;
}

// The text pieces an unbuffered handler got, each with the document offset where it ends.
std::vector<std::pair<size_t, size_t>> pieces(const Log &log, size_t textStart)
{
    // Offsets are right only for text without references, since "&amp;" takes five bytes in the
    // document but gives one byte of text. `textStart` is the offset of the first text byte, 3
    // after "<r>".
    std::vector<std::pair<size_t, size_t>> result;
    size_t offset = textStart;
    for (const std::string &event : log)
        if (event.rfind("root:'", 0) == 0)
        {
            // The prefix root:' has 6 characters and the closing quote is the seventh, so an event
            // of 10 characters holds 3 bytes of text.
            const size_t size = event.size() - 7;
            offset += size;
            result.emplace_back(size, offset);
        }
    return result;
}

// A file with the given content that exists as long as the object does; the destructor removes it
// even when an assertion leaves the test early.
struct TempFile
{
    explicit TempFile(const std::string &content)
    {
        // mkstemp replaces the X's in place, so the name has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/kestrom-xml-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) throw std::runtime_error("mkstemp");
        close(fd);
        path = name;
        // The stream is a temporary, destroyed at the end of this statement, so the content is
        // flushed and the file closed before the constructor returns.
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

// Looks for the needle anywhere in an event, label and quotes included. An empty log gives false.
bool anyHolds(const Log &log, const std::string &needle)
{
    for (const std::string &event : log)
        if (event.find(needle) != std::string::npos) return true;
    return false;
}

} // namespace

TEST(Sax, ChunkBoundaries)
{
    struct Case
    {
        const char *what;
        size_t size;
    } cases[] = {
        {"1024 bytes go as the first chunk, then the final call", 1024},
        {"1025 bytes: the last byte, the end tag's '>', comes in a chunk of its own", 1025},
        {"a text across the boundaries of 1024 and 2048", 3007},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // "<r>" and "</r>" take 7 bytes, so the size in the table is that of the whole document:
        // 1024 leaves 1017 bytes of text.
        const std::string text(c.size - 7, 'a');
        const std::string document = "<r>" + text + "</r>";
        bool ok = false;
        const Log log = parse(document, false, &ok);
        EXPECT_TRUE(ok);
        // Stops here if the log is too short for the fixed indices below. The last three entries
        // are the end of the text, the end of r and the end of the document.
        ASSERT_GE(log.size(), 6u);
        EXPECT_EQ(log[1], "root:<r");
        EXPECT_EQ(log[2], "root:[");
        EXPECT_EQ(log[log.size() - 3], "root:]");
        std::string joined;
        for (const auto &[size, end] : pieces(log, 3))
        {
            // Only the sizes come from the log, so the comparison with `text` below proves that
            // the pieces add up to the full length, with nothing lost or delivered twice at a
            // boundary.
            joined.append(size, 'a');
            // A piece ends at the end of the text or where a chunk ended.
            if (end != 3 + text.size())
            {
                // For the document of 3007 bytes the text ends at 3 + 3000 = 3003, so a piece may
                // end at 1024, 2048 or 3003 and nowhere else.
                EXPECT_EQ(end % 1024, 0u) << end;
            }
        }
        EXPECT_EQ(joined, text);
        // Without its last byte the document is incomplete: the 1025th byte was parsed, not dropped.
        if (c.size == 1025)
        {
            Log cut;
            Recorder root(cut, "root", false);
            EXPECT_FALSE(Sax::parseData(&root, document.data(), 1024));
        }
    }
    // The loop above would also accept a reader that delivers all the text at once; this line
    // demands that a long text really comes in more than one piece.
    EXPECT_GT(pieces(parse("<r>" + std::string(3000, 'a') + "</r>", false), 3).size(), 1u);
}

TEST(Sax, RunsOfText)
{
    struct Case
    {
        const char *what;
        std::string document;
        bool buffered;
        Log expected;
    };
    // "<r><p/>" takes 7 bytes and the x's 1016, which fills offsets 0 to 1022. The '&' at offset
    // 1023 is then the last byte of the first chunk of 1024, and "amp;" opens the second.
    const std::string across = std::string(1016, 'x'); // "&amp;" starts at byte 1022 and ends at 1026
    const Case cases[] = {
        {"references mid-text, buffered: one call at the end tag",
         "<r>a&amp;b&#65;c</r>",
         true,
         {"root:startDocument", "root:<r", "root:'a&bAc'", "root:/r root", "root:endDocument root"}},
        {"references mid-text, unbuffered: one call per piece",
         "<r>a&amp;b&#65;c</r>",
         false,
         {"root:startDocument", "root:<r", "root:[", "root:'a'", "root:'&'", "root:'b'", "root:'A'", "root:'c'",
          "root:]", "root:/r root", "root:endDocument root"}},
        {"a reference across a chunk, buffered",
         "<r><p/>" + across + "&amp;y</r>",
         true,
         {"root:startDocument", "root:<r", "root:<p", "root:/p root", "root:'" + across + "&y'", "root:/r root",
          "root:endDocument root"}},
        {"white space between elements reaches the enclosing handler",
         "<r>\n <a/>\n</r>",
         true,
         {"root:startDocument", "root:<r", "root:'\n '", "root:<a", "root:/a root", "root:'\n'", "root:/r root",
          "root:endDocument root"}},
        {"CDATA reaches characters; comments and processing instructions do not",
         "<r>a<![CDATA[<b>]]><!--c--><?p x?>d</r>",
         true,
         {"root:startDocument", "root:<r", "root:'a<b>d'", "root:/r root", "root:endDocument root"}},
        {"a prefixed name arrives as written",
         "<x:r xmlns:x='urn:x'><x:a/></x:r>",
         true,
         {"root:startDocument", "root:<x:r", "root:<x:a", "root:/x:a root", "root:/x:r root", "root:endDocument root"}},
        {"no text, no characters call",
         "<r></r>",
         true,
         {"root:startDocument", "root:<r", "root:/r root", "root:endDocument root"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        bool ok = false;
        // The whole log is compared, so an extra event, a missing one and a wrong order all fail
        // the case.
        EXPECT_EQ(parse(c.document, c.buffered, &ok), c.expected);
        EXPECT_TRUE(ok);
    }
}

TEST(Sax, HandlerStack)
{
    {
        SCOPED_TRACE("a buffered child handles the only element; the root is told its end");
        Log log;
        // The two recorders differ in mode on purpose. The text arrives as one call without
        // brackets although root is unbuffered, so the mode that counts is that of the handler in
        // charge of the element.
        Recorder root(log, "root", false), element(log, "C", true);
        root.child("e", &element);
        const std::string document = "<e>one &amp; two</e>";
        EXPECT_TRUE(Sax::parseData(&root, document.data(), static_cast<int>(document.size())));
        EXPECT_EQ(log, (Log{"root:startDocument", "root:<e", "C:'one & two'", "root:/e C", "root:endDocument root"}));
    }
    {
        SCOPED_TRACE("a null handler: nothing inside reaches anyone, the parent gets a null child");
        Log log;
        Recorder root(log, "root", true), kept(log, "K", true);
        // Registering null makes startElement return null for skip. The text, the nested elements
        // and the reference inside it must leave no trace, and "root:<k" after it shows that root
        // is in charge again once skip has ended.
        root.child("skip", nullptr);
        root.child("k", &kept);
        const std::string document = "<r><skip>t<x>u</x>&amp;<y/></skip><k>v</k></r>";
        EXPECT_TRUE(Sax::parseData(&root, document.data(), static_cast<int>(document.size())));
        EXPECT_EQ(log, (Log{"root:startDocument", "root:<r", "root:<skip", "root:/skip null", "root:<k", "K:'v'",
                            "root:/k K", "root:/r root", "root:endDocument root"}));
    }
}

TEST(Sax, Failures)
{
    struct Case
    {
        const char *what;
        std::string document;
        Log expected;
    };
    // With "<r>" in front, the faulty "</c>" starts at offset 1103, in the second chunk. The
    // spaces never show in the expected log, because a buffered handler gets its text at the next
    // tag and the fault comes before that.
    const std::string late = std::string(1100, ' ');
    const Case cases[] = {
        {"a mismatched end tag: nothing after it, no end of the open elements, no endDocument",
         "<r><a>x</a><b></c><d/></r>",
         {"root:startDocument", "root:<r", "root:<a", "root:'x'", "root:/a root", "root:<b"}},
        {"an error in a later chunk stops the feeding",
         "<r>" + late + "</c><d/></r>",
         {"root:startDocument", "root:<r"}},
        {"incomplete: the final call fails and still ends the document",
         "<r><a>x</a>",
         {"root:startDocument", "root:<r", "root:<a", "root:'x'", "root:/a root", "root:endDocument root"}},
        {"size 0: an empty document", "", {"root:endDocument root"}},
        {"an entity that was never declared", "<r>&nope;</r>", {"root:startDocument", "root:<r"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // libxml2 prints parse errors to stderr by default, so the capture is started anew for
        // each case and must come back empty.
        testing::internal::CaptureStderr();
        // Starts as true so that a parse that never reports its failure is noticed.
        bool ok = true;
        const Log log = parse(c.document, true, &ok);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the library stays silent";
        EXPECT_FALSE(ok);
        EXPECT_EQ(log, c.expected);
    }
    {
        Log log;
        Recorder root(log, "root", true);
        EXPECT_FALSE(Sax::parseData(&root, "<r/>", -1)) << "a negative size reads as nothing";
        EXPECT_FALSE(Sax::parseFile(&root, "/nonexistent/kestrom-report.xml"));
    }
}

TEST(Sax, ParseFileReadsInChunks)
{
    std::string document = "<r>";
    for (int i = 0; i < 300; ++i)
        document += "<i>" + std::to_string(i) + "</i>";
    document += "</r>";
    // The document has 2897 bytes: 7 for r, and 7 plus the digits for each i. Reading it in chunks
    // of 1024 therefore takes three, with boundaries falling inside the run of elements.
    ASSERT_GT(document.size(), 2048u);
    const TempFile file(document);
    Log fromFile, fromData;
    Recorder a(fromFile, "root", true), b(fromData, "root", true);
    EXPECT_TRUE(Sax::parseFile(&a, file.path.c_str()));
    EXPECT_TRUE(Sax::parseData(&b, document.data(), static_cast<int>(document.size())));
    EXPECT_EQ(fromFile, fromData);
    // Four events belong to the document and to r, and each of the 300 elements adds its start,
    // its text and its end, 904 in all.
    EXPECT_EQ(fromFile.size(), 4u + 300u * 3u);

    // The first 1500 bytes reach into a second chunk but lack the end of r. As with incomplete
    // data in memory, the result is false and the document is still ended.
    const TempFile broken(document.substr(0, 1500));
    Log cut;
    Recorder c(cut, "root", true);
    EXPECT_FALSE(Sax::parseFile(&c, broken.path.c_str()));
    EXPECT_EQ(cut.back(), "root:endDocument root");
}

TEST(Sax, ThrowingHandlerLeavesNothingBehind)
{
    // Throws from two different callbacks, since the exception has to pass through the reader from
    // a start tag as well as from the delivery of text.
    struct Thrower : Recorder
    {
        using Recorder::Recorder;
        SaxHandler *startElement(const char *name, const Attributes &attributes) override
        {
            // Thrown before the base class logs the name, so the log stops at the end of a.
            if (std::string(name) == "boom") throw std::runtime_error("handler failed");
            return Recorder::startElement(name, attributes);
        }
        void characters(const std::string_view &text) override
        {
            // The comparison needs the whole text in one call, which holds because the recorder
            // below is buffered. The throw then comes while the reader handles the end tag.
            if (text == "late") throw std::runtime_error("late failure");
            Recorder::characters(text);
        }
    };
    const char *documents[] = {
        "<r><a>x</a><boom attr='v' other='w'>y</boom><after/></r>",
        "<r>late</r>",
    };
    for (const char *document : documents)
    {
        SCOPED_TRACE(document);
        Log log;
        Thrower root(log, "root", true);
        EXPECT_THROW(Sax::parseData(&root, document, static_cast<int>(strlen(document))), std::runtime_error);
        EXPECT_FALSE(anyHolds(log, "after")) << "no callback after the throw";
        // A handler's exception differs from an incomplete document here: the latter still gets
        // endDocument, the former does not.
        EXPECT_FALSE(anyHolds(log, "endDocument"));
        // The use taken for the parse must be given back while the exception unwinds; a count left
        // above 0 would mean that it leaked.
        EXPECT_EQ(SaxInitializer::uses(), 0u);
        // LeakSanitizer checks at exit that the context went with the exception.
    }
    Log log;
    Recorder root(log, "root", true);
    EXPECT_TRUE(Sax::parseData(&root, "<r/>", 4)) << "the next parse starts clean";
}

TEST(Sax, ParsesSideBySide)
{
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so each thread can count in its own
    // element without a lock.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &good]
            {
                // Each thread has numbers of its own, 200 to 249 for the third, so text that
                // crossed over from another parse would not match.
                for (int i = 0; i < 50; ++i)
                {
                    bool ok = false;
                    const Log log = parse("<r><a>" + std::to_string(t * 100 + i) + "</a></r>", true, &ok);
                    // Entry 3 is the text, after startDocument and the starts of r and a. `ok` is
                    // tested first, so a failed parse with a shorter log is not indexed.
                    if (ok && log[3] == "root:'" + std::to_string(t * 100 + i) + "'") ++good[t];
                }
            });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(good, (std::vector<int>{50, 50, 50, 50}));
    // Read after the joins, because a parse still running would hold a use.
    EXPECT_EQ(SaxInitializer::uses(), 0u);
}

TEST(Sax, OutsideInputStaysOutside)
{
    const Fixtures::SecretFile secret;
    Fixtures::QuietListener listener("127.0.93.1");
    struct Case
    {
        const char *what;
        std::string document;
        // What parseData must return. The listener case is the one that succeeds: the document is
        // accepted although its DTD and entities are never fetched.
        bool result;
    } cases[] = {
        {"an external entity naming a local file",
         "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret.path() + "\">]><r>x&e;y</r>", false},
        {"an external entity by a bare path", "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + secret.path() + "\">]><r>&e;</r>",
         false},
        {"a DTD and an entity on a listener",
         "<!DOCTYPE r SYSTEM \"" + listener.url() + "/r.dtd\" [<!ENTITY e SYSTEM \"" + listener.url() +
             "/e\"><!ENTITY % p SYSTEM \"" + listener.url() + "/p\"> %p;]><r>&e;</r>",
         true},
        {"nested internal entities", Fixtures::nestedEntities("r") + "<r>&l9;</r>", false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        bool ok = !c.result;
        // Unbuffered, so text delivered before a failure is in the log too. A buffered recorder
        // would lose it, and the searches below would pass without having seen it.
        const Log log = parse(c.document, false, &ok);
        EXPECT_EQ(ok, c.result);
        EXPECT_FALSE(anyHolds(log, "secret"));
        EXPECT_FALSE(anyHolds(log, "haha"));
    }
    // Counted once after all cases, so a connection made by any of them fails the test.
    EXPECT_EQ(listener.connections(), 0);
}

// Run again by the test below, in a mount namespace where libxml2 is an empty file.
TEST(Library, WithoutLibxml2)
{
    // The variable is set only in the run started further down. That run takes this branch and
    // returns, which keeps the test from starting itself again and again.
    if (getenv("KESTROM_XML_WITHOUT_LIBXML2") != nullptr)
    {
        const std::string missing = "Method xmlInitParser not found ";
        // The second attempt shows that a failed load is not taken for a finished one: it must
        // throw the same message and again leave no use behind.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            Log log;
            Recorder root(log, "root", true);
            try
            {
                Sax::parseData(&root, "<r/>", 4);
                ADD_FAILURE() << "no exception";
            }
            catch (const std::runtime_error &error)
            {
                // Only the start of the message is compared, since the loader's own text follows
                // it and depends on the system.
                EXPECT_EQ(std::string(error.what()).rfind(missing, 0), 0u) << error.what();
            }
            EXPECT_EQ(SaxInitializer::uses(), 0u);
            // The library is missing before any event can be produced, so not even startDocument
            // may arrive.
            EXPECT_TRUE(log.empty());
            EXPECT_THROW(Norvander::RSS::Document("<rss/>", 6), std::runtime_error);
        }
        return;
    }
    link_map *loaded = nullptr;
    ASSERT_TRUE(Norvander::XML::available()) << "libxml2 is installed by scripts/install-deps";
    // Asks the loader which file it really mapped, instead of assuming a path. realpath then
    // follows the symbolic links, since it is the file itself that has to be hidden.
    ASSERT_EQ(dlinfo(Norvander::XML::library.handle(), RTLD_DI_LINKMAP, &loaded), 0);
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(loaded->l_name, resolved), nullptr) << loaded->l_name;
    auto run = Fixtures::runHidden({resolved}, {"/proc/self/exe", "--gtest_filter=Library.WithoutLibxml2"},
                                   {{"KESTROM_XML_WITHOUT_LIBXML2", "1"}});
    EXPECT_EQ(run.status, 0) << "10-12: no private mount namespace (tests need root), 13: no exec\n" << run.output;
    // A run whose filter matches no test can also end with status 0, so the output must say that
    // one test passed.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
}

TEST(Sax, StreamReadsPiecesAsTheWholeText)
{
    std::string document = "<?xml version=\"1.0\"?><r a=\"1\">";
    for (int i = 0; i < 300; ++i)
        document += "<e>" + std::to_string(i) + "&amp;x</e>";
    document += "</r>";
    // The reference is the same document read in one go by parseData, 4724 bytes, which makes
    // pieces of 1500 come as three full ones and one of 224.
    const Log whole = parse(document, true);
    struct Case
    {
        const char *what;
        std::string text;
        size_t piece;
        bool fed;
        // What finish must return. It is separate from `fed` because a document cut short raises
        // no complaint while it is fed and fails only when its end is asked for.
        bool finished;
    } cases[] = {
        {"byte by byte", document, 1, true, true},
        {"pieces across the reader's chunks", document, 1500, true, true},
        {"in one piece", document, document.size(), true, true},
        {"cut short: well-formed so far, but no end", document.substr(0, 2000), 700, true, false},
        {"broken: the pieces after the fault are ignored", "<r><e></r>" + document, 3, false, false},
        {"nothing at all", "", 1, true, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Log log;
        Recorder root(log, "root", true);
        Norvander::XML::SaxStream stream(&root);
        // feed stands to the left of && below, so the pieces after a fault are still sent. In the
        // broken case they carry a complete good document, which must not turn the result around.
        // With empty text nothing is fed and finish alone decides.
        bool fed = true;
        for (size_t at = 0; at < c.text.size(); at += c.piece)
            fed = stream.feed(c.text.data() + at, std::min(c.piece, c.text.size() - at)) && fed;
        EXPECT_EQ(fed, c.fed);
        EXPECT_EQ(stream.finish(), c.finished);
        // The unfinished cases leave a partial log that is not compared.
        if (c.finished)
        {
            EXPECT_EQ(log, whole);
        }
    }
}
