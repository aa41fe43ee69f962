#pragma once
/*
 * The HTTP client library (Norvander::Browse): URLs and response heads (url.h,
 * header.h), connections with their pool and address filter (connection.h,
 * base.h, connector.h), the client context with its host queues (context.h),
 * downloads with cache control (download.h) and downloaded files (file.h).
 *
 * Everything except the blocking download runs on the thread of the loop that
 * the context was made on and takes no locks. Handlers must outlive their
 * operations; an operation is stopped through its Operation::abort(). Users must
 * not destroy a context from inside one of its connections' callbacks unless
 * they return at once.
 */
#include "dns/hostname.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace Norvander::Browse
{

/// One query parameter as traverse() sees it.
class Param
{
public:
    virtual ~Param() = default;
    const char *raw = nullptr;
    size_t rawLength = 0;
    std::string name;
    std::string value;
};

/// An absolute URL without fragment; the host is kept as a host name.
class Url
{
public:
    /// Where the parts of a URL text begin; null for absent parts.
    class Pointers
    {
    public:
        /// Throws "Invalid URL ..." when the text has no "://".
        Pointers(const char *text, size_t size);
        virtual ~Pointers() = default;
        /// Locates the parts again; false when the text has no "://".
        bool reset(const char *text, size_t size);

        const char *start = nullptr;
        const char *user = nullptr;
        const char *password = nullptr;
        const char *host = nullptr;
        const char *port = nullptr;
        const char *path = nullptr;
        const char *query = nullptr;
        size_t size = 0;

        /// The end of the text.
        const char *end() const { return start + size; }
        /// One past the host text.
        const char *hostEnd() const;
    };

    Url(const char *text, size_t size);
    explicit Url(const char *text) : Url(text, strlen(text)) {}
    explicit Url(const std::string &text) : Url(text.data(), text.size()) {}
    Url(const Url &base, const char *relative);
    Url(const Url &other);
    Url &operator=(const Url &other);
    virtual ~Url() = default;

    const std::string &text() const { return _text; }
    const char *c_str() const { return _text.c_str(); }
    size_t size() const { return _text.size(); }
    const Dns::Hostname &hostname() const { return _hostname; }
    const Pointers &pointers() const { return _pointers; }

    std::string scheme() const;
    std::string user() const;
    std::string password() const;
    std::string host() const;
    /// From the path start to the end (query included); empty without path.
    std::string path() const;
    std::string query() const;

    uint16_t port() const;
    uint16_t effectiveport() const;

    bool operator==(const Url &other) const;
    bool operator!=(const Url &other) const { return !(*this == other); }
    bool operator<(const Url &other) const;

    void path(const char *text, size_t size);
    void add(const char *name, const char *value);
    std::string get(const char *name) const;
    bool contains(const char *name) const;
    void remove(const char *name);
    void traverse(const std::function<bool(const Param &)> &function) const;
    void encode(const char *text, size_t size);

private:
    Url(std::string &&text, bool strict);
    void relocate();

    std::string _text;
    Pointers _pointers;
    Dns::Hostname _hostname;
};

} // namespace Norvander::Browse
