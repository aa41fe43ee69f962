/*
 * Checks how ConfigFile turns lines into keys and values, and how Tokenize splits text. The
 * configuration tests write small files into a TempDir, parse them and compare the stored values
 * or the exact error text, which names the line and the path. One ConfigFile is parsed several
 * times to show what a failure leaves behind. The splitting test needs no files and runs from a
 * table.
 */
#include "foundation/toolbox/configfile.h"
#include "foundation/toolbox/tokenize.h"

#include "foundation/toolbox/tempdir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Norvander::Toolbox;

TEST(ConfigFile, LineForms)
{
    struct
    {
        const char *line;
        const char *key; // null: the line fails
        const char *value;
    } cases[] = {
        {"key=value", "key", "value"},
        {"key:value", "key", "value"},
        {"  key  =  value", "key", "value"},
        {"\tkey\t:\tvalue\t", "key", "value"},
        {"key = value\r", "key", "value"},
        {"address = 127.0.0.1:5672", "address", "127.0.0.1:5672"},
        {"url: amqp://a:b@host/?x=y", "url", "amqp://a:b@host/?x=y"},
        {"= orphan", "", "orphan"},
        {"empty =", "empty", ""},
        {"two words = x", nullptr, nullptr},
        {" # not a comment", nullptr, nullptr},
        {"novalue", nullptr, nullptr},
        {"cr = a\rb", nullptr, nullptr},
    };
    TempDir dir;
    for (const auto &c : cases)
    {
        std::string path = dir.write("line.conf", std::string("# comment\n\n") + c.line + "\n");
        ConfigFile file;
        bool parsed = file.parse(path);
        if (c.key == nullptr)
        {
            EXPECT_FALSE(parsed) << c.line;
            EXPECT_EQ(file.error(), "Error on line 3 in " + path) << c.line;
            continue;
        }
        ASSERT_TRUE(parsed) << c.line << ": " << file.error();
        EXPECT_EQ(file.values(), (std::map<std::string, std::string>{{c.key, c.value}})) << c.line;
    }
}

TEST(ConfigFile, CommentsRepeatsAndFailures)
{
    TempDir dir;
    std::string good = dir.write("good.conf", "; first\n# second\r\na = 1\r\nb: 2\na = 3\n   \n");
    std::string bad = dir.write("bad.conf", "c = 4\nbroken line\n");
    ConfigFile file(good);
    EXPECT_TRUE(file.error().empty());
    // "a" is set twice in the file, to 1 and then to 3, and the later line wins.
    EXPECT_EQ(file["a"], "3");
    EXPECT_EQ(file.get("b"), "2");
    EXPECT_TRUE(file.exists("b"));
    EXPECT_FALSE(file.exists("c"));
    EXPECT_EQ(file.get("c"), "");

    // a failed read keeps the earlier values; a later good one clears the error
    EXPECT_FALSE(file.parse(bad));
    EXPECT_EQ(file.error(), "Error on line 2 in " + bad);
    EXPECT_EQ(file["a"], "3");
    EXPECT_FALSE(file.parse(dir.path("missing.conf")));
    EXPECT_EQ(file.error(), "File " + dir.path("missing.conf") + " could not be opened");
    // An empty name gives the path of the directory itself, which exists but cannot be read as a
    // file.
    EXPECT_FALSE(file.parse(dir.path("")));
    EXPECT_TRUE(file.parse(good));
    EXPECT_TRUE(file.error().empty());

    ConfigFile copy = file;
    EXPECT_EQ(copy.values(), file.values());
}

TEST(ConfigFile, MegabyteLine)
{
    TempDir dir;
    std::string value(1 << 20, 'v');
    std::string path = dir.write("long.conf", "key = " + value + "\n" + std::string(1 << 20, 'k') + " x\n");
    ConfigFile file;
    EXPECT_FALSE(file.parse(path));
    EXPECT_EQ(file.error(), "Error on line 2 in " + path);
    // Writing to the same name truncates the file, so only the good line remains.
    dir.write("long.conf", "key = " + value + "\n");
    ASSERT_TRUE(file.parse(path));
    EXPECT_EQ(file["key"], value);
}

// Each character of the separators splits by itself, and empty pieces are dropped before trimming.
// So "a,,b," gives two tokens, but "a, ,b" with trimming gives three: the single blank is a piece,
// kept first and then trimmed to nothing.
TEST(Tokenize, Splits)
{
    using Tokens = std::vector<std::string>;
    struct
    {
        const char *text;
        const char *separators;
        bool trim;
        Tokens tokens;
    } cases[] = {
        {"a,,b,", ",", false, {"a", "b"}},
        {",,a", ",", false, {"a"}},
        {"", ",", false, {}},
        {",,,", ",", false, {}},
        {"a, ,b", ",", true, {"a", "", "b"}},
        {"a, ,b", ",", false, {"a", " ", "b"}},
        {" x y ;z", "; ", false, {"x", "y", "z"}},
        {"  one two  ,three", ",", true, {"one two", "three"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Tokens(Tokenize(c.text, c.separators, c.trim)), c.tokens) << c.text;
}
