#include "httpd/file.h"

#include "httpd/connection.h"
#include "httpd/descriptions.h"
#include "httpd/directory.h"
#include "httpd/features.h"
#include "magic/cookie.h"
#include "magic/mimetype.h"
#include "openssl/openssl.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace Norvander::Httpd
{

namespace
{

/// The one detector of the process; libmagic handles are not safe for concurrent use.
std::string detect(const char *path)
{
    static Magic::Cookie cookie(0x410);
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    return Magic::MimeType(cookie, path).str();
}

} // namespace

std::string ETag(const std::string &content)
{
    unsigned char digest[16];
    OpenSSL::MD5(reinterpret_cast<const unsigned char *>(content.data()), content.size(), digest);
    static const char digits[] = "0123456789abcdef";
    std::string tag = "\"";
    for (unsigned char byte : digest)
    {
        tag.push_back(digits[byte >> 4]);
        tag.push_back(digits[byte & 15]);
    }
    tag.push_back('"');
    return tag;
}

void File::sendto(Connection *connection, const Features &features, const std::vector<std::string> &headers)
{
    std::ifstream stream(_path.path(), std::ios::binary);
    if (!stream) throw std::runtime_error(strerror(errno));
    std::ostringstream content;
    content << stream.rdbuf();
    std::string data = content.str();
    std::string tag = ETag(data);
    int64_t modified = static_cast<int64_t>(_path.status().st_mtime);
    // Tags, when the request names any, decide alone: a cache that holds the tag holds this content whatever
    // date it has; only without them does If-Modified-Since (0 when absent) speak.
    const ETags &tags = features.etags();
    bool current =
        tags.given() ? tags.matches(tag) : features.ifModifiedSince() != 0 && features.ifModifiedSince() >= modified;
    connection->result(features, current ? 304 : 200);
    connection->headers(features);
    Timestamp date(static_cast<double>(modified));
    connection->header("last-modified", 13, date.c_str(), date.size());
    connection->header("etag", 4, tag.data(), tag.size());
    connection->header("cache-control", "no-cache");
    if (current)
    {
        connection->header("content-length", "0");
        connection->buffer("\r\n", 2);
        connection->flush();
    }
    else
    {
        const char *known = Magic::filename2type(_path.path());
        std::string type = known ? known : detect(_path.path());
        connection->header("content-type", type.c_str());
        char length[24];
        snprintf(length, sizeof length, "%zu", data.size());
        connection->header("content-length", length);
        for (const auto &line : headers)
            connection->header(line.data(), line.size());
        connection->buffer("\r\n", 2);
        connection->flush();
        connection->write(data.data(), data.size());
    }
    connection->finalize(features);
}

void File::serve(Connection *connection, const Features &features, const std::string &path, const Directory *directory)
{
    static const std::vector<std::string> none;
    try
    {
        std::unique_ptr<Realpath> resolved = std::make_unique<Realpath>(path.c_str());
        if (directory && !resolved->below(directory->root())) throw std::runtime_error("illegal path");
        if (resolved->directory() && directory)
        {
            std::string index = std::string(resolved->path()) + "/" + directory->index();
            struct stat status;
            if (stat(index.c_str(), &status) == 0)
            {
                resolved = std::make_unique<Realpath>(index.c_str());
                // An index that is a link out of the root is refused like any other path.
                if (!resolved->below(directory->root())) throw std::runtime_error("illegal path");
            }
        }
        // Only a regular file is read whole: opening a pipe nobody writes to blocks the worker for good.
        if (!S_ISREG(resolved->status().st_mode)) throw std::runtime_error("not a real file");
        File(*resolved).sendto(connection, features, directory ? directory->headers : none);
    }
    catch (const std::exception &error)
    {
        connection->close(features, 404, error.what());
    }
}

} // namespace Norvander::Httpd
