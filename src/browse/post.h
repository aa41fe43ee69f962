#pragma once
#include "browse/download.h"
#include "browse/postdata.h"

namespace Norvander::Browse
{

/// A download that sends a form with POST; redirects continue as GET.
class Post : public Download
{
public:
    Post(Context *context, const Url &url, PostData &&data, Downloader *downloader, size_t redirects, bool verified)
        : Download(context, url, downloader, redirects, verified), _data(std::move(data))
    {
    }
    ~Post() override = default;

    /// Posts are never answered from the cache.
    void start() { connect(); }

private:
    void request(Connection *connection) override;

    PostData _data;
};

} // namespace Norvander::Browse
