#pragma once
// What the spool tests share: a configuration over private directories, bounded waits for what the
// intake's threads do, message texts, and a recording inbox whose answers the test chooses.
#include "../config/helpers.h"
#include "../foundation/toolbox/tempdir.h"
#include "config/file.h"
#include "foundation/json/value.h"
#include "rabbitmq/publishoperation.h"
#include "spool/inbox.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace SpoolTest
{

/// Polls the condition until it holds, at most `seconds`; whether it held.
inline bool eventually(const std::function<bool()> &condition, double seconds = 20.0)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline bool exists(const std::string &path)
{
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

/// The names in a directory, sorted.
std::vector<std::string> names(const std::string &directory);

/// A message to the given To, Cc and Bcc lines (each may be empty: no such line), with more header lines.
std::string message(const std::string &to, const std::string &cc = "", const std::string &bcc = "",
                    const std::string &more = "");

/// The thread names of this process, from /proc.
std::vector<std::string> threads();

/// Whether another open file description could lock the file right now.
bool lockable(const std::string &path);

/// The spool and fail directories of one test with their configuration.
struct Directories
{
    TempDir spool;
    TempDir fail;
    ConfigTest::Build build;

    std::string in(const std::string &name) const { return spool.path(name); }
    /// "--spool-directory" and, unless told otherwise, "--spool-fail-directory" first, then the extra options.
    std::unique_ptr<Config::File> config(const std::vector<std::string> &extra = {}, bool failing = true) const;
};

/**
 * An inbox that keeps every record (as JSON text) and answers as told: at once, only when released,
 * or by failing; or it refuses to queue at all. Safe from any thread.
 */
class Recorder : public Spool::Inbox
{
public:
    enum class Mode
    {
        confirm,
        hold,
        fail,
        refuse,
    };

    explicit Recorder(Mode mode = Mode::confirm) : _mode(mode) {}
    ~Recorder() override { release(); }

    bool toInbox(const Norvander::JSON::Value &record, RabbitMQ::Caller *caller) override;

    /// Confirms what is held so far; later records are held again.
    void release();
    bool wait(size_t count, double seconds = 20.0);
    std::vector<Norvander::JSON::Value> records();
    size_t count();
    size_t held();

private:
    Mode _mode;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _records;
    std::vector<RabbitMQ::Caller *> _held;
};

} // namespace SpoolTest
