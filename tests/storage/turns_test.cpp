// Which connection an operation takes: in turn, passing over busy ones. A fetch of a key
// whose file is a FIFO keeps a directory-engine connection busy (StorageTest::Fifo), and
// each connection tells whether it is busy.
#include "helpers.h"

#include "nosql/connection.h"
#include "storage/client.h"
#include "storage/connection.h"

#include <gtest/gtest.h>

#include <ev.h>

#include <memory>

using NoSqlTest::run;
using StorageTest::Fetcher;
using StorageTest::Fifo;
using StorageTest::Heard;
using StorageTest::Section;
using StorageTest::Storer;

namespace
{

using Strings = std::vector<std::string>;

class Turns : public StorageTest::Test
{
protected:
    /// Which of the connections are busy, "01" for the second only.
    std::string busy(const Storage::Connection &connection) const
    {
        std::string result;
        for (const auto &each : connection.connections())
            result += each->busy() ? '1' : '0';
        return result;
    }

    std::string root() const { return scratch.path("store"); }
};

TEST_F(Turns, SecondFirstAndSoOnPassingOverBusyConnections)
{
    Section section({"storage-address=" + directory(), "storage-threads=2"});
    Storage::Connection connection(&loop, *section, &parent);
    Storage::Client client(&loop, &connection);
    Fifo one(root(), "one"), two(root(), "two"), three(root(), "three");
    Heard held, stores;
    Fetcher fetcher(&held);
    Storer first(&stores), second(&stores), third(&stores), fourth(&stores);

    // a fresh client: the second connection, then the first
    EXPECT_EQ(busy(connection), "00");
    ASSERT_TRUE(client.fetch("one", &fetcher));
    EXPECT_EQ(busy(connection), "01");
    ASSERT_TRUE(client.fetch("two", &fetcher));
    EXPECT_EQ(busy(connection), "11");

    // all busy: each goes where its turn is, second, first
    ASSERT_TRUE(client.store("third operation", 60, &first));
    ASSERT_TRUE(client.store("fourth operation", 60, &second));
    one.release();
    EXPECT_TRUE(run(loop, [&] { return stores.events.size() == 1; }));
    EXPECT_EQ(first.key.empty(), false);
    EXPECT_EQ(second.key, "");
    two.release();
    EXPECT_TRUE(run(loop, [&] { return stores.events.size() == 2 && held.events.size() == 2; }));
    EXPECT_EQ(busy(connection), "00");

    // the second connection busy: a store whose turn it is goes to the first and is
    // answered while the second is still held
    ASSERT_TRUE(client.fetch("three", &fetcher));
    EXPECT_EQ(busy(connection), "01");
    ASSERT_TRUE(client.store("sixth", 60, &third));
    EXPECT_TRUE(run(loop, [&] { return stores.events.size() == 3; }));
    ASSERT_TRUE(client.store("seventh, the second's turn", 60, &fourth));
    EXPECT_TRUE(run(loop, [&] { return stores.events.size() == 4; }));
    EXPECT_EQ(busy(connection), "01");
    EXPECT_EQ(held.events.size(), 2u);
    three.release();
    EXPECT_TRUE(run(loop, [&] { return held.events.size() == 3; }));
    EXPECT_EQ(stores.events, (Strings{"stored", "stored", "stored", "stored"}));
    EXPECT_EQ(held.events, Strings(3, "error no mime data available in storage"));
    EXPECT_EQ(parent.errors, Strings{});
}

TEST_F(Turns, OneConnectionTakesEverythingBusyOrNot)
{
    Section section({"storage-address=" + directory(), "storage-threads=1"});
    Storage::Connection connection(&loop, *section, &parent);
    Storage::Client client(&loop, &connection);
    Fifo fifo(root(), "held");
    Heard heard;
    Storer storer(&heard);
    Fetcher fetcher(&heard);
    ASSERT_TRUE(client.fetch("held", &fetcher));
    EXPECT_EQ(busy(connection), "1");
    ASSERT_TRUE(client.store("behind the held fetch", 60, &storer));
    ASSERT_TRUE(client.fetch("missing", &fetcher));
    for (int pass = 0; pass < 3; ++pass)
        ev_run(loop.loop(), EVRUN_NOWAIT);
    EXPECT_EQ(heard.events, Strings{});
    fifo.release();
    EXPECT_TRUE(run(loop, [&] { return heard.events.size() == 3; }));
    EXPECT_EQ(heard.events, (Strings{"error no mime data available in storage", "stored",
                                     "error no mime data available in storage"}));
}

} // namespace
