// Renders a page and lays it out in Debian's chromium, headless and offline, at two window widths.
#include "responsive/document.h"
#include "responsive/pagehelpers.h"
#include "responsive/resources.h"
#include "responsive/result.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Norvander;
using namespace Norvander::Responsive;
using ResponsiveTest::documentWith;
using ResponsiveTest::HeldResources;
using ResponsiveTest::parse;
using ResponsiveTest::run;

namespace
{

// These tests check how rendered pages respond to window width by letting a real browser lay them
// out and then reading numbers back. A test renders a document to HTML, inserts a script before
// the closing body tag and wraps the copy in a frame of the wanted width. The script writes its
// findings as attributes on the outer body, where they appear in the dumped DOM as plain text for
// the test to compare. The fixture owns a temporary directory for pages and browser profiles,
// while screenshots go to a separate directory that outlives the test.
const char *const chromium = "/usr/bin/chromium";

// Written into the copy that is measured; the results go onto the top document's body, which --dump-dom prints.
const std::string measuring = R"(<script>
(function () {
  var top = window.parent.document.body;
  var shown = function (selector) {
    var element = document.querySelector(selector);
    if (!element) return 'absent';
    var style = getComputedStyle(element);
    return style.display === 'none' || style.visibility === 'hidden' ? 'hidden' : 'shown';
  };
  top.setAttribute('data-viewport', String(window.innerWidth));
  top.setAttribute('data-container', String(document.querySelector('table.container').getBoundingClientRect().width));
  top.setAttribute('data-mobile', shown('table.row.show-for-small'));
  top.setAttribute('data-desktop', shown('table.row.hide-for-small'));
})();
</script>)";

/// A page of its own holding `html` in a frame `width` pixels wide.
std::string frameOf(const std::string &html, int width);

// Makes a whole page fit inside a double-quoted attribute. The ampersand has to be escaped as well
// as the quote, or entities already in the page would be decoded one level too early: the text
// "&nbsp;" with its quotes becomes &quot;&amp;nbsp;&quot;, which the browser turns back into the
// original. Angle brackets may stand as they are in a quoted attribute value.
std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// The zero margin and border keep the frame's inner width equal to `width`, which is what the
// media rules of the held page respond to. A srcdoc document shares its parent's origin, so the
// measuring script may write to the outer body.
std::string frameOf(const std::string &html, int width)
{
    return "<!DOCTYPE html><html><body style=\"margin:0\"><iframe style=\"border:0;display:block\" width=\"" +
           std::to_string(width) + "\" height=\"900\" srcdoc=\"" + escaped(html) + "\"></iframe></body></html>";
}

class Browser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, but TearDown still runs, with `_directory`
        // empty.
        ASSERT_TRUE(std::filesystem::exists(chromium)) << chromium << " is missing: run scripts/install-deps";
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kestrom-browser-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _directory = pattern;
        // Relative to the working directory and outside `_directory`, so the pictures remain after
        // TearDown. A directory that already exists is fine.
        std::filesystem::create_directories(screenshots);
    }
    void TearDown() override
    {
        // Empty when SetUp stopped before the temporary directory was made; then there is nothing
        // to remove.
        if (!_directory.empty()) std::filesystem::remove_all(_directory);
    }

    // Creates or overwrites a file in the temporary directory and returns its full path, ready for
    // browse().
    std::string write(const std::string &name, const std::string &text)
    {
        std::string path = _directory + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before a browser opens the file.
        std::ofstream(path) << text;
        return path;
    }

    /// Chromium with everything that could reach a network switched off: names resolve to nothing and any
    /// connection goes to a proxy address on loopback where nothing listens.
    std::string browse(int width, const std::string &action, const std::string &path)
    {
        // Each launch gets a fresh profile, profile-1, profile-2 and so on, so no state or lock of
        // an earlier run carries over.
        std::string profile = _directory + "/profile-" + std::to_string(++_runs);
        // A hanging browser is stopped after 60 seconds. The resolver rule is quoted because it
        // holds spaces and characters the shell would expand. Error output is dropped, leaving the
        // dumped DOM on standard output.
        std::string command = std::string("timeout 60 ") + chromium +
                              " --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions"
                              " --disable-sync --disable-background-networking --disable-component-update"
                              " --disable-default-apps --no-default-browser-check --metrics-recording-only"
                              " --host-resolver-rules='MAP * ~NOTFOUND' --proxy-server=127.0.0.84:9"
                              " --user-data-dir=" +
                              profile + " --window-size=" + std::to_string(width) + ",900 " + action + " file://" +
                              path + " 2>/dev/null";
        return run(command);
    }

    // Finds the first `name="` in the text and returns what stands before the next quote. The
    // outer body's start tag comes ahead of the frame's srcdoc, so its attributes are met first.
    // Entities are not decoded, which is enough for the numbers and plain words the scripts write.
    // A missing attribute yields a marker with its name, so a failed comparison says which one was
    // absent.
    static std::string attribute(const std::string &dom, const std::string &name)
    {
        size_t at = dom.find(name + "=\"");
        if (at == std::string::npos) return "(missing " + name + ")";
        // Skips the name, the equals sign and the opening quote: 11 + 2 characters for
        // data-mobile.
        at += name.size() + 2;
        return dom.substr(at, dom.find('"', at) - at);
    }

    const std::string screenshots = "screenshots";

