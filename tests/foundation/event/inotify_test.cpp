/*
 * Tests file and directory watching against real inotify events in temporary directories. Watchers
 * are built on a path alone and become active through start, which takes the reader obtained from
 * loop.inotify(). Recording handlers turn callbacks into strings such as "modified /path", so that
 * whole call sequences can be compared, while kernelWatches reads the masks the kernel really
 * holds. runUntil waits for the expected calls, and settle then gives surplus ones time to appear.
 */
#include "foundation/event/dirwatcher.h"
#include "foundation/event/filewatcher.h"
#include "foundation/event/inotify.h"
#include "foundation/event/loop.h"

#include "foundation/toolbox/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Norvander::Event;

namespace
{

// Runs the loop without blocking until done() or a second has passed.
bool runUntil(Loop &loop, const std::function<bool()> &done)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until) return false;
        ev_run(loop.loop(), EVRUN_NOWAIT);
        usleep(1000);
    }
    return true;
}

// Runs the loop for a moment, for tests that check that nothing arrives.
void settle(Loop &loop)
{
    // Twenty passes a millisecond apart give a surplus event at least 20 ms to arrive.
    for (int i = 0; i < 20; ++i)
    {
        ev_run(loop.loop(), EVRUN_NOWAIT);
        usleep(1000);
    }
}

// The kernel's view of the reader: watch descriptor to mask, from /proc.
std::map<int, unsigned> kernelWatches(int fd)
{
    // If the descriptor is not open, the stream fails to open as well and the map comes back
    // empty.
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::map<int, unsigned> watches;
    std::string line;
    while (std::getline(info, line))
    {
        unsigned wd = 0, mask = 0;
        // The kernel prints these fields in hexadecimal, and the fields skipped with * do not
        // count towards the result, so a full match yields 2. A line with "wd:1" and "mask:6"
        // gives {1: 6}, which is IN_MODIFY | IN_ATTRIB; lines about other things, such as the file
        // position, do not match.
        if (sscanf(line.c_str(), "inotify wd:%x ino:%*x sdev:%*x mask:%x", &wd, &mask) == 2)
            watches[static_cast<int>(wd)] = mask;
    }
    return watches;
}

// Appends, creating the file if needed, and closes it again at the end of the statement. An empty
// text opens and closes the file without writing, so no modify event results.
void touch(const std::string &path, const char *text = "x")
{
    std::ofstream(path, std::ios::app) << text;
}

struct FileRecorder : FileHandler
{
    std::vector<std::string> calls;
    // Optional hook that runs after the call is recorded, so a handler may destroy its watcher
    // there without losing the entry.
    std::function<void(const std::string &)> onModify;
    void onModified(const std::string &path) override
    {
        calls.push_back("modified " + path);
        if (onModify) onModify(path);
    }
    void onDeleted(const std::string &path) override { calls.push_back("deleted " + path); }
    void onOpened(const std::string &path) override { calls.push_back("opened " + path); }
    void onClosed(const std::string &path) override { calls.push_back("closed " + path); }
    void onMoved(const std::string &path) override { calls.push_back("moved " + path); }
    void onMetadataChanged(const std::string &path) override { calls.push_back("metadata " + path); }
};

struct DirRecorder : DirHandler
{
    std::vector<std::string> calls;
    void onAttributesChanged(const std::string &path) override { calls.push_back("attributes " + path); }
    void onClosed(const std::string &path) override { calls.push_back("closed " + path); }
    void onDeleted(const std::string &path) override { calls.push_back("deleted " + path); }
    void onMoved(const std::string &path) override { calls.push_back("moved " + path); }
    void onOpened(const std::string &path) override { calls.push_back("opened " + path); }
    void onCreated(const std::string &path) override { calls.push_back("created " + path); }
    void onMovedFrom(const std::string &path, unsigned int) override { calls.push_back("from " + path); }
    void onMovedTo(const std::string &path, unsigned int) override { calls.push_back("to " + path); }
    void onAccessed(const std::string &path) override { calls.push_back("accessed " + path); }
    // Closing an entry of the directory arrives through this overload, with written telling a
    // writer's close from a reader's.
    void onClosed(const std::string &path, bool written) override
    {
        calls.push_back(std::string(written ? "closed-written " : "closed-read ") + path);
    }
    void onModified(const std::string &path) override { calls.push_back("modified " + path); }
};

struct TestLoop : ThreadLoop
{
};

} // namespace

