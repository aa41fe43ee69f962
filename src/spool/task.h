#pragma once
/*
 * One loaded spool file turned into inbox records, on a worker thread: the
 * envelope from the message's own headers, one record per To, Cc and Bcc
 * address. The file is removed only once the broker confirmed every record;
 * when any record was not queued or failed, or none could be made, the file
 * goes to the fail directory (or stays without one). Until then the task keeps
 * the file open and locked.
 */
#include "foundation/json/value.h"
#include "rabbitmq/publishoperation.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace Config
{
class Spool;
}

namespace Spool
{

class File;
class Inbox;

/**
 * What a record tells of its file: "directory", "file", "size" and, when the
 * owner of the open descriptor is a known user, "user". A path without "/"
 * gives an empty object.
 */
class MetaData : public Norvander::JSON::Value
{
public:
    MetaData(const std::string &path, size_t size, int descriptor = -1);
};

class Task : private RabbitMQ::Caller
{
public:
    class Owner
    {
    public:
        /// Any thread: the broker has answered for every record; `run` must be called once more, on a worker.
        virtual void onSettled(Task *task) = 0;

    protected:
        ~Owner() = default;
    };

    /// `time` is the spool loop's time when the file had been read. Nothing but the file is owned.
    Task(double time, const Config::Spool &config, Inbox *inbox, const std::optional<std::string> &fail,
         std::unique_ptr<File> file, Owner *owner);
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;
    /// Closes the file, which releases its lock.
    virtual ~Task();

    /**
     * Worker thread. True when the task has ended (the file removed, moved or
     * left). False while the broker still owes answers: the owner then hears
     * `onSettled`, possibly before this returns, and nothing of the task may be
     * touched by this caller any more.
     */
    bool run();
    /// Worker thread: sets the file aside (`setAside`) with the reason of its failure.
    void move();

    const File &file() const { return *_file; }

private:
    void publish();
    void finish();
    void onPublished(RabbitMQ::PublishOperation *operation) override;
    void onFailed(RabbitMQ::PublishOperation *operation) override;
    /// One answer fewer owed; the last one settles the task.
    void release();
    /// Any thread: the file goes to the fail directory, for the first reason given.
    void fail(std::string why);

    double _time;
    const Config::Spool &_config;
    Inbox *_inbox;
    std::optional<std::string> _fail;
    std::unique_ptr<File> _file;
    Owner *_owner;
    bool _published = false;
    /// Answers still owed, plus one for the worker while it hands records over.
    std::atomic<size_t> _owed = 0;
    std::atomic<bool> _failed = false;
    /// Written once, by whoever set `_failed` first.
    std::string _why;
};

} // namespace Spool
