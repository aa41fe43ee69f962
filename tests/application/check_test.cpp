/*
 * The start-up store test on directory stores: what it leaves behind, its key,
 * and servers that start together against one store.
 */
#include "application/check.h"
#include "foundation/toolbox/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{

size_t files(const std::string &dir)
{
    size_t count = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) ++count;
    return count;
}

TEST(StorageCheck, EachTestUsesAKeyOfItsOwnAndRemovesIt)
{
    TempDir dir;
    std::string address = "dir://" + dir.path("store");
    Storage::Check first("storage-address", address.c_str(), nullptr, 5);
    Storage::Check second("storage-address", address.c_str(), nullptr, 5);
    EXPECT_EQ(first.key().rfind("my-dummy-key", 0), 0u) << first.key();
    EXPECT_GT(first.key().size(), std::string("my-dummy-key").size());
    EXPECT_NE(first.key(), second.key());
    EXPECT_EQ(files(dir.path("store")), 0u) << "the test value was left in the store";

    Storage::Check none("download-cache", nullptr, nullptr, 5);
    EXPECT_EQ(none.key(), "") << "nothing is tested without an address";
}

TEST(StorageCheck, ServersStartingTogetherDoNotFailEachOther)
{
    // With one fixed key, one test could remove the value another had just stored.
    TempDir dir;
    std::string address = "dir://" + dir.path("store");
    std::vector<std::string> failures(4);
    std::vector<std::thread> servers;
    for (size_t i = 0; i < failures.size(); ++i)
        servers.emplace_back(
            [&, i]
            {
                for (int round = 0; round < 10 && failures[i].empty(); ++round)
                {
                    try
                    {
                        Storage::Check check("storage-address", address.c_str(), nullptr, 10);
                    }
                    catch (const std::exception &error)
                    {
                        failures[i] = error.what();
                    }
                }
            });
    for (std::thread &server : servers)
        server.join();
    EXPECT_EQ(failures, std::vector<std::string>(failures.size()));
}

TEST(StorageCheck, AnAddressOfNoKnownFormIsTheLibrarysError)
{
    EXPECT_THROW(Storage::Check("storage-address", "gopher://somewhere/", nullptr, 5), std::runtime_error);
}

} // namespace
