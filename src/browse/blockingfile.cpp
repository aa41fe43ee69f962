#include "browse/blockingfile.h"

#include "browse/context.h"
#include "browse/url.h"
#include "dns/resolver/context.h"
#include "dns/resolver/libev.h"
#include "foundation/event/loop.h"

#include <ev.h>

#include <memory>
#include <stdexcept>

namespace Norvander::Browse
{

BlockingFile::BlockingFile(const Url &url)
{
    run(url, std::nullopt);
}

BlockingFile::BlockingFile(const Url &url, PostData &&data)
{
    run(url, std::move(data));
}

void BlockingFile::run(const Url &url, std::optional<PostData> data)
{
    Event::ThreadLoop loop;
    DNS::LibEv binding(loop.loop());
    {
        DNS::Context resolver(&binding, true);
        Context context(&loop, DNS::Ip("0.0.0.0"), resolver, nullptr);
        if (data)
            context.download(url, std::move(*data), this, 10);
        else
            context.download(url, this, 10);
        ev_run(loop.loop(), 0);
    }
    if (!_error.empty()) throw std::runtime_error(_error);
}

void BlockingFile::onDownloaded(const File &file)
{
    _members = file.shared();
}

void BlockingFile::onFailed(int status, const char *message)
{
    (void)status;
    _error = message;
    if (_error.empty()) _error = "download failed";
}

} // namespace Norvander::Browse
