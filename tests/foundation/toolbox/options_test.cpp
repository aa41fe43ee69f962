/*
 * Checks how Options gathers settings from a command line, the environment and files, and which
 * source wins. Each test builds an Options from the same two lists of names, feeds it one or more
 * sources and then asks for values, switches and positional arguments. Later sources override
 * earlier ones, so the order of the parse calls sets the precedence. Environment variables are set
 * through Env objects and files through a TempDir, and both are cleaned up when they go out of
 * scope.
 */
#include "foundation/toolbox/options.h"

#include "foundation/toolbox/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace Norvander::Toolbox;

namespace
{

// The names are chosen to collide: two share the start "rabbitmq-", and "log" is also the
// beginning of "logfile". A null pointer ends each list.
const char *variables[] = {"rabbitmq-address", "rabbitmq-user", "config", "log", "logfile", "user", nullptr};
// "debug" stands here twice, and must still act as one switch.
const char *booleans[] = {"daemon", "debug", "debug", nullptr};

using Strings = std::vector<std::string>;

// Builds an argument vector as main receives it: the program name first, a null pointer last and
// not counted. The pointers are taken after the insertion, which may move the strings. They are
// valid only during this call, since args is destroyed on return.
bool run(Options &options, Strings args)
{
    args.insert(args.begin(), "kestrom");
    std::vector<const char *> argv;
    for (const auto &arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    return options.parse(static_cast<int>(args.size()), argv.data());
}

// argc() counts only the positional arguments, without the program name or the options.
Strings positional(const Options &options)
{
    Strings result;
    for (unsigned int i = 0; i < options.argc(); ++i)
        result.push_back(options.arg(i));
    return result;
}

// Sets an environment variable for the life of the object.
struct Env
{
    // Keeps the pointer for the destructor, so the name must outlive the object; the tests pass
    // literals.
    Env(const char *name, const char *value) : name(name) { setenv(name, value, 1); }
    // Removes the variable and does not bring back a value it had before.
    ~Env() { unsetenv(name); }
    const char *name;
};

} // namespace

TEST(Options, CommandLine)
{
    using Values = std::map<std::string, std::string>;
    // An abbreviation must fit exactly one name: "--rabbitmq-a" can only be "rabbitmq-address",
    // while "--rabbitmq" fits two and is refused. An exact name wins at once, so "--log" is not
    // ambiguous. The values column alone cannot tell an empty value from an absent one, so the
    // given column lists the names that contains() must report.
    struct
    {
        const char *shows;
        Strings args;
        bool ok;
        const char *error;
        Values values;
        Strings given;
        Strings positional;
    } cases[] = {
        {"double dash and equals", {"--user=mail"}, true, "", {{"user", "mail"}}, {"user"}, {}},
        {"single dash, value next", {"-user", "mail"}, true, "", {{"user", "mail"}}, {"user"}, {}},
        {"value may start with a dash", {"--user", "-x"}, true, "", {{"user", "-x"}}, {"user"}, {}},
        {"last occurrence wins", {"--user=a", "-user", "b"}, true, "", {{"user", "b"}}, {"user"}, {}},
        {"empty value is given", {"--user="}, true, "", {{"user", ""}}, {"user"}, {}},
        {"unique abbreviation",
         {"--rabbitmq-a=host"},
         true,
         "",
         {{"rabbitmq-address", "host"}},
         {"rabbitmq-address"},
         {}},
        {"exact name beats longer ones", {"--log=x"}, true, "", {{"log", "x"}, {"logfile", ""}}, {"log"}, {}},
        {"ambiguous abbreviation", {"--rabbitmq=x", "a"}, false, "Unrecognized option", {}, {}, {"a"}},
        {"unknown option", {"--nonsense"}, false, "Unrecognized option", {}, {}, {}},
        {"boolean", {"-daemon", "--debug"}, true, "", {}, {"daemon", "debug"}, {}},
        {"boolean given a value", {"--daemon=1"}, false, "Unrecognized option", {}, {}, {}},
        {"missing value at the end", {"--user"}, false, "Value missing for option", {}, {}, {}},
        {"last error is kept, parsing goes on",
         {"--nonsense", "--user=u", "--user"},
         false,
         "Value missing for option",
         {{"user", "u"}},
         {"user"},
         {}},
        {"positionals around options",
         {"a@x", "--user=u", "b@x", "-daemon", "c@x"},
         true,
         "",
         {{"user", "u"}},
         {"daemon", "user"},
         {"a@x", "b@x", "c@x"}},
        {"double dash ends options",
         {"--daemon", "--", "--user=u", "-x"},
         true,
         "",
         {{"user", ""}},
         {"daemon"},
         {"--user=u", "-x"}},
    };
    for (const auto &c : cases)
    {
        // A new object for each row, because positional arguments and values would carry over.
        Options options(variables, booleans);
        EXPECT_EQ(run(options, c.args), c.ok) << c.shows;
        EXPECT_EQ(options.error(), c.error) << c.shows;
        for (const auto &[name, value] : c.values)
            EXPECT_EQ(options.get(name), value) << c.shows << ": " << name;
        Strings given;
        for (const char **name = variables; *name; ++name)
            if (options.contains(*name)) given.push_back(*name);
        // Written out by hand because the list holds "debug" twice, which would add it twice here.
        for (const char *name : {"daemon", "debug"})
            if (options.contains(name)) given.push_back(name);
        // Names are gathered in list order and rows write them in their own, so both sides are
        // sorted before comparing.
        std::sort(given.begin(), given.end());
        Strings expected = c.given;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(given, expected) << c.shows;
        EXPECT_EQ(positional(options), c.positional) << c.shows;
    }
}

TEST(Options, GetWithFallbackAndUnknownNames)
{
    Options options(variables, booleans);
    ASSERT_TRUE(run(options, {"--user=", "--daemon", "one"}));
    // An empty value that was given counts as a value, so the fallback is not used.
    EXPECT_EQ(options.get("user", "fallback"), "");
    EXPECT_EQ(options.get("config", "fallback"), "fallback");
    // A switch has no value to return, so even a given one yields the fallback.
    EXPECT_EQ(options.get(std::string("daemon"), std::string("fallback")), "fallback");
    EXPECT_EQ(options.get("nonsense"), "");
    EXPECT_FALSE(options.contains("nonsense"));
    EXPECT_EQ(options.arg(0), "one");
    // An index past the last positional argument gives an empty string.
    EXPECT_EQ(options.arg(1), "");
    // positionals accumulate, and a second scan starts afresh
    ASSERT_TRUE(run(options, {"two", "--user=again"}));
    EXPECT_EQ(positional(options), (Strings{"one", "two"}));
    EXPECT_EQ(options.get("user"), "again");
}

TEST(Options, Environment)
{
    // For a switch only the exact texts "0" and "false" mean off, so "FALSE" and the empty string
    // turn it on. An option that takes a value keeps the same texts as they are.
    struct
    {
        const char *value;
        bool given;
    } cases[] = {{"1", true}, {"", true}, {"yes", true}, {"0", false}, {"false", false}, {"FALSE", true}};
    for (const auto &c : cases)
    {
        Env daemon("KESTROM_DAEMON", c.value);
        // The variable's name is the prefix and the option's name in capitals, joined by an
        // underscore and with dashes turned into underscores.
        Env address("KESTROM_RABBITMQ_ADDRESS", c.value);
        Options options(variables, booleans);
        EXPECT_TRUE(options.parseEnv("kestrom"));
        EXPECT_EQ(options.contains("daemon"), c.given) << "'" << c.value << "'";
        EXPECT_TRUE(options.contains("rabbitmq-address"));
        EXPECT_EQ(options.get("rabbitmq-address"), c.value);
        EXPECT_FALSE(options.contains("user"));
    }
    // "false" does not take back a switch that another source gave
    Options options(variables, booleans);
    // Both variables were unset at the end of each pass above, so this part starts from a clean
    // environment.
    ASSERT_TRUE(run(options, {"--daemon"}));
    Env daemon("KESTROM_DAEMON", "false");
    options.parseEnv("kestrom");
    EXPECT_TRUE(options.contains("daemon"));
}

TEST(Options, FilesAreAllOrNothing)
{
    TempDir dir;
    std::string good = dir.write("good.conf", "user = mail\ndaemon = 0\ndebug = yes\n");
    // The first line is valid and the second is not. Finding "config" absent afterwards shows that
    // nothing is stored until the whole file has been accepted.
    std::string unknown = dir.write("unknown.conf", "config = /x\nnonsense = 1\n");
    std::string broken = dir.write("broken.conf", "two words\n");
    Options options(variables, booleans);
    EXPECT_FALSE(options.parse(unknown));
    EXPECT_EQ(options.error(), "Unsupported option nonsense in " + unknown);
    EXPECT_FALSE(options.contains("config"));
    EXPECT_FALSE(options.parse(broken));
    EXPECT_EQ(options.error(), "Error on line 1 in " + broken);
    EXPECT_FALSE(options.parse(dir.path("none.conf")));
    EXPECT_EQ(options.error(), "File " + dir.path("none.conf") + " could not be opened");
    EXPECT_TRUE(options.parse(good));
    // A successful parse clears the error that the failed ones left.
    EXPECT_EQ(options.error(), "");
    EXPECT_EQ(options.get("user"), "mail");
    // In a file, too, "0" leaves a switch off.
    EXPECT_FALSE(options.contains("daemon"));
    EXPECT_TRUE(options.contains("debug"));
}

TEST(Options, CommandLineBeatsEnvironmentBeatsFiles)
{
    TempDir dir;
    // The first file sets four names and each later source covers only some of them, so each name
    // ends at a different level. "user" goes from file1 through file2 and env to cli, "log" stops
    // at file2, "config" ends with env and "logfile" keeps file1.
    std::string first = dir.write("first.conf", "user = file1\nlog = file1\nconfig = file1\nlogfile = file1\n");
    std::string second = dir.write("second.conf", "user = file2\nlog = file2\n");
    Env user("KESTROM_USER", "env");
    Env config("KESTROM_CONFIG", "env");
    Options options(variables, booleans);
    // the order the configuration reads its sources in: files, then environment, then command line
    ASSERT_TRUE(options.parse(first));
    ASSERT_TRUE(options.parse(second));
    ASSERT_TRUE(options.parseEnv("kestrom"));
    ASSERT_TRUE(run(options, {"--user=cli"}));
    EXPECT_EQ(options.get("user"), "cli");
    EXPECT_EQ(options.get("config"), "env");
    EXPECT_EQ(options.get("log"), "file2");
    EXPECT_EQ(options.get("logfile"), "file1");
    // No source sets this name, so the fallback comes back.
    EXPECT_EQ(options.get("rabbitmq-user", "none"), "none");
}
