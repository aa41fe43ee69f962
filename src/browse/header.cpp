/*
 * Parses the head of an HTTP response in place and answers questions about its fields. The
 * constructor optionally copies the head, then parse() reads the status line through Reader and
 * splits the fields, ending names and values with NUL bytes. The lookups rely on those NULs to
 * compare and return plain C strings, and contentLength(), keepAlive() and chunked() build on
 * get(). A parse error leaves the constructor as an exception.
 */
#include "browse/header.h"

#include <strings.h>

#include <cstring>
#include <stdexcept>

namespace Norvander::Browse
{

namespace
{

/// The steps that read a status line; each throws its own text.
class Reader
{
public:
    Reader(char *text, size_t size) : _p(text), _end(text + size) {}

    void protocol()
    {
        if (_end - _p < 5 || memcmp(_p, "HTTP/", 5) != 0) throw std::runtime_error("Unrecognized HTTP header");
        _p += 5;
    }

    // Needs at least one digit and stops at the first other character, which stays unread for the
    // next step.
    size_t number()
    {
        size_t value = 0;
        const char *begin = _p;
        while (_p < _end && *_p >= '0' && *_p <= '9')
            value = value * 10 + static_cast<size_t>(*_p++ - '0');
        if (_p == begin) throw std::runtime_error("number missing");
        return value;
    }

    void require(char c)
    {
        if (_p >= _end || *_p != c) throw std::runtime_error("Unrecognized HTTP header");
        ++_p;
    }

    void whitespace()
    {
        const char *begin = _p;
        while (_p < _end && (*_p == ' ' || *_p == '\t'))
            ++_p;
        if (_p == begin) throw std::runtime_error("whitespace missing");
    }

    // Skips the reason text up to and including the newline.
    void rest()
    {
        char *lf = static_cast<char *>(memchr(_p, '\n', static_cast<size_t>(_end - _p)));
        if (lf == nullptr) throw std::runtime_error("newline missing");
        _p = lf + 1;
    }

