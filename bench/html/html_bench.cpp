// One mail page per iteration, on one thread: 20 table blocks of 13 elements each (260 elements under html and
// body) with 2 to 3 style properties and some attributes per element, built and serialised with html(false).
// Beside it the same page made with libxml2's own calls through the binding (nodes, text children, attributes,
// the finished style texts set once) and serialised the same way: the reference the tree should reach two
// thirds of.
#include "rawhtml.h"

#include "html/dom.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <utility>

using namespace Norvander;
using namespace Norvander::Html::Dom;

namespace
{

using RawHtml::x;

const char *const systemId = "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd";
const char *const publicId = "-//W3C//DTD XHTML 1.0 Strict//EN";

XML::xmlNode *root(XML::xmlDoc *document)
{
    XML::xmlNode *html = XML::xmlNewDocNode(document, nullptr, x("html"), nullptr);
    XML::xmlAddChild(reinterpret_cast<XML::xmlNode *>(document), html);
    XML::xmlNode *body = XML::xmlNewDocNode(document, nullptr, x("body"), nullptr);
    XML::xmlAddChild(html, body);
    return body;
}

std::string treePage()
{
    Document document(systemId, publicId);
    {
        Element body = Node(root(document.doc()));
        for (int block = 0; block < 20; ++block)
        {
            Element table = body.append("table");
            table.attribute("cellpadding", "0");
            table.css("width", "100%");
            table.css("border-collapse", "collapse");
            Element cell = table.append("tr").append("td");
            cell.css("padding", "10px 20px");
            cell.css("background-color", "#ffffff");
            Element inner = cell.append("table");
            inner.css("width", "100%");
            Element content = inner.append("tr").append("td");
            content.css("font-family", "Arial, sans-serif");
            content.css("font-size", "14px");
            content.css("color", "#333333");
            Element title = content.append("h2", "A title for this block");
            title.css("margin", "0");
            title.css("font-size", "20px");
            Element text = content.append("p", "Some text of the block, with <markup> & characters \xc3\xa9.");
            text.css("margin", "0 0 10px 0");
            text.css("line-height", "20px");
            Element link = content.append("a", "Read more");
            link.attribute("href", "https://www.example.org/article?id=1234&utm=mail");
            link.css("color", "#0066cc");
            link.css("text-decoration", "none");
            Element image = content.append("img");
            image.attribute("src", "https://www.example.org/images/picture.png");
            image.attribute("alt", "A picture");
            image.attribute("width", "560");
            image.css("display", "block");
            image.css("border", "0");
            Element foot = inner.append("tr").append("td");
            foot.css("padding-top", "10px");
            Element small = foot.append("span", "Footer text");
            small.css("font-size", "11px");
            small.css("color", "#999999");
        }
    }
    // Every handle is gone, so every style is written.
    return document.html(false);
}

// The style goes after the other attributes, where the tree's write-back puts it.
XML::xmlNode *add(XML::xmlNode *parent, const char *name, const char *style, const char *text = nullptr,
                  std::initializer_list<std::pair<const char *, const char *>> attributes = {})
{
    XML::xmlNode *node = XML::xmlNewDocNode(parent->doc, nullptr, x(name), nullptr);
    if (text != nullptr) XML::xmlAddChild(node, XML::xmlNewDocText(parent->doc, x(text)));
    XML::xmlAddChild(parent, node);
    for (const auto &[attribute, value] : attributes)
        XML::xmlSetProp(node, x(attribute), x(value));
    if (style != nullptr) XML::xmlSetProp(node, x("style"), x(style));
    return node;
}

std::string rawPage()
{
    XML::xmlDoc *document = XML::htmlNewDoc(x(systemId), x(publicId));
    XML::xmlNode *body = root(document);
    for (int block = 0; block < 20; ++block)
    {
        XML::xmlNode *table =
            add(body, "table", "border-collapse:collapse;width:100%;", nullptr, {{"cellpadding", "0"}});
        XML::xmlNode *cell = add(add(table, "tr", nullptr), "td", "background-color:#ffffff;padding:10px 20px;");
        XML::xmlNode *inner = add(cell, "table", "width:100%;");
        XML::xmlNode *content =
            add(add(inner, "tr", nullptr), "td", "color:#333333;font-family:Arial, sans-serif;font-size:14px;");
        add(content, "h2", "font-size:20px;margin:0;", "A title for this block");
        add(content, "p", "line-height:20px;margin:0 0 10px 0;",
            "Some text of the block, with <markup> & characters \xc3\xa9.");
        add(content, "a", "color:#0066cc;text-decoration:none;", "Read more",
            {{"href", "https://www.example.org/article?id=1234&utm=mail"}});
        add(content, "img", "border:0;display:block;", nullptr,
            {{"src", "https://www.example.org/images/picture.png"}, {"alt", "A picture"}, {"width", "560"}});
        XML::xmlNode *foot = add(add(inner, "tr", nullptr), "td", "padding-top:10px;");
        add(foot, "span", "color:#999999;font-size:11px;", "Footer text");
    }
    return RawHtml::serialise(document);
}

template <std::string (*Page)()> void pages(benchmark::State &state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        std::string page = Page();
        bytes += page.size();
        benchmark::DoNotOptimize(page);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["bytes"] = double(bytes) / double(state.iterations());
}

BENCHMARK(pages<treePage>)->Name("page/tree");
BENCHMARK(pages<rawPage>)->Name("page/libxml2");

} // namespace

int main(int argc, char **argv)
{
    if (!XML::available()) return 1;
    // Both pages must be the same text, or the figures compare different work.
    if (treePage() != rawPage()) return 2;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
