#pragma once
/*
 * Httpd: the HTTP/1.1 and WebSocket server under the management console, and
 * the request model that the HTTP client shares.
 *
 * A Server listens on one event loop (plain and TLS ports), accepts
 * Connections up to a maximum, parses each request head in place into a
 * Header, and hands it to the user's Handler; bodies go to Collectors; upgrade
 * heads may become WebSockets; Directory and File serve static files from a
 * bounded pool of "httpd" worker threads. Everything but the worker threads
 * runs on the server's loop; a worker owns its connection's socket (blocking)
 * until it hands it back through a SyncWatcher.
 *
 * Users must not keep a Header past the callback that received it (copy it),
 * touch a Connection after finalize() or close() ended it, or let an exception
 * escape a function given to Connection::thread.
 */
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace Norvander::Httpd
{

class Method
{
public:
    enum : int
    {
        GET = 0,
        HEAD = 1,
        POST = 2,
        PUT = 3,
        DELETE = 4,
        CONNECT = 5,
        OPTIONS = 6,
        TRACE = 7,
        PATCH = 8
    };
    int method = GET;
    /// Offset of the request target in the head.
    size_t offset = 0;
    /// The name of a method value; null outside the table.
    static const char *name(int method);
};

class Resource
{
public:
    /// Pointer and length of a piece of the target.
    struct Text
    {
        const char *data;
        size_t size;
    };
    char *target = nullptr;
    size_t length = 0;
    /// Offset in the head where the version begins.
    size_t version = 0;
    /// Up to the first "?".
    Text path() const;
    /// After the first "?", empty without one.
    Text variables() const;
};

class Version
{
public:
    uint8_t major = 1;
    uint8_t minor = 0;
    size_t length = 0;
};

class Line
{
public:
    char *name = nullptr;
    size_t nameLength = 0;
    char *value = nullptr;
    size_t valueLength = 0;
    bool equals(const char *other) const;
};

/**
 * A request head parsed in place: NUL bytes are written into the given text,
 * which must outlive the object. A copy owns a private copy of the text.
 */
class Header
{
public:
    /// Throws std::runtime_error with the parser's fixed texts.
    Header(char *text, size_t size);
    Header(const Header &other);
    Header &operator=(const Header &) = delete;
    virtual ~Header();

    const Method &method() const { return _method; }
    const Resource &resource() const { return _resource; }
    const Version &version() const { return _version; }
    const std::vector<Line> &lines() const { return _lines; }

    /// The first value of `name` (any case), null when absent.
    const char *get(const char *name) const;
    /// The next value of the same name after one that get() or next() gave.
    const char *next(const char *value) const;

    bool keepalive() const;
    bool chunked() const;
    /// Saturates instead of wrapping: a huge length stays huge, a negative one negative.
    int64_t contentLength() const;
    int64_t ifModifiedSince() const;
    bool expect100continue() const;
    bool websocket() const;
    bool complete() const;
    /// True when the "connection" header lists `word`.
    bool connection(const char *word) const;

    void writeto(std::ostream &stream) const;

private:
    const Line *find(const char *name, size_t from) const;

    char *_text;
    size_t _size;
    bool _owned = false;
    Method _method;
    Resource _resource;
    Version _version;
    std::vector<Line> _lines;
};

/// The comma-separated token walk of "connection" values.
template <char Separator> class SplittedList
{
public:
    explicit SplittedList(const char *value) : _value(value) {}
    bool contains(const char *word) const;

private:
    const char *_value;
};

} // namespace Norvander::Httpd
