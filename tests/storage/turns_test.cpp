// Which connection an operation takes: in turn, passing over busy ones. A directory-engine
// connection is made busy by a get that blocks its worker (StorageTest::Hold).
#include "helpers.h"

#include "../foundation/toolbox/tempdir.h"
#include "../nosql/helpers.h"

#include "nosql/connection.h"
#include "storage/client.h"
#include "storage/connection.h"

#include <gtest/gtest.h>

#include <ev.h>

#include <memory>

using NoSqlTest::run;
using StorageTest::Heard;
using StorageTest::Hold;
using StorageTest::Section;
using StorageTest::Storer;

namespace
{

class Turns : public ::testing::Test
{
protected:
    void TearDown() override { NoSqlTest::drain(loop); }

    /// Stores one body and waits for the answer: the reference it went through.
    Norvander::NoSql::Reference *storeOne(Storage::Client &client)
    {
        Heard heard;
        Storer storer(&heard);
        EXPECT_TRUE(client.store("body", 60, &storer));
        EXPECT_TRUE(run(loop, [&] { return !heard.events.empty(); }));
        return storer.reference;
    }

    NoSqlTest::Loop loop;
    TempDir scratch;
    StorageTest::Parent parent;
    Section section{{"storage-address=dir://" + scratch.path("store"), "storage-threads=2"}};
    Section single{{"storage-address=dir://" + scratch.path("store"), "storage-threads=1"}};
};

TEST_F(Turns, SecondFirstAndSoOnPassingOverBusyConnections)
{
    Storage::Connection connection(&loop, *section, &parent);
    const auto &connections = connection.connections();
    Storage::Client client(&loop, &connection);
    // none busy: the references alternate
    std::vector<Norvander::NoSql::Reference *> through;
    for (int turn = 0; turn < 4; ++turn)
        through.push_back(storeOne(client));
    EXPECT_NE(through[0], through[1]);
    EXPECT_EQ(through[0], through[2]);
    EXPECT_EQ(through[1], through[3]);

    // the second connection held: every operation is answered through the first,
    // also those whose turn it was; so the fresh client's first store took the second
    Hold second(&loop, connections[1].get(), scratch.path("store"), "hold-second");
    EXPECT_TRUE(connections[1]->busy());
    for (int turn = 0; turn < 3; ++turn)
        EXPECT_EQ(storeOne(client), through[1]) << turn;

    // both held: each goes to the connection whose turn it is (first, second, first)
    Hold first(&loop, connections[0].get(), scratch.path("store"), "hold-first");
    Heard heard;
    Storer one(&heard), two(&heard), three(&heard);
    for (Storer *storer : {&one, &two, &three})
        EXPECT_TRUE(client.store("queued", 60, storer));
    second.release();
    EXPECT_TRUE(run(loop, [&] { return !heard.events.empty(); }));
    EXPECT_EQ(two.reference, through[0]);
    EXPECT_EQ(one.reference, nullptr);
    EXPECT_EQ(three.reference, nullptr);
    first.release();
    EXPECT_TRUE(run(loop, [&] { return heard.events.size() == 3; }));
    EXPECT_EQ(one.reference, through[1]);
    EXPECT_EQ(three.reference, through[1]);
    EXPECT_EQ(parent.errors, std::vector<std::string>{});
}

TEST_F(Turns, OneConnectionTakesEverythingBusyOrNot)
{
    Storage::Connection connection(&loop, *single, &parent);
    Storage::Client client(&loop, &connection);
    Norvander::NoSql::Reference *only = storeOne(client);
    Hold hold(&loop, connection.connections()[0].get(), scratch.path("store"), "hold");
    Heard heard;
    Storer storer(&heard);
    StorageTest::Fetcher fetcher(&heard);
    EXPECT_TRUE(client.store("behind the held get", 60, &storer));
    EXPECT_TRUE(client.fetch("missing", &fetcher));
    for (int pass = 0; pass < 3; ++pass)
        ev_run(loop.loop(), EVRUN_NOWAIT);
    EXPECT_TRUE(heard.events.empty());
    hold.release();
    EXPECT_TRUE(run(loop, [&] { return heard.events.size() == 2; }));
    EXPECT_EQ(storer.reference, only);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"stored", "error no mime data available in storage"}));
}

} // namespace
