#pragma once
#include "browse/downloader.h"
#include "browse/file.h"
#include "browse/postdata.h"

#include <optional>
#include <string>

namespace Norvander::Browse
{

/**
 * A download on a private loop, run to its end on the calling thread: a GET,
 * or a POST of the data. Throws the failure text. Any thread that does not
 * have to serve a loop of its own meanwhile.
 */
class BlockingFile : public File, private Downloader
{
public:
    explicit BlockingFile(const Url &url);
    BlockingFile(const Url &url, PostData &&data);
    ~BlockingFile() override = default;

private:
    void run(const Url &url, std::optional<PostData> data);
    void onDownloaded(const File &file) override;
    void onFailed(int status, const char *message) override;

    std::string _error;
};

} // namespace Norvander::Browse
