/*
 * Parses a request head inside the caller's buffer and answers questions about it from the result.
 * The constructor overwrites delimiters with NUL, so target, names and values become C strings
 * that point into the text, and no text is copied. Header lookups go through find(), which ignores
 * case and takes the first match; numeric values go through decimal(). Copying a Header duplicates
 * the text and shifts the pointers, which is how a head outlives its buffer.
 */
#include "httpd/header.h"

#include "foundation/toolbox/datetime.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Norvander::Httpd
{

namespace
{

// The index is the Method value, so the order must match the enum; the count 9 is repeated in
// Method::name and in the constructor.
const char *const names[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH"};

bool whitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool same(const char *value, const char *word)
{
    return value != nullptr && strcasecmp(value, word) == 0;
}

/// Decimal digits after optional spaces and sign; saturating, 0 when there are none.
int64_t decimal(const char *text)
{
    if (!text) return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int64_t value = 0;
    constexpr int64_t limit = std::numeric_limits<int64_t>::max();
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        int digit = *text - '0';
        // Tested before multiplying, so the sum cannot overflow: at 922337203685477580 a further 7
        // still fits, while for an 8 the quotient is 922337203685477579 and the result saturates.
        if (value > (limit - digit) / 10) return negative ? std::numeric_limits<int64_t>::min() : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

/// The digits of a version part, kept in 8 bits.
uint8_t small(const char *from, const char *end)
{
    // The mask keeps a long run of digits from overflowing; the cast then keeps the low 8 bits, so
    // 256 reads as 0.
    unsigned value = 0;
    for (; from < end && *from >= '0' && *from <= '9'; ++from)
        value = (value * 10 + static_cast<unsigned>(*from - '0')) & 0xffff;
    return static_cast<uint8_t>(value);
}

} // namespace

const char *Method::name(int method)
{
    return method >= 0 && method < 9 ? names[method] : nullptr;
}

Resource::Text Resource::path() const
{
    // For "/a?b=1" the mark is at 2: the path is the 2 bytes before it, and variables() gives the
    // 3 bytes after it.
    const char *mark = target ? static_cast<const char *>(memchr(target, '?', length)) : nullptr;
    return {target, mark ? static_cast<size_t>(mark - target) : length};
}

Resource::Text Resource::variables() const
{
    const char *mark = target ? static_cast<const char *>(memchr(target, '?', length)) : nullptr;
    if (!mark) return {target ? target + length : "", 0};
    return {mark + 1, length - static_cast<size_t>(mark + 1 - target)};
}

bool Line::equals(const char *other) const
{
    return strcasecmp(name, other) == 0;
}

template <char Separator> bool SplittedList<Separator>::contains(const char *word) const
{
    if (!_value) return false;
    size_t length = strlen(word);
    const char *at = _value;
    while (*at)
    {
        while (*at && whitespace(*at))
            ++at;
        const char *end = strchr(at, Separator);
        // The last word has no separator behind it, so it is compared up to the NUL.
        if (!end) return strcasecmp(at, word) == 0;
        // Equal lengths are required, or "close" would match the start of "closed".
        if (static_cast<size_t>(end - at) == length && strncasecmp(at, word, length) == 0) return true;
        at = end + 1;
    }
    return false;
}

// The member's body is visible only here, so a list with another separator needs its own
// instantiation to link.
template class SplittedList<','>;

Header::Header(char *text, size_t size) : _text(text), _size(size)
{
    if (size < 3) throw std::runtime_error("HTTP method not recognized");
    size_t at = 0;
    bool found = false;
    for (int i = 0; i < 9 && !found; ++i)
    {
        size_t length = strlen(names[i]);
        if (length <= size && memcmp(text, names[i], length) == 0)
        {
            _method.method = i;
            at = length;
            found = true;
        }
    }
    if (!found) throw std::runtime_error("HTTP method not recognized");
    // Names match as prefixes above, so this space is what refuses "GETX".
    if (at >= size || text[at] != ' ') throw std::runtime_error("resource missing in header");
    while (at < size && text[at] == ' ')
        ++at;
    _method.offset = at;

    _resource.target = text + at;
    while (at < size && !whitespace(text[at]))
        ++at;
    _resource.length = static_cast<size_t>(text + at - _resource.target);
    // Ends the target for its use as a C string, as in writeto().
    while (at < size && whitespace(text[at]))
        text[at++] = '\0';
    _resource.version = at;

    char *line = text + at;
    char *end = static_cast<char *>(memchr(line, '\n', size - at));
    if (!end) throw std::runtime_error("invalid header");
    char *slash = static_cast<char *>(memchr(line, '/', static_cast<size_t>(end - line)));
    // Without a slash the version stays at the default 1.0; without a dot the minor part stays 0.
    if (slash)
    {
        _version.major = small(slash + 1, end);
        char *dot = static_cast<char *>(memchr(slash, '.', static_cast<size_t>(end - slash)));
        if (dot) _version.minor = small(dot + 1, end);
    }
    at = static_cast<size_t>(end - text) + 1;
    while (at < size && whitespace(text[at]) && text[at] != '\r' && text[at] != '\n')
        ++at;
    _version.length = at - _resource.version;

    while (at < size && text[at] != '\r' && text[at] != '\n')
    {
        char *start = text + at;
        char *cr = nullptr;
        for (size_t i = at; i + 1 < size; ++i)
        {
            if (text[i] == '\r' && text[i + 1] == '\n')
            {
                cr = text + i;
                break;
            }
        }
        if (!cr) throw std::runtime_error("end-of-line at http header missing");
        char *colon = static_cast<char *>(memchr(start, ':', static_cast<size_t>(cr - start)));
        if (!colon) throw std::runtime_error("colon is missing");
        // A name with blanks (a folded line, a space before the colon) and a bare CR, LF or NUL
        // are read differently by other parsers on the way, so such a head would frame two ways.
        if (colon == start) throw std::runtime_error("invalid header");
        for (const char *c = start; c < colon; ++c)
            if (static_cast<unsigned char>(*c) <= ' ' || *c == '\x7f') throw std::runtime_error("invalid header");
        for (const char *c = colon + 1; c < cr; ++c)
            if (*c == '\r' || *c == '\n' || *c == '\0') throw std::runtime_error("invalid header");
        Line entry;
        entry.name = start;
        entry.nameLength = static_cast<size_t>(colon - start);
        char *value = colon + 1;
        while (value < cr && whitespace(*value))
            ++value;
        // An empty value points at the CR, which becomes NUL below, so get() gives "" for it and
        // null only for an absent name.
        entry.value = value;
        entry.valueLength = static_cast<size_t>(cr - value);
        *colon = '\0';
        *cr = '\0';
        _lines.push_back(entry);
        at = static_cast<size_t>(cr - text) + 2;
    }
}

Header::Header(const Header &other)
    : _text(static_cast<char *>(malloc(other._size + 1))), _size(other._size), _owned(true), _method(other._method),
      _resource(other._resource), _version(other._version), _lines(other._lines)
{
    if (!_text) throw std::bad_alloc();
    memcpy(_text, other._text, other._size);
    _text[_size] = '\0';
    // Keeps each pointer's offset: a target 4 bytes into the old text lands 4 bytes into the new
    // one. The NULs were copied with the text, so nothing is parsed again.
    auto move = [&](char *pointer) { return pointer ? _text + (pointer - other._text) : nullptr; };
    _resource.target = move(_resource.target);
    for (auto &line : _lines)
    {
        line.name = move(line.name);
        line.value = move(line.value);
    }
}

Header::~Header()
{
    // Only a copy owns its text; a parsed head leaves the buffer to its caller.
    if (_owned) free(_text);
}

const Line *Header::find(const char *name, size_t from) const
{
    for (size_t i = from; i < _lines.size(); ++i)
        if (_lines[i].equals(name)) return &_lines[i];
    return nullptr;
}

const char *Header::get(const char *name) const
{
    const Line *line = find(name, 0);
    return line ? line->value : nullptr;
}

const char *Header::next(const char *value) const
{
    for (size_t i = 0; i < _lines.size(); ++i)
    {
        // The value is recognised by its address, not its content, so equal values on two lines
        // stay distinct and a pointer taken from a copy finds nothing.
        if (_lines[i].value != value) continue;
        const Line *line = find(_lines[i].name, i + 1);
        return line ? line->value : nullptr;
    }
    return nullptr;
}

bool Header::connection(const char *word) const
{
    return SplittedList<','>(get("connection")).contains(word);
}

bool Header::keepalive() const
{
    const char *value = get("connection");
    if (value && *value)
    {
        // Tested first, so "close" wins when both words are listed.
        if (connection("close")) return false;
        if (connection("keep-alive")) return true;
    }
    // With neither word the version decides: 1.1 and later persist, 1.0 and 0.9 do not.
    if (_version.major > 1) return true;
    return _version.major == 1 && _version.minor != 0;
}

bool Header::chunked() const
{
    return same(get("transfer-encoding"), "chunked");
}

int64_t Header::contentLength() const
{
    return decimal(get("content-length"));
}

int64_t Header::ifModifiedSince() const
{
    const char *value = get("if-modified-since");
    if (!value) return 0;
    return static_cast<int64_t>(Toolbox::DateTime(value).time());
}

bool Header::expect100continue() const
{
    return _method.method != Method::GET && same(get("expect"), "100-continue");
}

bool Header::websocket() const
{
    if (_method.method != Method::GET) return false;
    if (!same(get("upgrade"), "websocket") || !connection("upgrade")) return false;
    if (!get("sec-websocket-key")) return false;
    return static_cast<int32_t>(decimal(get("sec-websocket-version"))) == 13;
}

bool Header::complete() const
{
    if (_method.method == Method::GET) return true;
    // Tested before the length: a chunked head without a content length reads as 0 and would look
    // complete.
    if (chunked()) return false;
    return contentLength() == 0;
}

void Header::writeto(std::ostream &stream) const
{
    const char *name = Method::name(_method.method);
    stream << (name ? name : "<not recognized>") << ' ' << (_resource.target ? _resource.target : "") << " HTTP/"
           << int(_version.major) << '.' << int(_version.minor) << std::endl;
    // The colon was overwritten, so it is written again; the text after it starts at name +
    // nameLength + 1 and keeps its leading blanks, up to the NUL that replaced the CR.
    for (const auto &line : _lines)
        stream << line.name << ':' << (line.name + line.nameLength + 1) << "\r\n";
}

} // namespace Norvander::Httpd
