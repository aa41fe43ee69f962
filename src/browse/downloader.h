#pragma once
#include "browse/handler.h"

#include <string>

namespace Norvander::Browse
{

class File;

/// Receives the result of a download: exactly one of the two calls.
class Downloader
{
public:
    virtual void onDownloaded(const File &file) = 0;
    /// `status` is the HTTP status of a failed response, 0 for every other failure.
    virtual void onFailed(int status, const char *message) = 0;

protected:
    ~Downloader() = default;
};

/// The response cache of downloads; answers every lookup that is not aborted from the loop.
class Cache
{
public:
    class Fetcher
    {
    public:
        virtual void onFound(const std::string &key, const char *data, size_t size) = 0;
        virtual void onNotFound(const std::string &key) = 0;

    protected:
        ~Fetcher() = default;
    };

    class Storer
    {
    public:
        virtual void onStored(const std::string &key) = 0;

    protected:
        ~Storer() = default;
    };

    /// The lookup, abortable; the answer must come on a later loop pass.
    virtual Operation *load(const std::string &key, Fetcher *fetcher) = 0;
    /// `ttl` in seconds, -1 when the response gave no lifetime.
    virtual void store(const std::string &key, const char *data, size_t size, long ttl, Storer *storer) = 0;

protected:
    ~Cache() = default;
};

} // namespace Norvander::Browse
