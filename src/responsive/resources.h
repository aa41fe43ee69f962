#pragma once
/*
 * What rendering a document needs from elsewhere (online attachments, embedded
 * items, the sizes of images named by URL) is asked of a Resources object, an
 * asynchronous fetcher that answers each request exactly once through its
 * callback: before the request returns, or later on the loop of the thread that
 * owns the answering side, never on another thread. A Resource is immutable once
 * made and may be read from any thread.
 *
 * What rendering needs from elsewhere: `Resources` (`raw` makes http and https URLs canonical, `image` and
 * `dimension` by the "src" text), `Resource` and `File` (the downloaded body, shared, typed by libmagic when the
 * server sent no type), `Dimension`, `Restrictions` (refused ranges and allowances), `Errors`; `Downloader` with
 * its self-deleting `Request`s (30-second limit, redirects included), `DefaultResources` on a private loop for
 * synchronous rendering, `restrict` (every document client refuses the internal ranges of `internalRanges()` unless
 * allowed, and bodies past 32 MiB), the counting wrappers `CountedResources` and `WrappedResources` that delete
 * themselves after `run()` and the last answer.
 *
 * It links: html, browse, dns, magic, image, foundation_event.
 */
#include "browse/file.h"
#include "browse/ipaddresses.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Norvander::Responsive
{

class Resource
{
public:
    virtual ~Resource() = default;
    virtual const char *name() const = 0;
    virtual const char *data() const = 0;
    /// type/subtype.
    virtual const char *type() const = 0;
    virtual uint64_t size() const = 0;
};

/// A downloaded body: shares the client's downloaded text and points into it.
class File : public Resource
{
public:
    File(const Browse::File &file, std::string detected) : _file(file), _detected(std::move(detected)) {}

    const char *name() const override { return _file.name().c_str(); }
    const char *data() const override { return _file.body(); }
    /// The detected type, which is only made when the server sent none.
    const char *type() const override { return _detected.empty() ? _file.contentType().c_str() : _detected.c_str(); }
    uint64_t size() const override { return _file.size(); }

private:
    Browse::File _file;
    std::string _detected;
};

/// Width and height in pixels; 0 by 0 is "unknown".
class Dimension
{
public:
    Dimension() = default;
    Dimension(uint64_t width, uint64_t height) : width(width), height(height) {}
    virtual ~Dimension() = default;

    uint64_t width = 0;
    uint64_t height = 0;
};

/// Limits that a caller of the synchronous entry points puts on downloads.
class Restrictions
{
public:
    virtual ~Restrictions() = default;

    /// Refused ranges (port 0: every port), on top of the internal ranges that are always refused.
    Browse::IpAddresses refused;
    /// Exceptions to the refused and to the internal ranges.
    Browse::IpAddresses allowed;
};

using ResourceCallback = std::function<void(const std::shared_ptr<const Resource> &)>;
using DimensionCallback = std::function<void(const Dimension &)>;

class Resources
{
public:
    virtual ~Resources() = default;

    /// A URL as a document writes it: http and https URLs are made canonical first, others go on unchanged.
    virtual void raw(const char *url, const ResourceCallback &callback);
    virtual void get(const char *url, const ResourceCallback &callback) = 0;
    /// The file of an image, by the text of its "src" attribute (null: none).
    virtual void image(const char *src, const ResourceCallback &callback);
    /// The size of an image, by the text of its "src" attribute; 0 by 0 when it cannot be fetched or measured.
    virtual void dimension(const char *src, const DimensionCallback &callback);
    /// Called by the owner once every request has been made.
    virtual void run() {}
};

/// The canonical text of an http or https URL; the text unchanged when it is none (null counts as empty).
std::string canonical(const char *url);

/// The measured size of a fetched resource; 0 by 0 for none.
Dimension measure(const std::shared_ptr<const Resource> &resource);

} // namespace Norvander::Responsive
