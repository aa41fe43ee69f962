// libFuzzer target: arbitrary bytes as a style sheet, printed and inlined into a
// fixed mail page both ways. Nothing may fail, and the indexed inliner must give
// exactly the page of the rule-by-rule one.
#include "css/stylesheet.h"
#include "html/document.h"
#include "html/node.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

const char page[] =
    "<html><head><title>t</title></head><body class='mail x'><table id='Main' class='block  y'><tr>"
    "<td class='content' style='padding: 1px; color: red !important'><h2 title='t' lang='en-GB'>a</h2> "
    "<p class='x\ty' data-x=''>b<b>c</b><i>d</i></p><!--c--><a href='h' class='button'>e</a><img alt='i'>"
    "</td><td></td></tr></table><div><div><span id='s'>f</span></div></div></body></html>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace Norvander;
    CSS::Stylesheet<Html::Dom::Document, Html::Dom::Node> sheet;
    sheet.append(reinterpret_cast<const char *>(data), size);
    std::string css = sheet.toString();
    Html::Dom::Document fast(page, sizeof page - 1, "utf-8", true), each(page, sizeof page - 1, "utf-8", true);
    sheet.inlinize(fast);
    sheet.inlinizeEach(each);
    if (fast.html(false) != each.html(false)) abort();
    return 0;
}
