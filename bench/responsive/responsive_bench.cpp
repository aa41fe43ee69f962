// One personalised 20-block document (text, heading, button, link, spacer, separator, image, HTML and columns) to
// MIME text, per second on one thread, as the message loader does it: parsed and personalised for every message.
// Beside it: one parse personalised per recipient; parsing, personalising (which compiles every template) and
// rendering timed apart; and the floor: the same page built by raw libxml2 calls and serialised, plus the same
// MIME text parsed and written back by Mime::Object.
#include "dynamic/xml.h"
#include "foundation/json/value.h"
#include "mime/object.h"
#include "responsive/document.h"
#include "responsive/resources.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace Norvander;
using namespace Norvander::Responsive;

namespace
{

/// Every picture is the same 1200 by 600 PNG head, answered at once.
class Pictures : public Resources
{
public:
    class Picture : public Resource
    {
    public:
        const char *name() const override { return "p.png"; }
        const char *data() const override { return _data.data(); }
        const char *type() const override { return "image/png"; }
        uint64_t size() const override { return _data.size(); }

    private:
        std::string _data = []
        {
            // The length is passed because the literal holds NUL bytes: without it the string
            // would end at the first one, after 8 bytes instead of 24.
            std::string data("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x04\xb0\0\0\x02\x58", 24);
            static const char tail[] = "\x08\x02\0\0\0\0\0\0\0\0\0\0\0IEND\xae\x42\x60\x82";
            // An array, so that sizeof counts the embedded NULs; the 1 taken off is the literal's
            // own terminator.
            return data.append(tail, sizeof tail - 1);
        }();
    };

    // The path is ignored and the callback runs before get returns, which render relies on.
    void get(const char *, const ResourceCallback &callback) override { callback(_picture); }

private:
    std::shared_ptr<const Resource> _picture = std::make_shared<const Picture>();
};

// Built on the first call and kept for the process, so the benchmarks share one string and
// assembling it is not repeated per message.
const std::string &source()
{
    static const std::string text = []
    {
        std::string blocks;
        // Ten entries, since the columns block is one raw literal over two lines; the line break
        // falls between two array elements, where JSON allows whitespace.
        const char *kinds[] = {
            R"({"type":"heading","content":"Hello {$name}","size":1})",
            R"({"type":"text","content":"Dear {$name},\nthis is line two of a personal text."})",
            R"({"type":"image","src":"https://img.example/{$id}/hero.png","alt":"Hero {$name}","link":"https://example.com/{$id}"})",
            R"({"type":"button","label":"Open {$name}","link":{"url":"https://example.com/b/{$id}","params":{"u":"{$id}"}}})",
            R"({"type":"link","label":"Read more","link":"https://example.com/more/{$id}"})",
            R"({"type":"spacer","height":20})",
            R"({"type":"separator"})",
            R"({"type":"html","content":"<p>Some <b>HTML</b> for {$name} with <a href=\"https://example.com/h/{$id}\">a link</a>.</p>"})",
            R"({"type":"columns","columns":[{"size":8,"blocks":[{"type":"text","content":"Left {$name}"}]},
               {"size":4,"blocks":[{"type":"button","label":"Go","link":"https://example.com/c/{$id}"}]}]})",
            R"({"type":"text","content":"Closing words for {$name}."})",
        };
        // Each kind is used twice: block 3 and block 13 are both the button. The comma goes before
        // every block but the first, so the array has no trailing one.
        for (int i = 0; i < 20; ++i)
            blocks += std::string(i ? "," : "") + kinds[i % 10];
        return R"({"subject":"Hello {$name}","from":"news@example.com","version":28,"content":{"blocks":[)" + blocks +
               "]}}";
    }();
    return text;
}

// The values for one recipient, both as strings: data(1) gives the name "Recipient 1" and the id
// "100001". A new number changes the text and the URLs that use them.
JSON::Value data(int64_t i)
{
    JSON::Value value(fjson_type_object);
    value.set("name", JSON::Value("Recipient " + std::to_string(i)));
    value.set("id", JSON::Value(std::to_string(100000 + i)));
    return value;
}

// The callback moves the finished text into a local captured by reference, so it has to run before
// mimeString returns. Resources that answered later would leave this function returning an empty
// string and the callback writing to a dead variable.
std::string render(const Document &document, Resources &resources)
{
    std::string out;
    document.mimeString(
        &resources, [&out](std::string &&text, const auto &) { out = std::move(text); }, 0);
    return out;
}

void PerMessage(benchmark::State &state)
{
    Pictures resources;
    int64_t i = 0;
    for (auto _ : state)
    {
        // Parsing the JSON, building the document and destroying both copies of it at the end of
        // the pass are all inside the timed loop.
        Document document(JSON::parse(source().c_str(), source().size()));
        auto personal = document.personalize(data(++i));
        benchmark::DoNotOptimize(render(*personal, resources));
    }
    // One pass is one message, so the reported items per second are messages per second.
    state.SetItemsProcessed(state.iterations());
}

void OneParsePerRecipient(benchmark::State &state)
{
    Pictures resources;
    // Parsed before the loop and therefore not timed; whatever the document keeps between
    // personalisations is paid for once and shared by the later recipients.
    Document document(JSON::parse(source().c_str(), source().size()));
    int64_t i = 0;
    for (auto _ : state)
    {
        auto personal = document.personalize(data(++i));
        benchmark::DoNotOptimize(render(*personal, resources));
    }
    state.SetItemsProcessed(state.iterations());
}

