/*
 * Builds six generations of CSS text from tables of rules and picks one by document version.
 * set5() and query5() hold full tables; each older function copies a newer result and edits it,
 * along the chains set5, set3, set2, set1, set0 and query5, query3, query2, query0. A change to a
 * newer table therefore reaches the older ones too, unless they replace or remove that rule.
 * compact() and readable() print the tables, whole() and split() pack the texts into a Version,
 * and the constructor pairs rules with queries when instance() is first called.
 */
#include "responsive/stylesheet.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Norvander::Responsive
{

namespace
{

/*
 * The sheets are written once, as tables of rules: the newest generation whole,
 * each older one as its differences from the next newer. Both text forms are
 * printed from the same tables, so they cannot drift apart. The minified form is
 * what mail carries and what the inliner reads; its exact bytes are fixed (pages
 * rendered by earlier releases must keep rendering the same), so the tables hold
 * selectors and declarations exactly as minified text, and the readable form only
 * adds blanks, line breaks and comments.
 */
struct Rule
{
    /// Selectors separated by "," without blanks.
    std::string selectors;
    /// "name:value" pairs separated by ";"; empty only for the placeholders of the readable form.
    std::string declarations;
    /// A heading comment of the readable form, written above the rule.
    std::string comment = {};
};

using Rules = std::vector<Rule>;

// Read as numbers[n - 1] for a width of n columns, so the words must stay in counting order.
const char *const numbers[] = {"one",   "two",   "three", "four", "five",   "six",
                               "seven", "eight", "nine",  "ten",  "eleven", "twelve"};

// The order matters twice: eachHeading() joins the names in this order to form lookup keys, and
// set5() pairs entry i with sizes[i].
const std::string headings[] = {"h1", "h2", "h3", "h4", "h5", "h6"};

// readableQuery() spells the same condition out with a blank after the colon, so a new width has
// to be changed in both places.
const std::string media = "@media only screen and (max-width:600px)";

/// n twelfths as a percentage with at most six decimals, cut rather than rounded, trailing zeros dropped.
std::string twelfths(unsigned n)
{
    // 100 percent is 100000000 millionths. n = 1 gives 8333333 and prints as 8.333333%; n = 2
    // gives 16666666, hence 16.666666%.
    uint64_t millionths = n * 100000000ULL / 12;
    std::string text = std::to_string(millionths / 1000000);
    // Adding 1000000 and dropping the first digit keeps leading zeros of the fraction. For n = 3
    // the digits are 000000: find_last_not_of() returns npos, npos + 1 wraps to 0, erase() clears
    // the string and 25% remains.
    std::string decimals = std::to_string(1000000 + millionths % 1000000).substr(1);
    decimals.erase(decimals.find_last_not_of('0') + 1);
    if (!decimals.empty()) text += "." + decimals;
    return text + "%";
}

/// The selectors `format(word)` for every heading, joined by ",".
std::string eachHeading(const std::function<std::string(const std::string &)> &format)
{
    // For a format that appends " a" the result is "h1 a,h2 a,h3 a,h4 a,h5 a,h6 a". set0()
    // rebuilds such strings to look rules up, so it must use the same format as the table that
    // added them.
    std::string text;
    for (const auto &heading : headings)
        text += (text.empty() ? "" : ",") + format(heading);
    return text;
}

/// The index of the rule with these selectors (the `nth` one of them), throwing when the tables lack it.
size_t find(const Rules &rules, std::string_view selectors, int nth = 0)
{
    // Selectors are compared as whole strings. nth counts down only on a match, since && skips the
    // decrement otherwise. In set5() "table.button td a" occurs twice: nth 0 finds the
    // display:block rule, nth 1 the one after it.
    for (size_t i = 0; i < rules.size(); ++i)
        if (rules[i].selectors == selectors && nth-- == 0) return i;
    // Throwing stops the building of the sheets when a selector is mistyped or already removed,
    // instead of leaving an older generation unedited.
    throw std::logic_error("stylesheet tables lack the rule " + std::string(selectors));
}

void replace(Rules &rules, std::string_view selectors, std::string declarations, int nth = 0)
{
    // The rule keeps its place and its heading comment. The place matters, because CSS lets the
    // later of two equally specific rules win.
    rules[find(rules, selectors, nth)].declarations = std::move(declarations);
}

void remove(Rules &rules, std::string_view selectors, int nth = 0)
{
    // The heading comment goes with the rule, so a heading that has to survive must be given to
    // another rule.
    rules.erase(rules.begin() + static_cast<ptrdiff_t>(find(rules, selectors, nth)));
}

void insertAfter(Rules &rules, std::string_view selectors, Rules added, int nth = 0)
{
    // The iterator is computed after the lookup and used for one insertion only, as inserting may
    // reallocate the vector. Index plus one is at most size(), so adding behind the last rule
    // works too.
    auto at = rules.begin() + static_cast<ptrdiff_t>(find(rules, selectors, nth)) + 1;
    rules.insert(at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

/// Rewrites one selector prefix everywhere, as the older media queries wrote "table.body".
void rename(Rules &rules, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement is not scanned again. Only
    // selectors change; declarations are left alone.
    for (auto &rule : rules)
        for (size_t at = rule.selectors.find(from); at != std::string::npos;
             at = rule.selectors.find(from, at + to.size()))
            rule.selectors.replace(at, from.size(), to);
}

/// The plain rules of generation 5 (also generation 4).
Rules set5()
{
    // Order is part of the result. For instance, the margin:0 that a later rule gives to p
    // overrides the margin-bottom set here, as both selectors are equally specific.
    Rules rules = {
        {"#outlook a", "padding:0", "Client resets"},
        {"body",
         "width:100% !important;min-width:100%;-webkit-text-size-adjust:100%;-ms-text-size-adjust:100%;margin:0;"
         "padding:0"},
        {".ExternalClass", "width:100%"},
        {".ExternalClass,.ExternalClass p,.ExternalClass span,.ExternalClass font,.ExternalClass td,"
         ".ExternalClass div",
         "line-height:100%"},
        {"#backgroundTable", "margin:0;padding:0;width:100% !important;line-height:100% !important"},
        {"img",
         "outline:0;text-decoration:none;-ms-interpolation-mode:bicubic;max-width:100%;clear:both;display:block"},
        {"p", "margin-bottom:15px"},
        {"center", "width:100%"},
        {"a img", "border:0"},
        {"table", "border-spacing:0;border-collapse:collapse"},
        {"td", "-webkit-hyphens:auto;-moz-hyphens:auto;hyphens:auto;border-collapse:collapse !important"},
        {"table,tr,td", "padding:0;vertical-align:top"},
        {"hr", "color:#d9d9d9;background-color:#d9d9d9;height:1px;border:0"},
        {"table.body", "height:100%;width:100%", "The page frame and the grid"},
        {"table.container", "width:580px;margin:0 auto;text-align:inherit"},
        {"table.row", "padding:0;width:100%;position:relative"},
        {"table.container table.row", "display:block"},
        {"td.wrapper", "padding:0 20px 0 0;position:relative"},
        {"table.columns,table.column", "margin:0 auto"},
        {"table.columns td,table.column td", "padding:0"},
        {"table.columns td.sub-columns,table.column td.sub-columns,table.columns td.sub-column,"
         "table.column td.sub-column",
         "padding-right:10px"},
        {"td.sub-column,td.sub-columns", "min-width:0"},
        {"table.row td.last,table.container td.last", "padding-right:0"},
    };
    // A column of n is 50n - 20 pixels wide and td.wrapper adds 20 pixels on the right, except on
    // the last one. Two columns of six thus fill the container: 280 + 20 + 280 = 580, the same as
    // one column of twelve.
    for (unsigned n = 1; n <= 12; ++n)
        rules.push_back({std::string("table.") + numbers[n - 1], "width:" + std::to_string(50 * n - 20) + "px",
                         n == 1 ? "Column widths" : ""});
    for (unsigned n = 1; n <= 12; ++n)
        rules.push_back(
            {std::string("table.") + numbers[n - 1] + " center", "min-width:" + std::to_string(50 * n - 20) + "px"});
    // Twenty pixels less than the column, for the 10px padding that .panel has on either side: 560
    // for twelve.
    for (unsigned n = 1; n <= 12; ++n)
        rules.push_back({std::string("table.") + numbers[n - 1] + " .panel center",
                         "min-width:" + std::to_string(50 * n - 40) + "px"});
    for (unsigned n = 1; n <= 12; ++n)
        rules.push_back({std::string(".body .columns td.") + numbers[n - 1] + ",.body .column td." + numbers[n - 1],
                         "width:" + twelfths(n)});
    // Stops at eleven: 550 pixels of offset leave just the 30 pixels of a one-column block within
    // the 580.
    for (unsigned n = 1; n <= 11; ++n)
        rules.push_back({std::string("td.offset-by-") + numbers[n - 1], "padding-left:" + std::to_string(50 * n) + "px",
                         n == 1 ? "Offsets" : ""});
    Rules more = {
        {"td.expander", "visibility:hidden;width:0;padding:0 !important"},
        {"table.columns .text-pad,table.column .text-pad", "padding-left:10px;padding-right:10px", "Text padding"},
        {"table.columns .left-text-pad,table.columns .text-pad-left,table.column .left-text-pad,"
         "table.column .text-pad-left",
         "padding-left:10px"},
        {"table.columns .right-text-pad,table.columns .text-pad-right,table.column .right-text-pad,"
         "table.column .text-pad-right",
         "padding-right:10px"},
        {".block-grid", "width:100%;max-width:580px", "Block grid"},
        {".block-grid td", "display:inline-block;padding:10px"},
    };
    rules.insert(rules.end(), more.begin(), more.end());
    // Each width is 580 / n rounded down, less the 20 pixels of cell padding from ".block-grid
    // td". Three cells: 193 - 20 = 173; seven cells: 82 - 20 = 62. Rounding down keeps a row from
    // exceeding 580 and wrapping early.
    const char *up[] = {"two", "three", "four", "five", "six", "seven", "eight"};
    const int upWidths[] = {270, 173, 125, 96, 76, 62, 52};
    for (size_t i = 0; i < 7; ++i)
        rules.push_back({std::string(".") + up[i] + "-up td", "width:" + std::to_string(upWidths[i]) + "px"});
    // The whole selector string, order included, is the key by which set2() and set0() find this
    // rule.
    rules.push_back({".show-for-small,.show-for-small img,.show-for-small.hide-from-gmail",
                     "display:none;max-height:0;line-height:0;font-size:0;mso-hide:all;overflow:hidden;width:0;"
                     "height:0;visibility:hidden",
                     "Visibility by screen size"});
    rules.push_back({".show-for-small.hide-from-gmail", "float:left"});
    // Placeholders that only the readable form shows, as a place to style headings and text.
    rules.push_back({eachHeading([](const std::string &h) { return h; }), "", "Typography"});
    rules.push_back({"body,table.body,p,td", ""});
    rules.push_back({"body,table.body,h1,h2,h3,h4,h5,h6,p,td", "padding:0;margin:0"});
    const int sizes[] = {40, 36, 32, 28, 24, 20};
    // One rule per heading rather than a list, which also gives set0() the plain "h6" rule it
    // inserts after.
    for (size_t i = 0; i < 6; ++i)
        rules.push_back({headings[i], "font-size:" + std::to_string(sizes[i]) + "px"});
    // set1() cuts out four rules starting at "table.button", so the four button rules below must
    // stay together and in front of "table.radius td". The later of the two "table.button td a"
    // rules wins with inline-block; the earlier one still supplies block to clients that ignore
    // inline-block.
    Rules rest = {
        {"small", "font-size:smaller"},
        {"a", "color:#2ba6cb;text-decoration:none", "Links"},
        {eachHeading([](const std::string &h) { return h + " a"; }), "color:#2ba6cb"},
        {eachHeading([](const std::string &h) { return h + " a:active"; }), "color:#2ba6cb"},
        {eachHeading([](const std::string &h) { return h + " a:visited"; }), "color:#2ba6cb"},
        {".panel", "background:#f2f2f2;border:1px solid #d9d9d9;padding:10px !important", "Panels and sub-grids"},
        {".sub-grid table", "width:100%"},
        {".sub-grid td.sub-columns", "padding-bottom:0"},
        {"table.button", "width:100%;overflow:hidden;border-collapse:separate !important", "Buttons"},
        {"table.button td", "display:table-cell;text-align:center"},
        {"table.button td a", "display:block"},
        {"table.button td a", "text-decoration:none;display:inline-block;width:100%"},
        {"table.radius td", "-webkit-border-radius:3px;-moz-border-radius:3px;border-radius:3px"},
        {"table.round td", "-webkit-border-radius:500px;-moz-border-radius:500px;border-radius:500px"},
        {"body.outlook p", "display:inline !important", "Outlook"},
        {".separator", "line-height:0;font-size:0", "Separators"},
        {".show-for-small table[class=\"fluid-separator\"]", "mso-hide:all"},
        {".show-for-small *", "mso-hide:all"},
    };
    rules.insert(rules.end(), rest.begin(), rest.end());
    return rules;
}

/// The rules of media query 5.
Rules query5()
{
    const std::string t = "table.body";
    // Declarations marked !important can beat both inlined style attributes and plain rules that
    // follow the query. The socialmedia rule is as specific as the "table.columns td" rule before
    // it and wins only by coming later.
    Rules rules = {
        {t + " center", "min-width:0 !important"},
        {t + " .container", "width:95% !important"},
        {t + " .row", "width:100% !important;display:block !important"},
        {t + " .wrapper", "display:block !important;padding-right:0 !important"},
        {t + " .columns," + t + " .column",
         "table-layout:fixed !important;float:none !important;width:100% !important;padding-right:0 !important;"
         "padding-left:0 !important"},
        {t + " .wrapper.first .columns," + t + " .wrapper.first .column", "display:table !important"},
        {t + " table.columns td," + t + " table.column td", "width:100% !important"},
        // The same selector twice, as pages have always carried it.
        {t + " table.socialmedia td," + t + " table.socialmedia td", "width:auto !important"},
    };
    // These selectors carry three classes against two in "table.body table.columns td", so cells
    // with a column class keep their share of the width, such as 50% for six, while other cells
    // take 100%.
    for (unsigned n = 1; n <= 12; ++n)
        rules.push_back({t + " .columns td." + numbers[n - 1] + "," + t + " .column td." + numbers[n - 1],
                         "width:" + twelfths(n) + " !important"});
    std::string offsets;
    // Builds one selector list for the offsets, so a single rule can cancel the padding of all
    // eleven.
    for (unsigned n = 1; n <= 11; ++n)
        offsets += (n == 1 ? "" : ",") + t + " td.offset-by-" + numbers[n - 1];
    Rules rest = {
        {offsets, "padding-left:0 !important"},
        {t + " table.columns td.expander", "width:1px !important"},
        {t + " .right-text-pad," + t + " .text-pad-right", "padding-left:10px !important"},
        {t + " .left-text-pad," + t + " .text-pad-left", "padding-right:10px !important"},
        {t + " img", "width:100%"},
        {t + " .show-for-small," + t + " .show-for-small img",
         "display:table !important;max-height:none !important;line-height:normal !important;float:none !important;"
         "width:100% !important;height:auto !important;visibility:visible !important"},
        {t + " .hide-for-small," + t + " .hide-for-small img," + t + " .show-for-desktop," + t +
             " .show-for-desktop img",
         "display:none !important;max-height:0 !important;font-size:0 !important;line-height:0 !important;"
         "float:left;mso-hide:all;overflow:hidden !important;width:0;height:0;visibility:hidden"},
        {"table.fluid-separator", "width:100% !important"},
    };
    rules.insert(rules.end(), rest.begin(), rest.end());
    return rules;
}

/// Media queries 3 and 4: images keep their own width on small screens.
Rules query3()
{
    Rules rules = query5();
    // The exact match removes just this rule; the show and hide rules that also name img stay.
    remove(rules, "table.body img");
    return rules;
}

/// Generation 3: images also keep their own size.
Rules set3()
{
    Rules rules = set5();
    // replace() does not merge, so the declarations are given in full. New against set5() are
    // width:auto and height:auto.
    replace(rules, "img",
            "outline:0;text-decoration:none;-ms-interpolation-mode:bicubic;width:auto;max-width:100%;clear:both;"
            "display:block;height:auto");
    return rules;
}

// As an attribute selector this matches only when the class attribute is exactly "body"; a table
// with a second class would not match, unlike with table.body.
const std::string bodyTable = "table[class=\"body\"]";

/// Generation 2 (document version 19): no gutter, lighter hiding, and an older media query.
Rules set2()
{
    Rules rules = set3();
    replace(rules, "td.wrapper", "padding:0;position:relative");
    // Hides without the width:0, height:0 and visibility:hidden of set3(). query2() likewise omits
    // height and visibility when it shows the element again, so the two belong together.
    replace(rules, ".show-for-small,.show-for-small img,.show-for-small.hide-from-gmail",
            "display:none;max-height:0;line-height:0;font-size:0;mso-hide:all;overflow:hidden");
    remove(rules, ".show-for-small table[class=\"fluid-separator\"]");
    remove(rules, ".show-for-small *");
    return rules;
}

Rules query2()
{
    Rules rules = query3();
    // The edits below look rules up by this spelling, so rename() has to come after them; once it
    // has run, these keys are no longer found.
    const std::string t = "table.body";
    replace(rules, t + " .columns," + t + " .column",
            "table-layout:fixed !important;float:none !important;width:100% !important;padding-right:0 !important;"
            "padding-left:0 !important;display:block !important");
    remove(rules, t + " table.socialmedia td," + t + " table.socialmedia td");
    remove(rules, "table.fluid-separator");
    replace(rules, t + " .show-for-small," + t + " .show-for-small img",
            "display:table !important;max-height:none !important;line-height:normal !important;float:none !important;"
            "width:100% !important");
    replace(rules,
            t + " .hide-for-small," + t + " .hide-for-small img," + t + " .show-for-desktop," + t +
                " .show-for-desktop img",
            "display:none !important;max-height:0 !important;font-size:0 !important;line-height:0 !important;"
            "float:left;mso-hide:all;overflow:hidden !important");
    // Older clients matched the page frame by its whole class attribute.
    rename(rules, t, bodyTable);
    return rules;
}

// eachButton() joins these in order into lookup keys and printed selectors, so reordering them
// changes the minified text.
const std::string buttons[] = {"table.button", "table.tiny-button", "table.small-button", "table.medium-button",
                               "table.large-button"};

std::string eachButton(const std::string &suffix)
{
    std::string text;
    for (const auto &button : buttons)
        text += (text.empty() ? "" : ",") + button + suffix;
    return text;
}

/// Generation 1 (document version 18): the gutter back, and buttons in four sizes.
Rules set1()
{
    Rules rules = set2();
    replace(rules, "td.wrapper", "padding:0 20px 0 0;position:relative");
    // The index is taken before the erase and reused for the insertion, so the new button rules
    // land where the old ones stood.
    size_t at = find(rules, "table.button");
    // Rules for all sizes precede those for one size, since they are equally specific and the
    // later wins: a tiny button first gets padding 8px 0, then 5px 0 4px.
    Rules sized = {
        {eachButton(""), "width:100%;overflow:hidden;border-collapse:separate !important", "Buttons"},
        {eachButton(" td"), "display:table-cell;text-align:center;padding:8px 0"},
        {"table.button td a", "display:block"},
        {"table.tiny-button td", "padding:5px 0 4px"},
        {"table.small-button td", "padding:8px 0 7px"},
        {"table.medium-button td", "padding:12px 0 10px"},
        {"table.large-button td", "padding:21px 0 18px"},
        {eachButton(" td a"), "text-decoration:none;display:inline-block;width:100%"},
        {"table.tiny-button td a", "font-size:60%;font-weight:normal"},
        {"table.small-button td a", "font-size:80%"},
        {"table.medium-button td a", "font-size:100%"},
        {"table.large-button td a", "font-size:120%"},
    };
    // Four rules go: "table.button", "table.button td" and both "table.button td a". The "Buttons"
    // heading goes with them and is supplied again by the first new rule.
    rules.erase(rules.begin() + static_cast<ptrdiff_t>(at), rules.begin() + static_cast<ptrdiff_t>(at) + 4);
    rules.insert(rules.begin() + static_cast<ptrdiff_t>(at), sized.begin(), sized.end());
    return rules;
}

/// Generation 0 (document versions 17 and lower): fonts, centring and button looks in the sheet itself.
Rules set0()
{
    Rules rules = set1();
    replace(rules, "img",
            "outline:0;text-decoration:none;-ms-interpolation-mode:bicubic;width:auto;max-width:100%;clear:both;"
            "display:block");
    // This generation ends up with two p rules. The one placed after "center" sets a left margin
    // of 10px, the later shared rule resets all margins to 0, and the one added after "h6"
    // restores 10px at the bottom, giving 0 0 10px 0 in the end.
    remove(rules, "p");
    insertAfter(rules, "center", {{"p", "margin:0 0 0 10px"}});
    const std::string visibility = ".show-for-small,.show-for-small img,.show-for-small.hide-from-gmail";
    // The old visibility rule serves as the anchor, so it can be removed only after this
    // insertion. Its heading would vanish with it and is therefore repeated on the last rule
    // added.
    insertAfter(rules, visibility,
                {{eachHeading([](const std::string &h) { return h + ".center"; }), "text-align:center", "Centring"},
                 {"span.center", "display:block;width:100%;text-align:center"},
                 {"img.center", "margin:0 auto;float:none"},
                 {".show-for-small,.hide-for-desktop", "display:none", "Visibility by screen size"}});
    remove(rules, visibility);
    remove(rules, ".show-for-small.hide-from-gmail");
    replace(rules, "body,table.body,h1,h2,h3,h4,h5,h6,p,td",
            "color:#222;font-family:\"Helvetica\",\"Arial\",sans-serif;font-weight:normal;padding:0;margin:0;"
            "line-height:1.3");
    insertAfter(rules, "body,table.body,h1,h2,h3,h4,h5,h6,p,td",
                {{eachHeading([](const std::string &h) { return h; }), "word-break:break-all"}}, 0);
    // "p.lead" and its variants may stand before or after the 14px rule, as their class makes them
    // more specific than plain p.
    insertAfter(rules, "h6",
                {{"body,table.body,p,td", "font-size:14px;line-height:19px"},
                 {"p.lead,p.lede,p.leed", "font-size:18px;line-height:21px"},
                 {"p", "margin-bottom:10px"}});
    replace(rules, "small", "font-size:10px");
    replace(rules, eachHeading([](const std::string &h) { return h + " a:active"; }), "color:#2ba6cb !important");
    replace(rules, eachHeading([](const std::string &h) { return h + " a:visited"; }), "color:#2ba6cb !important");
    // The joined keys exist only because set1() put them in; a lookup of "table.button td" alone
    // would throw here.
    replace(rules, eachButton(" td"), "display:table-cell;width:auto !important;text-align:center;padding:8px 0");
    replace(rules, eachButton(" td a"),
            "font-weight:bold;text-decoration:none;font-family:Helvetica,Arial,sans-serif;font-size:16px;"
            "display:inline-block;width:100%");
    // The sizes are the percentages of set1() applied to 20px: 60% is 12px, 80% is 16px, 100% is
    // 20px and 120% is 24px. They follow the shared 16px rule and so override it.
    replace(rules, "table.tiny-button td a", "font-size:12px;font-weight:normal");
    replace(rules, "table.small-button td a", "font-size:16px");
    replace(rules, "table.medium-button td a", "font-size:20px");
    replace(rules, "table.large-button td a", "font-size:24px");
    return rules;
}

Rules query0()
{
    Rules rules = query2();
    // query2() has already renamed the selectors, so lookups from here on need the attribute form.
    const std::string &t = bodyTable;
    remove(rules, t + " .show-for-small," + t + " .show-for-small img");
    remove(rules, t + " .hide-for-small," + t + " .hide-for-small img," + t + " .show-for-desktop," + t +
                      " .show-for-desktop img");
    // Both new rules are equally specific, so an element with .hide-for-small and
    // .hide-for-desktop is shown on small screens: the later rule wins.
    rules.push_back({t + " .hide-for-small," + t + " .show-for-desktop", "display:none !important"});
    rules.push_back({t + " .show-for-small," + t + " .hide-for-desktop", "display:inherit !important"});
    return rules;
}

std::string compact(const Rules &rules)
{
    // The placeholders without declarations are skipped, so "h1,h2,h3,h4,h5,h6" from set5() leaves
    // no bytes in the minified text.
    std::string text;
    for (const auto &rule : rules)
        if (!rule.declarations.empty()) text += rule.selectors + "{" + rule.declarations + "}";
    return text;
}

std::string compactQuery(const Rules &rules)
{
    return media + "{" + compact(rules) + "}";
}

/// Indented by `indent`: the comment, a selector a line, the declarations with a blank after each colon.
std::string readable(const Rules &rules, const std::string &indent)
{
    // A rule "a,b" with "x:1;y:2" prints as "a," and "b {", then "  x: 1;", "  y: 2;" and "}", a
    // line each. The splitting knows no quotes or brackets, so a comma inside a selector's
    // brackets or a semicolon inside a value would be cut apart.
    std::string text;
    for (const auto &rule : rules)
    {
        if (!text.empty()) text += "\n";
        if (!rule.comment.empty()) text += indent + "/* " + rule.comment + " */\n";
        std::string_view selectors = rule.selectors;
        for (size_t comma; (comma = selectors.find(',')) != std::string_view::npos; selectors.remove_prefix(comma + 1))
            text.append(indent).append(selectors.substr(0, comma)).append(",\n");
        text.append(indent).append(selectors).append(" {\n");
        std::string_view declarations = rule.declarations;
        while (!declarations.empty())
        {
            // The last declaration has no semicolon after it, so npos is limited to the remaining
            // length; the same limit below keeps remove_prefix() within the view.
            size_t semicolon = std::min(declarations.find(';'), declarations.size());
            std::string_view declaration = declarations.substr(0, semicolon);
            // Only the first colon separates name and value, so later colons stay in the value.
            // Each declaration must contain one.
            size_t colon = declaration.find(':');
            text.append(indent).append("  ").append(declaration.substr(0, colon)).append(": ");
            text.append(declaration.substr(colon + 1)).append(";\n");
            declarations.remove_prefix(std::min(semicolon + 1, declarations.size()));
        }
        text.append(indent).append("}\n");
    }
    return text;
}

std::string readableQuery(const Rules &rules)
{
    return "/* Small screens: columns stack and the visibility classes switch */\n"
           "@media only screen and (max-width: 600px) {\n" +
           readable(rules, "  ") + "}\n";
}

std::string opening(const char *version)
{
    // `version` must not be null. whole() checks for that because generation 0 has no lower bound
    // to print; split() calls this unchecked and needs a real version.
    return std::string("/* This CSS applies to JSON documents created with version ") + version + " and higher */\n\n";
}

/// Generations 0 to 2: one text, the media query last, all of it parsed.
std::unique_ptr<const Stylesheet::Version> whole(const char *since, const Rules &rules, const Rules &query)
{
    std::string formatted =
        (since != nullptr ? opening(since) : "") + readable(rules, "") + "\n" + readableQuery(query);
    // The query comes last, so it also wins over plain rules of equal specificity and importance.
    // The default Helper passed below leaves the head empty.
    std::string minified = compact(rules) + compactQuery(query);
    return std::make_unique<const Stylesheet::Version>(Stylesheet::Version::Helper(formatted, minified),
                                                       Stylesheet::Version::Helper(), minified);
}

/// Generations 3 to 5: the media query stays in the head, the rules after it are inlined.
std::unique_ptr<const Stylesheet::Version> split(const char *since, const Rules &rules, const Rules &query)
{
    std::string head = opening(since) + readableQuery(query);
    std::string minifiedHead = compactQuery(query);
    // Kept apart from the query so that only plain rules reach the parser in Version, while the
    // full text still joins both, query first.
    std::string minifiedRules = compact(rules);
    return std::make_unique<const Stylesheet::Version>(
        Stylesheet::Version::Helper(head + "\n" + readable(rules, ""), minifiedHead + minifiedRules),
        Stylesheet::Version::Helper(head, minifiedHead), minifiedRules);
}

} // namespace

void Stylesheet::Version::Helper::embed(Html::Dom::Element &parent, bool formatted) const
{
    // An empty text, like the head of generations 0 to 2, does not end the call: append() gets a
    // null text and both attributes are still set.
    const std::string &text = formatted ? _formatted : _compact;
    Html::Dom::Element style = parent.append("style", text.empty() ? nullptr : text.c_str());
    style.attribute("rel", "stylesheet");
    style.attribute("type", "text/css");
}

Stylesheet::Version::Version(Helper full, Helper head, const std::string &rules)
    : _full(std::move(full)), _head(std::move(head))
{
    // `rules` is a separate string, so moving the two helpers into their members does not affect
    // it.
    _rules.append(rules.data(), rules.size());
}

Stylesheet::Stylesheet()
{
    // The version strings are the lower bounds that index() tests for and must change with it.
    // Rules and queries do not pair one to one: generations 1 and 2 share query2(), 3 and 4 share
    // query3(), and 4 and 5 share set5().
    _versions[0] = whole(nullptr, set0(), query0());
    _versions[1] = whole("18", set1(), query2());
    _versions[2] = whole("19", set2(), query2());
    _versions[3] = split("20", set3(), query3());
    _versions[4] = split("27", set5(), query3());
    _versions[5] = split("28", set5(), query5());
}

const Stylesheet &Stylesheet::instance()
{
    // If building throws, the static stays uninitialised and the next call tries again. The tables
    // use namespace-level strings of this file, so the first call must not come from another
    // file's static initialiser.
    static const Stylesheet sheets;
    return sheets;
}

size_t Stylesheet::index(uint64_t number)
{
    // Versions 20 to 26 give 3, 27 gives 4, and 28 or any higher number gives 5, so versions not
    // yet known use the newest sheet.
    if (number <= 17) return 0;
    if (number == 18) return 1;
    if (number == 19) return 2;
    if (number <= 26) return 3;
    if (number == 27) return 4;
    return 5;
}

const Stylesheet::Version &Stylesheet::version(uint64_t number) const
{
    // No range check is needed: index() returns 0 to 5 and the constructor fills all six slots.
    return *_versions[index(number)];
}

} // namespace Norvander::Responsive
