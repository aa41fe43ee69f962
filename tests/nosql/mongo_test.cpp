// MongoDB has no server in Debian: the engine is tested on what it can show here, a
// refused connection, and the texts of missing libraries (seen by a child process of
// this binary that runs with the two libraries hidden in a private mount namespace).
#include "environment.h"
#include "helpers.h"

#include "dynamic/nosql.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

using namespace Norvander;
using NoSqlTest::Loop;
using NoSqlTest::Recorder;
using NoSqlTest::run;
using NoSqlTest::Watcher;

namespace
{

/// What a connection to the address reported, and the answer to one get.
std::pair<std::string, std::vector<std::string>> attempt(const char *address)
{
    Loop loop;
    Watcher watcher;
    NoSql::Connection connection(&loop, address, &watcher);
    NoSql::Reference reference(&loop, &connection);
    Recorder recorder;
    reference.get("key", &recorder);
    EXPECT_TRUE(run(loop, [&] { return !watcher.error.empty() && !recorder.events.empty(); }));
    EXPECT_FALSE(watcher.connected);
    return {watcher.error, recorder.events};
}

TEST(Mongo, RefusedConnectionIsReported)
{
    if (NoSqlTest::hiddenLibraries()) GTEST_SKIP() << "runs in the parent";
    ASSERT_TRUE(NoSql::Mongo::available()) << "libmongoc-1.0-0 is not installed (scripts/install-deps)";
    // nothing listens on 127.0.0.80:27017
    auto [error, answers] =
        attempt("mongodb://kestrom:s3cr3t@127.0.0.80:27017/kestrom/store?serverSelectionTimeoutMS=300");
    EXPECT_NE(error.find("No suitable servers found"), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cr3t"), std::string::npos) << error;
    EXPECT_EQ(answers, std::vector<std::string>{"not found key"});
}

/// The real file of a library that the process can open.
std::string file(const char *name)
{
    void *handle = dlopen(name, RTLD_NOW);
    if (handle == nullptr) return "";
    link_map *map = nullptr;
    dlinfo(handle, RTLD_DI_LINKMAP, &map);
    char resolved[PATH_MAX];
    std::string path = realpath(map->l_name, resolved) != nullptr ? resolved : "";
    dlclose(handle);
    return path;
}

TEST(Mongo, MissingLibrariesAreNamed)
{
    if (NoSqlTest::hiddenLibraries()) GTEST_SKIP() << "runs in the parent";
    std::string mongoc = file("libmongoc-1.0.so.0"), bson = file("libbson-1.0.so.0");
    ASSERT_FALSE(mongoc.empty() || bson.empty()) << "libmongoc-1.0-0 is not installed (scripts/install-deps)";
    char self[PATH_MAX];
    ssize_t size = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(size, 0);
    self[size] = '\0';
    struct Case
    {
        std::string hidden;
        const char *test;
    };
    for (const Case &c : {Case{mongoc + " " + bson, "MongoHidden.Mongoc"}, Case{bson, "MongoHidden.Bson"}})
    {
        std::string mounts;
        for (size_t start = 0; start < c.hidden.size();)
        {
            size_t blank = c.hidden.find(' ', start);
            mounts += "mount --bind /dev/null " + c.hidden.substr(start, blank - start) + " && ";
            start = blank == std::string::npos ? c.hidden.size() : blank + 1;
        }
        std::string command = "KESTROM_NOSQL_HIDDEN=1 unshare -m sh -c 'mount --make-rprivate / && " + mounts +
                              "exec " + self + " --gtest_filter=" + c.test + "' 2>&1";
        FILE *child = popen(command.c_str(), "r");
        ASSERT_NE(child, nullptr);
        std::string output;
        char buffer[512];
        while (fgets(buffer, sizeof buffer, child) != nullptr)
            output += buffer;
        EXPECT_EQ(pclose(child), 0) << command << "\n" << output;
        // the child ran the test, and did not skip it
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
        EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
    }
}

// Only in the child: the libraries are gone, the engine names the missing one.
TEST(MongoHidden, Mongoc)
{
    if (!NoSqlTest::hiddenLibraries()) GTEST_SKIP() << "runs in the child of Mongo.MissingLibrariesAreNamed";
    // the library is looked for again by every connection
    for (int again = 0; again < 2; ++again)
    {
        auto [error, answers] = attempt("mongodb://127.0.0.80:27017/kestrom/store");
        EXPECT_EQ(error, "mongodb library (libmongoc-1.0) could not be loaded");
        EXPECT_EQ(answers, std::vector<std::string>{"not found key"});
    }
}

TEST(MongoHidden, Bson)
{
    if (!NoSqlTest::hiddenLibraries()) GTEST_SKIP() << "runs in the child of Mongo.MissingLibrariesAreNamed";
    // libmongoc itself needs libbson: with only libbson hidden neither loads, and the
    // bson accessor tells its own text
    try
    {
        NoSql::Mongo::libbson();
        ADD_FAILURE() << "libbson loaded";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "bson library (libbson-1.0) could not be loaded");
    }
}

} // namespace
