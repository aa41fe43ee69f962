/*
 * Checks memory readings on the running test process itself, and the limit monitor on memory the
 * test maps and releases. The monitor's expiry method is called by hand, so no check waits for a
 * timer, and a counting handler records each crossing it reports.
 */
#include "application/memory.h"

#include "foundation/event/loop.h"

#include <ev.h>
#include <sys/mman.h>
#include <sys/prctl.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{

struct Crossings : public MemoryMonitorHandler
{
    void onExceeded(MemoryMonitor *) override { ++exceeded; }
    void onRecovered(MemoryMonitor *) override { ++recovered; }
    int exceeded = 0;
    int recovered = 0;
};

TEST(Memory, ReadsTheProcessSizes)
{
    Memory memory;
    EXPECT_GT(memory.residentSize(), 0);
    EXPECT_GE(memory.virtualSize(), memory.residentSize());

    // the fields after the command name count from its last ")", whatever the name holds
    char name[16] = {};
    prctl(PR_GET_NAME, name);
    prctl(PR_SET_NAME, "a) b c d");
    Memory odd;
    prctl(PR_SET_NAME, name);
    EXPECT_GT(odd.residentSize(), memory.residentSize() / 2);
    EXPECT_GT(odd.virtualSize(), memory.virtualSize() / 2);
}

TEST(MemoryMonitor, ReportsEachCrossingOnce)
{
    Norvander::Event::ThreadLoop loop;
    Crossings crossings;
    {
        // under 1 KiB: no timer
        MemoryMonitor idle(&loop, &crossings, 1023);
        EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 0);
    }

    // 64 MiB above what the process holds now; 160 MiB more takes it over
    const size_t size = size_t(160) << 20;
    // The reading is in KiB and the limit in bytes: 10000 KiB held now gives 10240000 + 67108864 =
    // 77348864.
    MemoryMonitor monitor(&loop, &crossings,
                          static_cast<unsigned long long>(Memory().residentSize()) * 1024 + (64 << 20));
    EXPECT_NE(ev_run(loop.loop(), EVRUN_NOWAIT), 0);
    monitor.onExpired();
    EXPECT_EQ(crossings.exceeded, 0);

    void *block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    // Anonymous pages become resident only when touched, so the mapping alone would not raise the
    // resident size.
    memset(block, 1, size);
    monitor.onExpired();
    monitor.onExpired();
    EXPECT_EQ(crossings.exceeded, 1);
    EXPECT_EQ(crossings.recovered, 0);

    // Unmapping gives the pages straight back to the kernel, which free() need not do, so the next
    // check sees the drop.
    munmap(block, size);
    monitor.onExpired();
    monitor.onExpired();
    EXPECT_EQ(crossings.exceeded, 1);
    EXPECT_EQ(crossings.recovered, 1);
}

} // namespace
