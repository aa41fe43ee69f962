/*
 * Checks that the process-wide log is already running when the tests start, and that it accepts a
 * further destination. The thread is looked for by name among the process's own, and a message is
 * then sent to a string stream and its layout examined.
 */
#include "global/log.h"

#include "foundation/logging/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The names of the process's threads, from /proc.
std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    DIR *tasks = opendir("/proc/self/task");
    while (dirent *entry = readdir(tasks))
    {
        // Skips "." and ".."; the other entries are thread numbers.
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(tasks);
    return names;
}

} // namespace

TEST(GlobalLog, RunsBeforeMainAndTakesDestinations)
{
    // the thread exists already, started by the static initialiser
    auto names = threadNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "log"), names.end());
    EXPECT_EQ(Global::log.level(), Norvander::Logging::info);

    // Declared before the destination that writes to it, so it outlives it and can still be read
    // after the block.
    std::ostringstream out;
    {
        Norvander::Logging::Stream stream(Global::log, out);
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::info) << "[Test] " << 42;
        Global::log.flush();
    }
    EXPECT_NE(out.str().find("] [Test] 42\n"), std::string::npos) << out.str();
    // The level is padded with blanks to 11 characters: six for "[Info]" and five more.
    EXPECT_EQ(out.str().substr(0, 11), "[Info]     ");
}