private:
    // Stays empty until mkdtemp has succeeded; TearDown relies on that.
    std::string _directory;
    int _runs = 0;
};

TEST_F(Browser, ContainerWidths)
{
    auto document = documentWith(
        R"({"subject": "Layout", "backgroundColor": "#eeeeee", "content": {"backgroundColor": "#ffffff"}})",
        {R"({"text": "Every device sees this row.", "size": "16px", "margin": {"top": 10, "bottom": 10}})",
         R"({"text": "Only wide screens see this row.", "size": "16px", "visibility": {"device": "desktop"}})",
         R"({"text": "Only small screens see this row.", "size": "16px", "visibility": {"device": "mobile"}})"});
    // Declared before `result`, which is given a pointer to it, so it is destroyed after it.
    HeldResources resources;
    Result result(document, &resources, 0, {});
    std::string page;
    // `page` is read right after this call, so the callback must have run by the time html()
    // returns.
    result.html([&page](Html::Dom::Document &&html, const std::vector<std::string> &) { page = html.html(false); });
    // Stops the test here if no page arrived; otherwise rfind below would give npos and insert
    // would throw.
    ASSERT_NE(page.find("</body>"), std::string::npos);
    std::string measured = page;
    // At the end of the body the script runs when the rows it looks up have already been parsed.
    // `page` itself stays without the script for the screenshots.
    measured.insert(measured.rfind("</body>"), measuring);

    // The container width is compared as text, so "580" also requires that the browser reports no
    // fraction.
    struct Case
    {
        int width;
        const char *container;
        const char *mobile;
        const char *desktop;
    } cases[] = {
        {800, "580", "hidden", "shown"},
        // 95% of the 400 pixels once the small-screen rules apply.
        {400, "380", "shown", "hidden"},
    };
    for (const auto &test : cases)
    {
        // A headless window is never narrower than 500 pixels, so the copy is laid out in a frame of the width.
        std::string dom =
            browse(std::max(test.width, 800), "--dump-dom", write("frame.html", frameOf(measured, test.width)));
        // Confirms that the frame really had the wanted width, on which the other expectations
        // depend. The start of the DOM is printed to show what came back instead.
        EXPECT_EQ(attribute(dom, "data-viewport"), std::to_string(test.width)) << dom.substr(0, 300);
        EXPECT_EQ(attribute(dom, "data-container"), test.container) << test.width;
        EXPECT_EQ(attribute(dom, "data-mobile"), test.mobile) << test.width;
        EXPECT_EQ(attribute(dom, "data-desktop"), test.desktop) << test.width;

        // For people to look at: the page itself at the width (the window crops its 500-pixel layout at 400,
        // so the narrow one shows the frame).
        std::string shown =
            test.width >= 500 ? write("page.html", page) : write("narrow.html", frameOf(page, test.width));
        std::string png = std::filesystem::absolute(screenshots + "/page-" + std::to_string(test.width) + ".png");
        browse(test.width, "--screenshot=" + png, shown);
        EXPECT_TRUE(std::filesystem::exists(png)) << png;
        std::cout << "screenshot: " << png << std::endl;
    }
}

