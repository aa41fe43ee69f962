// The plugin loader against small plugins built with the tests (tests/plugin/modules), copied under chosen names
// into a directory of the test's own: which files load and in what order, the hook counters, and every failure
// with what it leaves loaded.
#include "../config/helpers.h"
#include "../foundation/toolbox/tempdir.h"
#include "config/file.h"
#include "fixtures/command.h"
#include "plugin/list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

/// A plugin directory, and the log its plugins write (kept outside it).
struct Directory
{
    Directory() { setenv("KESTROM_PLUGIN_LOG", logs.path("log").c_str(), 1); }
    ~Directory() { unsetenv("KESTROM_PLUGIN_LOG"); }

    /// Copies one of the built modules in as `name`.
    std::string add(const std::string &name, const std::string &module)
    {
        std::filesystem::copy_file(std::string(PLUGIN_MODULES) + "/" + module + ".so", dir.path(name));
        return dir.path(name);
    }
    /// The directory with a trailing slash, and without.
    std::string path() const { return dir.path(""); }
    std::string root() const { return path().substr(0, path().size() - 1); }
    /// The lines the plugins wrote, with this directory's path shortened to its file names.
    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        std::string text = Fixtures::readFile(logs.path("log"));
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        {
            std::string line = text.substr(at, end - at);
            if (line.starts_with(path())) line.erase(0, path().size());
            lines.push_back(line);
        }
        return lines;
    }
    /// The failure of a load, or nullopt when it loaded.
    std::optional<std::string> failure()
    {
        try
        {
            Plugin::List list(root());
            return std::nullopt;
        }
        catch (const std::runtime_error &error)
        {
            return std::string(error.what());
        }
    }

    TempDir dir;
    TempDir logs;
};

TEST(PluginList, NameOrderSkippedEntriesAndCounters)
{
    Directory plugins;
    plugins.add("b.so", "full");
    plugins.add("a.so", "full");
    plugins.add("c.so.bak", "full");
    plugins.add(".hidden.so", "full");
    plugins.add("e.so.so", "full");
    std::filesystem::create_directory(plugins.dir.path("d.so"));
    // a link to a plugin file is followed
    std::filesystem::create_symlink(plugins.add("f.hidden", "onlyversion"), plugins.dir.path("f.so"));
    {
        ConfigTest::Build build;
        auto config = build({"--plugin-directory=" + plugins.root()});
        Plugin::List list(config->plugins());
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0].path(), plugins.dir.path("a.so"));
        EXPECT_EQ(list[1].path(), plugins.dir.path("b.so"));
        EXPECT_EQ(list[2].path(), plugins.dir.path("f.so"));
        const std::vector<uint64_t> counts{2, 0, 0, 2, 2, 0, 2, 0, 0, 0, 0, 0};
        for (int hook = 0; hook < Plugin::List::counters; ++hook)
            EXPECT_EQ(list.count(Plugin::List::Counter(hook)), counts[size_t(hook)]) << "hook " << hook;
        EXPECT_TRUE(list[0].inConnect.valid());
        EXPECT_FALSE(list[0].inClose.valid());
        EXPECT_FALSE(list[2].contextInitialize.valid());
        EXPECT_EQ(plugins.log(), (std::vector<std::string>{"a.so initialize", "b.so initialize"}));
    }
    EXPECT_EQ(plugins.log(),
              (std::vector<std::string>{"a.so initialize", "b.so initialize", "a.so cleanup", "b.so cleanup"}));
}

TEST(PluginList, AFailureStopsTheLoadAfterUnloadingWhatCameBefore)
{
    struct Row
    {
        std::vector<std::pair<std::string, std::string>> files;
        std::string failed;
        std::string prefix;
        std::vector<std::string> log;
    } rows[] = {
        {{{"a.so", "version7"}}, "a.so", "Incorrect API version for plugin ", {}},
        {{{"a.so", "noversion"}}, "a.so", "Failed to locate function ks_version in plugin ", {}},
        {{{"x.so", ""}}, "x.so", "Failed to open plugin ", {}},
        {{{"a.so", "full"}, {"b.so", "version7"}, {"c.so", "full"}},
         "b.so",
         "Incorrect API version for plugin ",
         {"a.so initialize", "a.so cleanup"}},
    };
    for (const Row &row : rows)
    {
        Directory plugins;
        for (const auto &[name, module] : row.files)
        {
            if (module.empty())
                plugins.dir.write(name, "not a shared object\n");
            else
                plugins.add(name, module);
        }
        auto failure = plugins.failure();
        ASSERT_TRUE(failure.has_value()) << row.failed;
        const std::string expected = row.prefix + plugins.dir.path(row.failed);
        EXPECT_TRUE(failure->starts_with(expected)) << *failure;
        // an open that failed carries the loader's own text in brackets
        if (row.files[0].second.empty())
        {
            EXPECT_TRUE(failure->ends_with(")") && failure->size() > expected.size() + 2) << *failure;
        }
        else
        {
            EXPECT_EQ(*failure, expected);
        }
        EXPECT_EQ(plugins.log(), row.log) << row.failed;
    }
}

TEST(PluginList, DirectoryThatCannotBeRead)
{
    TempDir dir;
    const std::string file = dir.write("file", "");
    struct Row
    {
        std::string directory;
        std::string error;
    } rows[] = {
        {dir.path("missing"), "No such file or directory"},
        {file, "Not a directory"},
    };
    for (const Row &row : rows)
    {
        try
        {
            Plugin::List list(row.directory);
            ADD_FAILURE() << row.directory;
        }
        catch (const std::runtime_error &failure)
        {
            EXPECT_EQ(std::string(failure.what()), "Error reading plugin directory (" + row.directory +
                                                       "). The following error occurred: " + row.error);
        }
    }
    Plugin::List none(std::string(""));
    EXPECT_EQ(none.size(), 0u);
    for (int hook = 0; hook < Plugin::List::counters; ++hook)
        EXPECT_EQ(none.count(Plugin::List::Counter(hook)), 0u);
}

} // namespace
