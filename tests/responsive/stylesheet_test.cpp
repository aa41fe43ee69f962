#include "responsive/stylesheet.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Norvander;
using Norvander::Responsive::Stylesheet;

namespace
{

const std::string media = "@media only screen and (max-width:600px){";

/// The plain rules of a text as the parser writes them back, leaving out rules without declarations.
std::string rulesOf(const std::string &text)
{
    Stylesheet::Rules sheet;
    sheet.append(text.data(), text.size());
    std::string out;
    for (const auto &rule : sheet.rules)
        if (!rule.declarations.toString().empty()) out += rule.toString() + "\n";
    return out;
}

/// The text of the first at-rule between its outer braces.
std::string insideQuery(const std::string &text)
{
    size_t at = text.find("@media");
    EXPECT_NE(at, std::string::npos);
    size_t open = text.find('{', at);
    size_t close = text.rfind('}');
    return text.substr(open + 1, close - open - 1);
}

TEST(Stylesheet, Lengths)
{
    const Stylesheet &sheets = Stylesheet::instance();
    struct Case
    {
        const char *what;
        size_t generation;
        size_t full;
        size_t head;
    } cases[] = {
        {"set 0 with its media query", 0, 9392, 0},        {"set 1 with its media query", 1, 9318, 0},
        {"set 2 with its media query", 2, 8698, 0},        {"media query 3 and set 3", 3, 2810 + 5712, 2810},
        {"media query 4 and set 4", 4, 2810 + 5689, 2810}, {"media query 5 and set 5", 5, 2836 + 5689, 2836},
    };
    for (const auto &test : cases)
    {
        const Stylesheet::Version &version = sheets.generation(test.generation);
        EXPECT_EQ(version.full().compact().size(), test.full) << test.what;
        EXPECT_EQ(version.head().compact().size(), test.head) << test.what;
        EXPECT_EQ(version.head().formatted().empty(), test.head == 0) << test.what;
        if (test.head != 0)
        {
            EXPECT_EQ(version.full().compact().substr(0, test.head), version.head().compact()) << test.what;
            EXPECT_EQ(version.head().compact().rfind(media, 0), 0u) << test.what;
        }
        else
        {
            // The media query is the last rule of the one text.
            const std::string &text = version.full().compact();
            size_t at = text.find(media);
            ASSERT_NE(at, std::string::npos) << test.what;
            EXPECT_EQ(text.find('@', at + 1), std::string::npos) << test.what;
            EXPECT_EQ(text.substr(text.size() - 2), "}}") << test.what;
        }
    }
    // Media queries 3 and 4 are one text, and so are sets 4 and 5.
    EXPECT_EQ(sheets.generation(3).head().compact(), sheets.generation(4).head().compact());
    EXPECT_EQ(sheets.generation(4).full().compact().substr(2810), sheets.generation(5).full().compact().substr(2836));
}

TEST(Stylesheet, VersionTable)
{
    struct Case
    {
        int64_t version;
        size_t generation;
    } cases[] = {{1, 0}, {17, 0}, {18, 1}, {19, 2}, {20, 3}, {26, 3}, {27, 4}, {28, 5}, {1000, 5}, {-1, 5}, {0, 0}};
    const Stylesheet &sheets = Stylesheet::instance();
    for (const auto &test : cases)
    {
        EXPECT_EQ(Stylesheet::index(static_cast<uint64_t>(test.version)), test.generation) << test.version;
        EXPECT_EQ(&sheets.version(static_cast<uint64_t>(test.version)), &sheets.generation(test.generation))
            << test.version;
    }
}

TEST(Stylesheet, FormsHoldTheSameRules)
{
    const Stylesheet &sheets = Stylesheet::instance();
    const char *since[] = {nullptr, "18", "19", "20", "27", "28"};
    for (size_t i = 0; i < 6; ++i)
    {
        const Stylesheet::Version &version = sheets.generation(i);
        const std::string &readable = version.full().formatted();
        const std::string &compact = version.full().compact();
        EXPECT_EQ(rulesOf(readable), rulesOf(compact)) << "generation " << i;
        EXPECT_EQ(rulesOf(insideQuery(readable)), rulesOf(insideQuery(compact))) << "generation " << i;
        EXPECT_GT(rulesOf(compact).size(), 1000u) << "generation " << i;
        // The minified form is one line without comments; blanks only where CSS needs them.
        EXPECT_EQ(compact.find_first_of("\n\t"), std::string::npos) << "generation " << i;
        EXPECT_EQ(compact.find("/*"), std::string::npos) << "generation " << i;
        EXPECT_EQ(compact.find(": "), std::string::npos) << "generation " << i;
        EXPECT_EQ(compact.find(";}"), std::string::npos) << "generation " << i;
        EXPECT_EQ(compact.find(", "), std::string::npos) << "generation " << i;
        // The readable form opens with the version comment and keeps the two rules without declarations.
        std::string opening = since[i] == nullptr ? std::string()
                                                  : std::string("/* This CSS applies to JSON documents created with "
                                                                "version ") +
                                                        since[i] + " and higher */";
        if (!opening.empty())
        {
            EXPECT_EQ(readable.rfind(opening, 0), 0u) << "generation " << i;
            if (!version.head().formatted().empty())
            {
                EXPECT_EQ(version.head().formatted().rfind(opening, 0), 0u) << "generation " << i;
            }
        }
        EXPECT_NE(readable.find("h1,\nh2,\nh3,\nh4,\nh5,\nh6 {\n}\n"), std::string::npos) << "generation " << i;
        EXPECT_NE(readable.find("body,\ntable.body,\np,\ntd {\n}\n"), std::string::npos) << "generation " << i;
    }
    EXPECT_EQ(sheets.generation(0).full().formatted().rfind("/* This CSS", 0), std::string::npos);
}

TEST(Stylesheet, Contents)
{
    const Stylesheet &sheets = Stylesheet::instance();
    struct Case
    {
        const char *what;
        size_t generation;
        const char *text;
        bool present;
    } cases[] = {
        {"column widths cut to six decimals", 5, ".body .columns td.one,.body .column td.one{width:8.333333%}", true},
        {"a whole twelfth", 5, ".body .columns td.three,.body .column td.three{width:25%}", true},
        {"widest column", 5, "table.twelve{width:580px}", true},
        {"offsets in the media query are one rule", 5, "table.body td.offset-by-eleven{padding-left:0 !important}",
         true},
        {"the same selector twice", 5, "table.body table.socialmedia td,table.body table.socialmedia td{", true},
        {"images fill small screens from version 28", 5, "table.body img{width:100%}", true},
        {"but not in version 27", 4, "table.body img", false},
        {"version 20 images keep their size", 3, "width:auto;max-width:100%;clear:both;display:block;height:auto}",
         true},
        {"version 19 matches the frame by its class attribute", 2,
         "table[class=\"body\"] .container{width:95% !important}", true},
        {"version 19 has no gutter", 2, "td.wrapper{padding:0;position:relative}", true},
        {"version 18 button sizes", 1, "table.large-button td a{font-size:120%}", true},
        {"version 17 typography", 0,
         "body,table.body,h1,h2,h3,h4,h5,h6,p,td{color:#222;font-family:\"Helvetica\",\"Arial\",sans-serif;"
         "font-weight:normal;padding:0;margin:0;line-height:1.3}",
         true},
        {"version 17 visibility", 0, ".show-for-small,.hide-for-desktop{display:none}", true},
        {"version 17 media query ends with the show rule", 0,
         "table[class=\"body\"] .show-for-small,table[class=\"body\"] .hide-for-desktop{display:inherit !important}}",
         true},
    };
    for (const auto &test : cases)
    {
        const std::string &text = sheets.generation(test.generation).full().compact();
        EXPECT_EQ(text.find(test.text) != std::string::npos, test.present) << test.what;
    }
}

TEST(Stylesheet, InstanceFromManyThreads)
{
    std::vector<const Stylesheet *> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back(
            [&seen, i]
            {
                const Stylesheet &sheets = Stylesheet::instance();
                seen[i] = &sheets;
                // Read-only use from every thread at once.
                EXPECT_EQ(sheets.version(28).head().compact().size(), 2836u);
                EXPECT_FALSE(sheets.version(17).rules().rules.empty());
            });
    for (auto &thread : threads)
        thread.join();
    for (const auto *sheets : seen)
        EXPECT_EQ(sheets, &Stylesheet::instance());
}

} // namespace