void ParseOnly(benchmark::State &state)
{
    for (auto _ : state)
    {
        Document document(JSON::parse(source().c_str(), source().size()));
        // Using a value read from the document keeps the compiler from dropping the parse as
        // unused work.
        benchmark::DoNotOptimize(document.count());
    }
    state.SetItemsProcessed(state.iterations());
}

void PersonaliseOnly(benchmark::State &state)
{
    int64_t i = 0;
    for (auto _ : state)
    {
        // a fresh parse each time (not timed), so every personalisation compiles its templates as a message's does
        state.PauseTiming();
        // On the heap so that it can be destroyed by hand while the clock is stopped; a plain
        // local would be destroyed at the end of the pass, in timed code.
        auto document = std::make_unique<Document>(JSON::parse(source().c_str(), source().size()));
        // Made before the clock starts, so that building the recipient's values does not count as
        // personalising.
        JSON::Value values = data(++i);
        state.ResumeTiming();
        benchmark::DoNotOptimize(document->personalize(values));
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

void RenderOnly(benchmark::State &state)
{
    Pictures resources;
    Document document(JSON::parse(source().c_str(), source().size()));
    // Personalised once, for recipient 1, so each pass renders the same document and only
    // mimeString with its picture lookups is measured.
    auto personal = document.personalize(data(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(render(*personal, resources));
    state.SetItemsProcessed(state.iterations());
}

// Makes an element and links it under the parent, which then owns it, so freeing the document
// frees it too. The child is returned, so calls can be nested: the innermost call makes the
// outermost element.
XML::xmlNode *node(XML::xmlDoc *doc, XML::xmlNode *parent, const char *name, const char *cls = nullptr)
{
    XML::xmlNode *made = XML::xmlNewDocNode(doc, nullptr, reinterpret_cast<const XML::xmlChar *>(name), nullptr);
    if (cls != nullptr)
        XML::xmlSetProp(made, reinterpret_cast<const XML::xmlChar *>("class"),
                        reinterpret_cast<const XML::xmlChar *>(cls));
    return XML::xmlAddChild(parent, made);
}

/// The floor of the page: the same nest of row tables for 20 blocks, with a text in each, built and serialised.
void FloorLibxml2Page(benchmark::State &state)
{
    XML::initialize();
    int64_t i = 0;
    for (auto _ : state)
    {
        // With neither a URI nor an external id, libxml2 adds its default HTML doctype.
        XML::xmlDoc *doc = XML::htmlNewDoc(nullptr, nullptr);
        // A libxml2 document starts with the same fields as a node, so it can be cast and used as
        // the parent of the root element.
        XML::xmlNode *html = node(doc, reinterpret_cast<XML::xmlNode *>(doc), "html");
        node(doc, html, "head");
        // Reads from the inside out: body, table, tr, td. The cell is that last td, and all 20
        // blocks are added to it.
        XML::xmlNode *cell = node(doc, node(doc, node(doc, node(doc, html, "body"), "table", "body"), "tr"), "td");
        std::string text = "Recipient " + std::to_string(++i);
        for (int block = 0; block < 20; ++block)
        {
            // Each block adds 8 elements: table, tr, td, then table, tr, td for the text, and a
            // second td with a span. With the 6 around them, a page has 20 * 8 + 6 = 166.
            XML::xmlNode *row = node(doc, node(doc, node(doc, cell, "table", "row"), "tr"), "td");
            XML::xmlNode *inner = node(doc, node(doc, node(doc, row, "table", "twelve columns"), "tr"), "td");
            // libxml2 copies the text, so the one string can serve all 20 blocks.
            XML::xmlAddChild(inner, XML::xmlNewDocText(doc, reinterpret_cast<const XML::xmlChar *>(text.c_str())));
            // The parent of inner is its tr, so this td becomes the text cell's sibling and the
            // span goes into it.
            node(doc,
                 XML::xmlAddChild(
                     inner->parent,
                     XML::xmlNewDocNode(doc, nullptr, reinterpret_cast<const XML::xmlChar *>("td"), nullptr)),
                 "span", "expander");
        }
        XML::xmlChar *memory = nullptr;
        int size = 0;
        // Allocates the buffer and sets its length; the last argument, 0, turns indentation off.
        XML::htmlDocDumpMemoryFormat(doc, &memory, &size, 0);
        benchmark::DoNotOptimize(size);
        // The buffer is separate from the tree, so both are released on each pass, and that cost
        // is part of the figure.
        XML::free(memory);
        XML::xmlFreeDoc(doc);
    }
    state.SetItemsProcessed(state.iterations());
}

/// The floor of the message: the rendered MIME text parsed and written back by the MIME library.
void FloorMimeObject(benchmark::State &state)
{
    Pictures resources;
    Document document(JSON::parse(source().c_str(), source().size()));
    // The personalised document is a temporary that lives until this statement ends, long enough
    // for render to finish. The text is made once, outside the timing, and outlives every object
    // parsed from it.
    const std::string text = render(*document.personalize(data(1)), resources);
    for (auto _ : state)
    {
        Mime::Object object(text.data(), text.size());
        benchmark::DoNotOptimize(object.str(true));
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// The library may call a function several times with growing iteration counts; the setup before
// its loop then runs again and recipients start from 1 again.
BENCHMARK(PerMessage);
BENCHMARK(OneParsePerRecipient);
BENCHMARK(ParseOnly);
BENCHMARK(PersonaliseOnly);
BENCHMARK(RenderOnly);
BENCHMARK(FloorLibxml2Page);
BENCHMARK(FloorMimeObject);
BENCHMARK_MAIN();
