#pragma once
#include "browse/line.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Norvander::Browse
{

/**
 * The head of an HTTP response. Parsing writes NUL bytes into the text and keeps
 * pointers into it: without `copy` the head lives no longer than that text.
 */
class Header
{
public:
    /// Throws std::runtime_error with the parser's text.
    Header(const char *text, size_t size, bool secure, bool copy);
    /// A copy owns its head bytes, its lines point into them.
    Header(const Header &other);
    Header &operator=(const Header &) = delete;
    virtual ~Header();

    const char *get(const char *name) const;
    const char *next(const char *value) const;

    int64_t contentLength() const;
    bool keepAlive() const;
    bool chunked() const;

    size_t major() const { return _major; }
    size_t minor() const { return _minor; }
    size_t code() const { return _code; }
    bool secure() const { return _secure; }
    /// The parsed length: up to the empty line that ends the head.
    size_t size() const { return _size; }
    const char *text() const { return _text; }
    const std::vector<Line> &lines() const { return _lines; }

private:
    void parse(size_t size);

    char *_text;
    bool _owned;
    size_t _size = 0;
    bool _secure;
    size_t _major = 0;
    size_t _minor = 0;
    size_t _code = 0;
    std::vector<Line> _lines;
};

} // namespace Norvander::Browse