TEST(INotify, ConstructorErrors)
{
    TempDir dir;
    std::string file = dir.write("file", "");
    FileRecorder fileHandler;
    DirRecorder dirHandler;
    struct
    {
        // Construction is put off into a function so that it happens inside the try block below.
        // The rows pair a missing path and a path of the wrong kind for both classes; a missing
        // path gets the access message, not the one about the kind.
        std::function<void()> make;
        std::string error;
    } cases[] = {
        {[&] { FileWatcher(dir.path("missing").c_str(), FileWatcher::Modified, &fileHandler); },
         "Cannot access file/directory for reading: " + dir.path("missing")},
        {[&] { FileWatcher(dir.path("").c_str(), FileWatcher::Modified, &fileHandler); },
         "Path does not point to a valid file!"},
        {[&] { DirWatcher(dir.path("missing").c_str(), DirWatcher::Created, DirWatcher::File, &dirHandler); },
         "Cannot access file/directory for reading: " + dir.path("missing")},
        {[&] { DirWatcher(file.c_str(), DirWatcher::Created, DirWatcher::File, &dirHandler); },
         "Path does not point to a valid directory!"},
    };
    for (const auto &c : cases)
    {
        try
        {
            c.make();
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << "no error for " << c.error;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

TEST(INotify, WatchersOfOneFileShareOneKernelWatch)
{
    TempDir dir;
    std::string path = dir.write("shared", "");
    TestLoop loop;
    FileRecorder modified, attributes;
    FileWatcher first(path.c_str(), FileWatcher::Modified, &modified);
    FileWatcher second(path.c_str(), FileWatcher::MetadataChanged, &attributes);
    auto reader = loop.inotify();
    ASSERT_TRUE(first.start(reader));
    ASSERT_TRUE(second.start(reader));
    EXPECT_EQ(first.descriptor(), second.descriptor());
    // The kernel holds one watch whose mask is the union of what both watchers ask for, so
    // starting the second must widen the mask and not replace it.
    EXPECT_EQ(kernelWatches(reader->descriptor()),
              (std::map<int, unsigned>{{first.descriptor(), IN_MODIFY | IN_ATTRIB}}));

    // One append and one chmod cause one event of each kind, and each handler must get only the
    // kind its own watcher asked for even though the watch is shared.
    touch(path);
    chmod(path.c_str(), 0600);
    ASSERT_TRUE(runUntil(loop, [&] { return !modified.calls.empty() && !attributes.calls.empty(); }));
    settle(loop);
    EXPECT_EQ(modified.calls, std::vector<std::string>{"modified " + path});
    EXPECT_EQ(attributes.calls, std::vector<std::string>{"metadata " + path});

    // Stopping one watcher narrows the shared mask to what the other still needs; stopping the
    // last removes the watch.
    first.stop();
    EXPECT_EQ(kernelWatches(reader->descriptor()), (std::map<int, unsigned>{{second.descriptor(), IN_ATTRIB}}));
    second.stop();
    EXPECT_TRUE(kernelWatches(reader->descriptor()).empty());
}

TEST(INotify, ReaderLivesWhileWatchersDoAndHoldsNoLoopReference)
{
    TempDir dir;
    std::string path = dir.write("file", "");
    TestLoop loop;
    int fd = -1;
    {
        auto reader = loop.inotify();
        fd = reader->descriptor();
        // While somebody holds the reader, the loop hands out the same one.
        EXPECT_EQ(loop.inotify(), reader);
        // the reader alone keeps nothing running
        EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 0);
    }
    // The descriptor number must not have been reused, so nothing may open a file between the end
    // of the scope and this check.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "descriptor closed with the last holder";

    FileRecorder handler;
    auto watcher = std::make_unique<FileWatcher>(path.c_str(), FileWatcher::Modified, &handler);
    ASSERT_TRUE(watcher->start(loop.inotify()));
    // a started watcher keeps the loop running until it stops itself
    handler.onModify = [&](const std::string &) { watcher.reset(); };
    struct Writer : TimerHandler
    {
        std::string path;
        // The write has to come from a callback because ev_run occupies the test thread until the
        // watcher is gone.
        void onExpired() override { touch(path); }
    } writer;
    writer.path = path;
    TimerWatcher timer(&loop, 0.01, 0, &writer);
    // Returns by itself once the one-shot timer has fired and the watcher has been destroyed; a
    // leaked loop reference would make it hang here.
    ev_run(loop.loop(), 0);
    EXPECT_EQ(handler.calls, std::vector<std::string>{"modified " + path});
    EXPECT_FALSE(watcher);
    EXPECT_NE(loop.inotify()->descriptor(), -1) << "a new reader after the old one went";
}

TEST(INotify, FailedStartLeavesWatcherStopped)
{
    TempDir dir;
    std::string path = dir.write("file", "");
    TestLoop loop;
    FileRecorder handler;
    FileWatcher watcher(path.c_str(), FileWatcher::Modified, &handler);
    // The file must exist when the watcher is constructed and be gone when it starts, so that the
    // failure comes from start.
    unlink(path.c_str());
    EXPECT_FALSE(watcher.start(loop.inotify()));
    EXPECT_FALSE(watcher.started());
    EXPECT_LT(watcher.descriptor(), 0);
    // Zero shows that the failed start left no reference on the loop.
    EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 0);
}

TEST(FileWatcher, CombinedEventStopsWhenHandlerDestroysWatcher)
{
    TempDir dir;
    std::string path = dir.write("file", "");
    struct
    {
        // One event may carry several flags. The callbacks follow a fixed order, modified,
        // deleted, opened, closed, moved, metadata, however the flags are combined, and a watcher
        // destroyed in the first callback must not make the second.
        uint32_t mask;
        bool destroy;
        std::vector<std::string> expected;
    } cases[] = {
        {IN_MODIFY | IN_ATTRIB, true, {"modified"}},
        {IN_MODIFY | IN_ATTRIB, false, {"modified", "metadata"}},
        {IN_ATTRIB | IN_MOVE_SELF | IN_CLOSE_WRITE | IN_OPEN | IN_DELETE_SELF | IN_MODIFY,
         false,
         {"modified", "deleted", "opened", "closed", "moved", "metadata"}},
        {IN_CLOSE_NOWRITE, false, {"closed"}},
        {IN_IGNORED, false, {}},
    };
    for (const auto &c : cases)
    {
        FileRecorder handler;
        auto watcher = std::make_unique<FileWatcher>(path.c_str(), 0xfff, &handler);
        if (c.destroy) handler.onModify = [&](const std::string &) { watcher.reset(); };
        inotify_event event{};
        event.mask = c.mask;
        // The event is handed over directly, with no reader and no start, because the kernel would
        // report these changes one by one.
        watcher->onReceived(&event);
        std::vector<std::string> names;
        for (const auto &call : handler.calls)
            names.push_back(call.substr(0, call.find(' ')));
        EXPECT_EQ(names, c.expected) << std::hex << c.mask;
    }
}

TEST(INotify, CallbackMayDestroyOtherWatchersOfTheEvent)
{
    TempDir dir;
    std::string path = dir.write("file", "");
    TestLoop loop;
    FileRecorder a, b;
    auto first = std::make_unique<FileWatcher>(path.c_str(), FileWatcher::Modified, &a);
    auto second = std::make_unique<FileWatcher>(path.c_str(), FileWatcher::Modified, &b);
    auto reader = loop.inotify();
    ASSERT_TRUE(first->start(reader));
    ASSERT_TRUE(second->start(reader));
    // whichever runs first destroys the other, which then must not be called
    a.onModify = [&](const std::string &) { second.reset(); };
    b.onModify = [&](const std::string &) { first.reset(); };
    touch(path);
    ASSERT_TRUE(runUntil(loop, [&] { return a.calls.size() + b.calls.size() > 0; }));
    settle(loop);
    // Either order gives 1 + 0 or 0 + 1. A total of 2 would mean that a watcher was called after
    // its destruction.
    EXPECT_EQ(a.calls.size() + b.calls.size(), 1u);
    EXPECT_TRUE(!first || !second);
}

TEST(DirWatcher, EntriesAndTargets)
{
    TempDir dir;
    std::string base = dir.path("watched");
    mkdir(base.c_str(), 0700);
    TestLoop loop;
    DirRecorder files, all;
    // no trailing slash: entries still come as directory + "/" + name
    DirWatcher fileWatcher(base.c_str(), 0xfff, DirWatcher::File, &files);
    // The trailing slash is not doubled in entry paths, yet an event on the directory itself
    // reports the path just as it was given, slash included.
    DirWatcher allWatcher((base + "/").c_str(), DirWatcher::Created | DirWatcher::Moved | DirWatcher::AttributesChanged,
                          DirWatcher::Self | DirWatcher::Dir | DirWatcher::File, &all);
    ASSERT_TRUE(fileWatcher.start(loop.inotify()));
    ASSERT_TRUE(allWatcher.start(loop.inotify()));

    // The record of a 200-character name is much longer than that of "short", so the reader has to
    // advance by each event's own length to find the next one.
    const std::string longName(200, 'n');
    // all of this lands in one read of the descriptor
    touch(base + "/" + longName, "data");
    // Created with no text, so the expected list has no "modified" for it, unlike the long name.
    touch(base + "/short", "");
    {
        // Opening for reading and closing again adds "opened" and "closed-read".
        std::ifstream read(base + "/short");
    }
    // Expected only by the second watcher, since the first one asks for files alone.
    mkdir((base + "/sub").c_str(), 0700);
    // The last change made. inotify keeps the order of events, so once its report is there, those
    // for the files have been read too.
    chmod(base.c_str(), 0750);
    // Four calls: two files, the subdirectory and the attribute change.
    ASSERT_TRUE(runUntil(loop, [&] { return all.calls.size() >= 4; }));
    settle(loop);

    const std::string l = base + "/" + longName, s = base + "/short";
    EXPECT_EQ(files.calls, (std::vector<std::string>{"created " + l, "opened " + l, "modified " + l,
                                                     "closed-written " + l, "created " + s, "opened " + s,
                                                     "closed-written " + s, "opened " + s, "closed-read " + s}));
    EXPECT_EQ(all.calls, (std::vector<std::string>{"created " + l, "created " + s, "created " + base + "/sub",
                                                   "attributes " + base + "/"}));
}
