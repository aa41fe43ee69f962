// The warm-up schedule of the MTA's pair with the group of one.test, over schedule, step and state rows of the
// settings database: the day the pair has reached, the steps due by then, what the pair lays over its capacity, and
// the one report to the saver that the pair was seen.
#include "capacity/setting.h"
#include "capacity/settings.h"
#include "database/saver.h"
#include "dns/hostname.h"
#include "sql/rows.h"
#include "status/domains/domaingroup.h"
#include "status/mtaipfixture.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/schedule.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Norvander::Dns::Hostname;

class ScheduleTest : public Tests::MtaIpTest
{
protected:
    void SetUp() override
    {
        MtaIpTest::SetUp();
        for (const char *table : {"capacity", "capacity_rules", "capacity_schedules", "capacity_schedules_rules",
                                  "capacity_schedules_steps", "capacity_schedules_states"})
            settings->exec(std::string("delete from ") + table);
        pairGroup = group();
    }

    /// A stored capacity that sets only these columns; every other value is not set at its level.
    void capacity(int id, const std::vector<std::pair<std::string, std::string>> &columns)
    {
        settings->capacity(id, 1, columns);
    }

    /// Schedule `id` for the domain, from the local IP when one is given, with (day, capacity id) steps.
    void schedule(int id, const std::string &domain, const std::string &localip,
                  const std::vector<std::pair<int, int>> &steps)
    {
        std::string number = std::to_string(id);
        settings->exec("insert into capacity_schedules (id, name) values (" + number + ", 's" + number + "')");
        settings->exec("insert into capacity_schedules_rules (id, localip, domain, schedule_id) values (" + number +
                       ", '" + localip + "', '" + domain + "', " + number + ")");
        for (const auto &[day, capacity] : steps)
            settings->exec("insert into capacity_schedules_steps (schedule_id, capacity_id, day, transfer) values (" +
                           number + ", " + std::to_string(capacity) + ", " + std::to_string(day) + ", '')");
    }

    /// The day the MTA's address has reached towards the domain.
    void state(const std::string &domain, int day)
    {
        settings->exec("delete from capacity_schedules_states where domain = '" + domain + "'");
        settings->exec("insert into capacity_schedules_states (localip, domain, day, updated) values ('192.0.2.10', '" +
                       domain + "', " + std::to_string(day) + ", 0)");
    }

    /// Three steps of one.test's schedule, each setting domain_maxmessages to 10 times its day + 10.
    void steps()
    {
        capacity(1, {{"domain_maxmessages", "10"}, {"ip_maxmessages", "5"}});
        capacity(2, {{"domain_maxmessages", "40"}});
        capacity(3, {{"domain_maxmessages", "80"}});
        schedule(1, "one.test", "", {{0, 1}, {3, 2}, {7, 3}});
    }

    Status::MtaDomainGroup *pairGroup = nullptr;
};

