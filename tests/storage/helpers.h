#pragma once
/*
 * What the message-store tests share: the peers of the binary (a WebDAV nginx,
 * tests/fixtures/nginx-servers dav-start, as the loop-backed store, and the
 * scripted peer tests/fixtures/storescripted.py on 127.0.0.95:8095, which holds
 * answers back and refuses), a store section made from options, handlers that
 * record what they hear on which thread, and a FIFO that keeps a
 * directory-engine connection busy.
 */
#include "../foundation/toolbox/tempdir.h"
#include "../nosql/helpers.h"

#include "config/proxy.h"
#include "config/storage.h"
#include "foundation/toolbox/options.h"
#include "storage/fetchhandler.h"
#include "storage/parent.h"
#include "storage/storehandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace StorageTest
{

/// Why a peer did not start; empty when all run.
const std::string &failure();
/// The WebDAV store, a fresh prefix per name.
std::string dav(const std::string &name);
/// The scripted peer: "http://127.0.0.95:8095/" + path.
std::string scripted(const std::string &path);
/// Lets the scripted peer answer the held GET of `key`.
void release(const std::string &key);

/// The store section of these options ("storage-address=...", ...).
class Section
{
public:
    explicit Section(const std::vector<std::string> &options);
    const Config::Storage &operator*() const { return *_storage; }
    const Config::Storage *operator->() const { return _storage.get(); }

private:
    std::unique_ptr<Norvander::Toolbox::Options> _options;
    std::unique_ptr<Config::Storage> _storage;
};

/// What a handler heard: "fetched <data>", "reschedule <seconds>", "error <text>", "stored", "not stored".
struct Heard
{
    std::vector<std::string> events;
    /// Thread of each event.
    std::vector<std::thread::id> threads;

    void add(const std::string &event)
    {
        events.push_back(event);
        threads.push_back(std::this_thread::get_id());
    }
};

struct Fetcher : Storage::FetchHandler
{
    Heard *heard;
    explicit Fetcher(Heard *heard) : heard(heard) {}
    void onFetched(std::string &&data) override { heard->add("fetched " + data); }
    void onReschedule(long seconds) override { heard->add("reschedule " + std::to_string(seconds)); }
    void onError(const char *message) override { heard->add("error " + std::string(message)); }
};

struct Storer : Storage::StoreHandler
{
    Heard *heard;
    std::string key;
    explicit Storer(Heard *heard) : heard(heard) {}
    void onStored(const std::string &stored) override
    {
        key = stored;
        heard->add("stored");
    }
    void onError() override { heard->add("not stored"); }
};

struct Parent : Storage::Parent
{
    std::vector<std::string> errors;
    void onError(Storage::Connection *, const char *message) override { errors.emplace_back(message); }
};

/**
 * Keeps the worker of a directory-engine connection busy: the file of `key` is a
 * FIFO, so a get of that key blocks in open until `release` opens the other end
 * (the get then finds nothing).
 */
class Fifo
{
public:
    Fifo(const std::string &root, const std::string &key);
    ~Fifo();
    /// Waits (bounded) until a worker blocks on it, then lets it go; once.
    void release();

private:
    std::string _path;
    bool _released = false;
};

/// A test with its loop (drained at the end), a scratch directory and a store parent.
class Test : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(failure().empty()) << failure(); }
    void TearDown() override { NoSqlTest::drain(loop); }

    /// The address of a directory store below the scratch directory.
    std::string directory(const std::string &name = "store") const { return "dir://" + scratch.path(name); }

    NoSqlTest::Loop loop;
    TempDir scratch;
    Parent parent;
};

} // namespace StorageTest
