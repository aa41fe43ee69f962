// One newsletter fragment of about 30 KB per iteration, on one thread: parsed into
// a MyHTML::Fragment, every href changed, and written back with source(). Beside it
// the bare parse, myhtml_parse_fragment over the same text on one reused instance
// and tree: the reference the container should reach half of.
#include "html/myhtml.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

using namespace Norvander::MyHTML;

namespace
{

std::string newsletter()
{
    std::string text = "<!--[if mso]><table role=\"presentation\" width=\"600\"><tr><td><![endif]-->\n"
                       "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"background:#f4f4f4\">\n";
    for (int i = 0; text.size() < 30000; ++i)
    {
        std::string n = std::to_string(i);
        text += "  <tr>\n    <td class=\"block\" style=\"padding:20px 30px;font-family:Arial,sans-serif\">\n"
                "      <a href=\"https://shop.example.com/item/" +
                n +
                "?utm_source=news&amp;utm_medium=mail\">"
                "<img src=\"https://cdn.example.com/img/" +
                n + ".jpg\" width=\"540\" alt=\"Item " + n +
                "\" style=\"display:block;border:0\"></a>\n"
                "      <h2 style=\"color:#333;margin:12px 0\">Offer number " +
                n +
                " &ndash; this week only</h2>\n"
                "      <p style=\"color:#666;line-height:1.5\">Lorem ipsum dolor sit amet, consectetur adipiscing "
                "elit, sed do eiusmod tempor. <b>Save " +
                n +
                "%</b> today.<br>\n"
                "      <a href=https://shop.example.com/more/" +
                n +
                " style=\"color:#0066cc\">Read more</a></p>\n"
                "    </td>\n  </tr>\n";
    }
    text += "</table>\n<!--[if mso]></td></tr></table><![endif]-->\n";
    return text;
}

const std::string &text()
{
    static const std::string fragment = newsletter();
    return fragment;
}

void container(benchmark::State &state)
{
    size_t links = 0;
    for (auto _ : state)
    {
        Fragment fragment(text());
        fragment.traverse(
            [&links](Node &node)
            {
                Attribute href(node, "href");
                if (href.present())
                {
                    href = "https://track.example.net/c?u=1";
                    ++links;
                }
                return true;
            });
        std::string out = fragment.source();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations() * text().size()));
    state.counters["links"] = double(links) / double(state.iterations());
}

void bareParse(benchmark::State &state)
{
    myhtml_t *handle = myhtml_create();
    myhtml_init(handle, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0);
    myhtml_tree_t *tree = myhtml_tree_create();
    myhtml_tree_init(tree, handle);
    for (auto _ : state)
    {
        mystatus_t status = myhtml_parse_fragment(tree, MyENCODING_UTF_8, text().data(), text().size(), MyHTML_TAG_DIV,
                                                  MyHTML_NAMESPACE_HTML);
        benchmark::DoNotOptimize(status);
    }
    myhtml_tree_destroy(tree);
    myhtml_destroy(handle);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations() * text().size()));
}

// What a container pays before it parses anything: its own instance and tree.
void instance(benchmark::State &state)
{
    for (auto _ : state)
    {
        Fragment fragment("", 0);
        benchmark::DoNotOptimize(fragment.tree());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(container)->Name("newsletter/container");
BENCHMARK(instance)->Name("empty/container");
BENCHMARK(bareParse)->Name("newsletter/myhtml_parse_fragment");

} // namespace

BENCHMARK_MAIN();
