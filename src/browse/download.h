#pragma once
#include "browse/downloader.h"
#include "browse/file.h"
#include "browse/handler.h"
#include "browse/url.h"

#include <cstdint>
#include <string>

namespace Norvander::Browse
{

class Context;

/**
 * A GET of one URL into memory: follows redirects within its budget, serves and
 * revalidates cached copies, stores cacheable responses. Deletes itself after
 * the downloader's last call; its handle stays valid until then, also across
 * redirects.
 */
class Download : public Handler, public Cache::Fetcher, public Operation
{
public:
    Download(Context *context, const Url &url, Downloader *downloader, size_t redirects, bool verified);
    ~Download() override;

    /// Asks the cache or connects.
    void start();
    void abort() override;
    /// Whether the response is a redirect that is being followed.
    bool redirect(Connection *connection, const Header &header);

protected:
    /// Writes the request on a ready connection.
    virtual void request(Connection *connection);
    /// Connects, skipping the cache.
    void connect();
    /// The request target: the URL from its path on, "/" without one.
    std::string target() const;

    Context *_context;
    Url _url;
    Downloader *_downloader;
    Data _file;
    size_t _redirects;
    Cache *_cache;
    Operation *_operation = nullptr;
    bool _verified;

private:
    void onFound(const std::string &key, const char *data, size_t size) override;
    void onNotFound(const std::string &key) override;

    void onFailed(const char *message) override;
    void onExpired(Connection *connection) override;
    void onAvailable(Connection *connection) override;
    void onHeader(Connection *connection, const Header &header) override;
    void onChunk(Connection *connection, size_t size) override;
    void onReceived(Connection *connection, const char *data, size_t size) override;
    /// Whether `size` more body bytes stay within the body limit; otherwise the download fails and the connection
    /// closes.
    bool fits(Connection *connection, uint64_t size);
    void onCompleted(Connection *connection) override;
    void onError(Connection *connection, const char *message) override;
    void onLost(Connection *connection) override;
    void onClosed(Connection *connection) override;
    void onAborted() override;

    void fail(int status, const char *message);
    /// Hands the file to the downloader and ends this request.
    void deliver();
    void store(Connection *connection);
    /// This download's own request has ended.
    void finish();
    /// Gone: tells the download that redirected here.
    void release();
    void onFollowEnded();

    /// The download that a redirect of this one started.
    Download *_follow = nullptr;
    /// The download whose redirect started this one.
    Download *_origin = nullptr;
    bool _done = false;
    bool _aborting = false;
};

} // namespace Norvander::Browse