    char *position() const { return _p; }
    char *end() const { return _end; }

private:
    char *_p;
    char *_end;
};

} // namespace

// Without a copy, parsing writes into the caller's buffer despite the const, so that memory must
// be writable.
Header::Header(const char *text, size_t size, bool secure, bool copy)
    : _text(const_cast<char *>(text)), _owned(copy), _secure(secure)
{
    if (copy)
    {
        const char *end = static_cast<const char *>(memmem(text, size, "\r\n\r\n", 4));
        // Copies only the head with its empty line, not the body; without an empty line everything
        // is copied and parse() decides.
        size_t length = end == nullptr ? size : static_cast<size_t>(end - text) + 4;
        _text = new char[length + 1];
        memcpy(_text, text, length);
        _text[length] = '\0';
        size = length;
    }
    try
    {
        parse(size);
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so an owned buffer must be
        // released here.
        if (_owned) delete[] _text;
        throw;
    }
}

Header::Header(const Header &other)
    : _text(new char[other._size + 1]), _owned(true), _size(other._size), _secure(other._secure), _major(other._major),
      _minor(other._minor), _code(other._code), _lines(other._lines)
{
    memcpy(_text, other._text, other._size);
    _text[_size] = '\0';
    // The copied lines still point into the other text; each pointer keeps its offset but moves to
    // the new buffer.
    for (Line &line : _lines)
    {
        line.name = _text + (line.name - other._text);
        line.value = _text + (line.value - other._text);
    }
}

Header::~Header()
{
    if (_owned) delete[] _text;
}

// Fills the version, code and size only after the empty line was found.
void Header::parse(size_t size)
{
    Reader reader(_text, size);
    reader.protocol();
    size_t major = reader.number();
    reader.require('.');
    size_t minor = reader.number();
    reader.whitespace();
    size_t code = reader.number();
    reader.whitespace();
    reader.rest();
    char *p = reader.position();
    char *end = reader.end();
    while (p < end && *p != '\r' && *p != '\n')
    {
        char *lf = static_cast<char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
        // Field lines must end with CR LF, while rest() accepts a bare LF after the status line.
        if (lf == nullptr || lf == p || lf[-1] != '\r') throw std::runtime_error("end-of-line at http header missing");
        char *cr = lf - 1;
        char *colon = static_cast<char *>(memchr(p, ':', static_cast<size_t>(cr - p)));
        if (colon == nullptr) throw std::runtime_error("colon is missing");
        Line line;
        line.name = p;
        line.nameLength = static_cast<size_t>(colon - p);
        char *value = colon + 1;
        // Leading blanks are dropped, trailing ones stay part of the value; an empty value points
        // at the CR that becomes its NUL.
        while (value < cr && (*value == ' ' || *value == '\t'))
            ++value;
        line.value = value;
        line.valueLength = static_cast<size_t>(cr - value);
        *colon = '\0';
        *cr = '\0';
        _lines.push_back(line);
        p = lf + 1;
    }
    if (end - p < 2 || p[0] != '\r' || p[1] != '\n') throw std::runtime_error("empty line after header is missing");
    _major = major;
    _minor = minor;
    _code = code;
    // Stops before the empty line: "HTTP/1.1 200 OK", "A: b" and the empty line take 25 bytes and
    // give 23.
    _size = static_cast<size_t>(p - _text);
}

// Returns the first field of that name, ignoring case, or null; the pointer lives as long as the
// head's text.
const char *Header::get(const char *name) const
{
    for (const Line &line : _lines)
        if (strcasecmp(line.name, name) == 0) return line.value;
    return nullptr;
}

// Finds the starting field by pointer, not by content, so pass a value that get() or next()
// returned from this same object.
const char *Header::next(const char *value) const
{
    for (size_t i = 0; i < _lines.size(); ++i)
    {
        if (_lines[i].value != value) continue;
        for (size_t j = i + 1; j < _lines.size(); ++j)
            if (strcasecmp(_lines[j].name, _lines[i].name) == 0) return _lines[j].value;
        return nullptr;
    }
    return nullptr;
}

// Gives 0 for a missing field or one without leading digits, and ignores whatever follows the
// digits.
int64_t Header::contentLength() const
{
    const char *value = get("content-length");
    if (value == nullptr) return 0;
    // a length cut short would take the first bytes of a larger body for all of it
    int64_t result = 0;
    for (const char *p = value; *p >= '0' && *p <= '9'; ++p)
    {
        int digit = *p - '0';
        // Tests before multiplying, so nothing overflows: for 9223372036854775808 the last digit 8
        // allows at most 922337203685477579, but the result is already 922337203685477580.
        if (result > (INT64_MAX - digit) / 10) return INT64_MAX;
        result = result * 10 + digit;
    }
    return result;
}

// Reads the field as a comma-separated list in which "close" wins over "keep-alive" in any order;
// with neither, the version decides.
bool Header::keepAlive() const
{
    const char *value = get("connection");
    if (value != nullptr && *value != '\0')
    {
        bool keep = false;
        const char *p = value;
        while (*p != '\0')
        {
            while (*p == ' ' || *p == '\t')
                ++p;
            const char *start = p;
            while (*p != '\0' && *p != ',')
                ++p;
            const char *stop = p;
            while (stop > start && (stop[-1] == ' ' || stop[-1] == '\t'))
                --stop;
            auto length = static_cast<size_t>(stop - start);
            if (length == 5 && strncasecmp(start, "close", 5) == 0) return false;
            if (length == 10 && strncasecmp(start, "keep-alive", 10) == 0) keep = true;
            if (*p == ',') ++p;
        }
        if (keep) return true;
    }
    // HTTP/1.1 and later stay open by default, HTTP/1.0 does not.
    return _major > 1 || (_major == 1 && _minor != 0);
}

bool Header::chunked() const
{
    const char *value = get("transfer-encoding");
    return value != nullptr && strcasecmp(value, "chunked") == 0;
}

} // namespace Norvander::Browse