// The script looks up the first row of each device class, so one spacer per device is enough. It
// also needs a table.container: without one it would stop after writing data-viewport, and the row
// attributes would be reported missing.
TEST_F(Browser, SpacerRowsByDevice)
{
    // Real blocks this time: a desktop-only and a mobile-only spacer around a separator.
    Document document(parse(R"({"subject":"Spacers","content":{"blocks":[
        {"type":"spacer","height":40,"visibility":{"device":"desktop"},"css":{"background-color":"#ffcc00"}},
        {"type":"separator"},
        {"type":"spacer","height":60,"visibility":{"device":"mobile"},"css":{"background-color":"#00ccff"}}]}})"));
    std::string page = document.html(Restrictions(), 0);
    std::string measured = page;
    measured.insert(measured.rfind("</body>"), measuring);
    struct Case
    {
        int width;
        const char *mobile;
        const char *desktop;
    } cases[] = {{800, "hidden", "shown"}, {400, "shown", "hidden"}};
    for (const auto &test : cases)
    {
        // The window stays at 800 for both cases; only the frame inside it changes width.
        std::string dom = browse(800, "--dump-dom", write("spacers.html", frameOf(measured, test.width)));
        EXPECT_EQ(attribute(dom, "data-viewport"), std::to_string(test.width)) << dom.substr(0, 300);
        EXPECT_EQ(attribute(dom, "data-mobile"), test.mobile) << test.width;
        EXPECT_EQ(attribute(dom, "data-desktop"), test.desktop) << test.width;
    }
}

// No layout is measured here. The test checks that each version gives a complete page and that a
// picture of it is written.
TEST_F(Browser, ButtonLayouts)
{
    // The three layouts, for people to look at: up to 18 (size classes), 19 and 20 (padding), from 21 (frame).
    const char *buttons = R"([
        {"type":"button","label":"Small default","link":"https://example.com/"},
        {"type":"button","label":"Large, radius","size":"large","corners":"radius","color":"#c60f13",
         "link":"https://example.com/","padding":{"top":8,"bottom":8,"left":20,"right":20}},
        {"type":"button","label":"Round, no link","corners":"round","color":"#5da423","size":{"left":30,"right":30,"top":6,"bottom":6}}])";
    for (int version : {18, 19, 28})
    {
        // `buttons` is a complete JSON array, so the two closing braces end `content` and then the
        // document. The version is inserted as a bare number, as in "version":18.
        Document document(parse(std::string(R"({"subject":"Buttons","version":)") + std::to_string(version) +
                                R"(,"content":{"backgroundColor":"#ffffff","blocks":)" + buttons + "}}"));
        std::string page = document.html(Restrictions(), 0);
        ASSERT_NE(page.find("</body>"), std::string::npos) << version;
        std::string png = std::filesystem::absolute(screenshots + "/buttons-" + std::to_string(version) + ".png");
        // Screenshots outlast a run, so an old picture has to go first for the existence check
        // below to prove that this run made one.
        std::filesystem::remove(png);
        browse(800, "--screenshot=" + png, write("buttons.html", page));
        EXPECT_TRUE(std::filesystem::exists(png)) << png;
        std::cout << "screenshot: " << png << std::endl;
    }
}

} // namespace

namespace
{

// Where the columns and the picture stand; the results go onto the top document's body as above.
const std::string columnsMeasuring = R"(<script>
(function () {
  var top = window.parent.document.body;
  var box = function (selector) { var e = document.querySelector(selector); return e ? e.getBoundingClientRect() : null; };
  var wide = box('table.eight.columns'), narrow = box('table.four.columns'), picture = box('img');
  top.setAttribute('data-viewport', String(window.innerWidth));
  top.setAttribute('data-container', String(box('table.container').width));
  var order = 'other';
  if (wide && narrow && Math.abs(wide.top - narrow.top) < 1 && narrow.left >= wide.right - 1) order = 'side by side';
  if (wide && narrow && narrow.top >= wide.bottom - 1 && Math.abs(wide.left - narrow.left) < 1) order = 'stacked';
  top.setAttribute('data-order', order);
  top.setAttribute('data-picture-width', picture ? String(Math.round(picture.width)) : '-1');
  top.setAttribute('data-picture-height', picture ? String(Math.round(picture.height)) : '-1');
})();
</script>)";

} // namespace