TEST_F(ScheduleTest, TheStepsDueByTheReachedDayAreLaidInTurn)
{
    steps();
    state("one.test", 4);
    Status::Schedule schedule(*settings->capacities(), pairGroup);
    EXPECT_EQ(schedule.day(), 4);
    EXPECT_TRUE(schedule.inforce());
    EXPECT_EQ(schedule.domain().sources, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(schedule.domain().domain.maxmessages.value(), 40) << "B over A, C not yet";
    EXPECT_EQ(schedule.domain().ip.maxmessages.value(), 5) << "A's value that B does not set";
    EXPECT_EQ(schedule.domain().domain.maxconnections.value(), 10) << "a built-in default";
    EXPECT_TRUE(schedule.localip().sources.empty());
}

TEST_F(ScheduleTest, WithoutAStoredDayNoStepApplies)
{
    steps();
    Status::Schedule schedule(*settings->capacities(), pairGroup);
    EXPECT_EQ(schedule.day(), -1);
    EXPECT_FALSE(schedule.inforce());
    EXPECT_TRUE(schedule.domain().sources.empty());
}

TEST_F(ScheduleTest, TheHighestDayOfTheAliasesCountsAndNeverFalls)
{
    steps();
    pairGroup->domaingroup()->add(Hostname("uno.test"), false);
    state("one.test", 2);
    state("uno.test", 5);
    Status::Schedule schedule(*settings->capacities(), pairGroup);
    EXPECT_EQ(schedule.day(), 5);
    EXPECT_EQ(schedule.domain().sources, (std::vector<uint32_t>{1, 2})) << "uno.test's day for one.test's schedule";

    state("uno.test", 3);
    schedule.refresh(*settings->capacities());
    EXPECT_EQ(schedule.day(), 5);
    EXPECT_EQ(schedule.domain().sources, (std::vector<uint32_t>{1, 2}));

    state("uno.test", 9);
    schedule.refresh(*settings->capacities());
    EXPECT_EQ(schedule.day(), 9);
    EXPECT_EQ(schedule.domain().sources, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(schedule.domain().domain.maxmessages.value(), 80);
}

TEST_F(ScheduleTest, OnlyASettingWithAStepIsLaidOverThePair)
{
    // The group's own rule, a warm-up step of one.test, then the rule of the MTA's address towards one.test; no
    // warm-up from that address.
    capacity(4, {{"domain_maxconnections", "2"}});
    capacity(5, {{"ip_maxmessages", "7"}});
    capacity(6, {{"domain_maxconnections", "3"}});
    settings->exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values "
                   "(1, -1, '', 'one.test', 4), (2, -1, '192.0.2.10', 'one.test', 6)");
    schedule(2, "one.test", "", {{0, 5}});
    state("one.test", 0);
    pairGroup->domaingroup()->refresh(*settings->capacities());
    ASSERT_TRUE(pairGroup->schedule().inforce());
    ASSERT_TRUE(pairGroup->schedule().localip().sources.empty());
    EXPECT_EQ(pairGroup->capacity().domain.maxconnections.value(), 3)
        << "the address's rule stays: the local-IP setting holds only the built-in defaults";
    EXPECT_EQ(pairGroup->capacity().ip.maxmessages.value(), 7);
    EXPECT_EQ(pairGroup->capacity().sources, (std::vector<uint32_t>{4, 5, 6}));
}

TEST_F(ScheduleTest, ThePairIsReportedSeenOnceInForce)
{
    struct Saved : Database::SaveHandler
    {
        void onSaved(const Database::UpdateFlag &) override { ++count; }
        int count = 0;
    } saved;
    constexpr time_t clock = 1704164645;
    Database::Saver saver(&loop, settings->config->database(), settings->config->rabbit(), &saved,
                          [] { return clock; });
    auto updated = [this]
    {
        Norvander::Sql::Rows rows(settings->db.get(),
                                  "select updated from capacity_schedules_states where domain = 'one.test'");
        return rows.size() == 1 ? static_cast<long>((*rows.begin())["updated"]) : -1L;
    };
    auto flush = [&]
    {
        saver.flush();
        double deadline = ev_time() + 5;
        while (saver.flushing() && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
        loop.at(Tests::now);
        EXPECT_FALSE(saver.flushing());
    };

    // the day's and the minute's own work first, so that a flush runs only for what was reported
    flush();
    steps();
    Status::Schedule off(*settings->capacities(), pairGroup);
    off.save(&saver);
    saver.flush();
    EXPECT_FALSE(saver.flushing()) << "a schedule not in force reports nothing";

    state("one.test", 0);
    Status::Schedule schedule(*settings->capacities(), pairGroup);
    schedule.save(&saver);
    flush();
    EXPECT_EQ(updated(), clock);

    settings->exec("update capacity_schedules_states set updated = 0");
    schedule.save(&saver);
    saver.flush();
    EXPECT_FALSE(saver.flushing()) << "nothing left to write";
    EXPECT_EQ(updated(), 0);
}

} // namespace
