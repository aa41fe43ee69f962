#pragma once
/*
 * Downloads of the attempt log ("/logfile"): a console client pages backwards through the attempt record file,
 * and with "stitch" through its older rotated copies, asking for attempts in batches by sending a number. Each
 * download runs on a "logreader" thread of its own with a private loop, onto which its WebSocket is moved; all
 * reading and decoding happens there, one split at a time and only as far as the client has asked.
 *
 * `Downloaders` is the attempt log's registry: it owns every download, each of which reports its end from its own
 * thread, and at shutdown it cancels the running ones and waits for their threads.
 */
#include "foundation/event/handler.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "httpd/websocket.h"
#include "log/filter.h"
#include "log/reverseinput.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Norvander::Httpd
{
class Header;
class Variables;
} // namespace Norvander::Httpd
namespace Database
{
class Snapshot;
}

namespace Log
{

/**
 * The rotation number of a file name of the log whose file is called `base`: 0 for base itself, N for base
 * followed by ".N", "-N" or "_N" (anything may follow the number), -1 for names of other files.
 */
int extract(const std::string &name, const std::string &base);

/**
 * File names of one log from the newest to the oldest: by rotation number where two names both have one, else by
 * name as bytes. Any names give some order (the test is not always transitive for odd names, so no library sort).
 */
std::vector<std::string> rotation(std::vector<std::string> names, const std::string &base);

class Downloader : public Norvander::Httpd::Endpoint, private Norvander::Event::SyncHandler
{
public:
    /// What runs downloads: told on the download's own thread when it has ended, and expected to destroy it.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual void onFinished(Downloader *downloader) = 0;
    };

    /**
     * Web server thread. `path` is the attempt record file (null or empty: none is configured, and the download
     * ends at once). The request's "name" chooses another file of that directory, "stitch" lets the download go
     * on with older rotated files. Nothing is read before the client connects.
     */
    Downloader(const char *path, const Norvander::Httpd::Variables &variables,
               const std::shared_ptr<const Database::Snapshot> &snapshot, Owner *owner);
    Downloader(const Downloader &) = delete;
    Downloader &operator=(const Downloader &) = delete;
    /// Must not run while the download thread exists (it ends by reporting to the owner).
    ~Downloader() override;

    /// Any thread: stops after the attempt being sent and closes the stream.
    void cancel();
    /// Whether the stream was handed to the download's thread, which runs (or ran) the download.
    bool started() const { return _started.load(); }

    /// The file being read.
    const std::filesystem::path &current() const { return _current; }
    bool stitch() const { return _stitch; }

    /// Download thread: reads current anew; false when it has no matching attempt or cannot be read.
    bool open();
    /// Download thread: goes on with the next older rotated file that has matching attempts; false when none.
    bool next();

private:
    void onConnected(Norvander::Httpd::WebSocket *socket, const Norvander::Httpd::Header &header) override;
    void onMessage(Norvander::Httpd::WebSocket *socket, const char *data, size_t size) override;
    void onClosed(Norvander::Httpd::WebSocket *socket) override;
    void onWritable(Norvander::Httpd::WebSocket *socket) override;
    void onSynchronize() override;
    /// Sends one slice of what was asked for; the next once the socket has sent it.
    void send();
    /// The download thread's body.
    void run();
    /// Starts the close handshake, once.
    void finish();

    Owner *_owner;
    std::thread _thread;
    /// Held while the thread is made and named, so that it cannot end (and be destroyed) before.
    std::mutex _starting;
    std::unique_ptr<Norvander::Event::ThreadLoop> _loop;
    Norvander::Event::SyncWatcher _wakeup;
    Norvander::Httpd::WebSocket *_socket = nullptr;
    /// The file name of the log's record file; empty when none is configured.
    std::string _base;
    std::filesystem::path _current;
    Filter _filter;
    std::unique_ptr<ReverseInput> _reader;
    bool _stitch = false;
    bool _finished = false;
    /// Attempts asked for and not sent yet.
    int64_t _wanted = 0;
    std::atomic<bool> _started{false};
    std::atomic<bool> _cancelled{false};
};

/**
 * The attempt log's running downloads. Any thread may add; each download removes and destroys itself through
 * onFinished on its own thread. The destructor cancels every download whose stream connected and waits for its
 * thread; one that never connected has no thread and is destroyed at once.
 */
class Downloaders : private Downloader::Owner
{
public:
    Downloaders() = default;
    Downloaders(const Downloaders &) = delete;
    Downloaders &operator=(const Downloaders &) = delete;
    ~Downloaders() override { shutdown(); }

    /// Web server thread: a new download of the record file at path, registered; std::system_error when locking fails.
    Downloader *add(const char *path, const Norvander::Httpd::Variables &variables,
                    const std::shared_ptr<const Database::Snapshot> &snapshot);
    /// Cancels and waits as the destructor does; nothing may connect any more once it began.
    void shutdown();
    /// Downloads registered now.
    size_t size();

private:
    void onFinished(Downloader *downloader) override;

    std::mutex _mutex;
    std::condition_variable _finished;
    std::list<std::unique_ptr<Downloader>> _downloads;
};

} // namespace Log