// The script compares the two column boxes with a one-pixel tolerance for fractional positions.
// Equal tops with the narrow box starting at the wide one's right edge count as side by side;
// equal left edges with the narrow box below count as stacked; everything else reports "other",
// which matches neither case.
TEST_F(Browser, ColumnsAndPicture)
{
    // A real picture, for the block to measure and for the browser to show: a data: URL, since a frame made from
    // text loads no files.
    std::string picture = write("wide.png", "");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 1200x600 gradient:'#3366cc-#99ccff' " + picture).c_str()), 0);
    std::ifstream file(picture, std::ios::binary);
    // -w0 keeps the base64 on one line; a line break would end up inside the JSON string that
    // carries this URL.
    std::string source = "data:image/png;base64," + run("base64 -w0 " + picture);
    ResponsiveTest::MemoryResources resources;
    // Stored under exactly the string the image block uses as its src, so the two must stay
    // identical.
    resources.files[source] = std::string(std::istreambuf_iterator<char>(file), {});
    // Renders the same content for a given document version, with the version number spliced into
    // the JSON. The result is filled in by the callback, which must have run before html()
    // returns.
    auto page = [&](int version)
    {
        Document document(parse(std::string(R"({"subject":"Columns","version":)") + std::to_string(version) +
                                R"(,"content":{"backgroundColor":"#ffffff","blocks":[
            {"type":"image","src":")" +
                                source + R"(","alt":"gradient"},
            {"type":"columns","background":{"color":"#eeeeee"},"columns":[
              {"size":8,"blocks":[{"type":"heading","content":"Eight of twelve"},
                                  {"type":"text","content":"The wide column stands on the left on a wide screen."}]},
              {"size":4,"background":{"color":"#ffe0a0"},"blocks":[
                 {"type":"button","label":"Four","link":"https://example.com/"},
                 {"type":"text","content":"The narrow one goes below it on a small screen."}]}]},
            {"type":"separator"}]}})"));
        std::string html;
        document.html(
            &resources, [&html](std::string &&text, const auto &) { html = std::move(text); }, 0);
        return html;
    };
    std::string current = page(28);
    ASSERT_NE(current.find("</body>"), std::string::npos);
    std::string measured = current;
    measured.insert(measured.rfind("</body>"), columnsMeasuring);
    struct Case
    {
        int width;
        const char *order;
    } cases[] = {{800, "side by side"}, {400, "stacked"}};
    for (const auto &test : cases)
    {
        std::string dom = browse(800, "--dump-dom", write("columns.html", frameOf(measured, test.width)));
        EXPECT_EQ(attribute(dom, "data-viewport"), std::to_string(test.width)) << dom.substr(0, 300);
        EXPECT_EQ(attribute(dom, "data-order"), test.order) << test.width;
        // A missing attribute starts with a parenthesis, so stoi throws and ends the test as
        // failed. A page without a picture reports -1, which fails the width checks below.
        int width = std::stoi(attribute(dom, "data-picture-width"));
        int height = std::stoi(attribute(dom, "data-picture-height"));
        int container = std::stoi(attribute(dom, "data-container"));
        // On the wide screen the picture must be exactly 580 pixels. On the narrow one it must
        // fill the container to within 10: a container of 380 accepts 370 to 380.
        if (test.width == 800)
            EXPECT_EQ(width, 580);
        else
            EXPECT_TRUE(width <= container && width >= container - 10) << width << " in " << container;
        // The source is twice as wide as high, so 580 by 290 gives 0. Both sides are rounded and
        // the height is doubled, hence the tolerance: 375 by 187.5 is reported as 375 by 188 and
        // gives 1.
        EXPECT_LE(std::abs(width - 2 * height), 2) << width << "x" << height << ": the ratio is kept";
    }
    // For people to look at: sample pages of three versions at both widths.
    for (int version : {17, 19, 28})
    {
        std::string html = page(version);
        for (int width : {800, 400})
        {
            std::string png = std::filesystem::absolute(screenshots + "/columns-" + std::to_string(version) + "-" +
                                                        std::to_string(width) + ".png");
            std::filesystem::remove(png);
            // Both widths reuse one file name, since each page is photographed before the next
            // overwrites it.
            std::string shown = width >= 500 ? write("sample.html", html) : write("sample.html", frameOf(html, width));
            // The 400-pixel frame is shown in a 500-pixel window, the narrowest available, so it
            // appears whole with a blank strip beside it.
            browse(width == 400 ? 500 : width, "--screenshot=" + png, shown);
            EXPECT_TRUE(std::filesystem::exists(png)) << png;
            std::cout << "screenshot: " << png << std::endl;
        }
    }
}
