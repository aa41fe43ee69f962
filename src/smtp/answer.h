#pragma once
#include <cstddef>
#include <string>

namespace Smtp
{

/**
 * One reply line of a remote SMTP server, viewed in the socket's line buffer
 * (the line end already removed); nothing is copied, so it lives only as long
 * as the line handler keeps the line.
 */
class Answer
{
public:
    Answer(const char *line, size_t size);

    /// Three leading digits: a line that is not valid must not be handled as a reply.
    bool valid() const { return _valid; }
    /// A continuation line ("250-..."): more lines of the same reply follow.
    bool more() const { return _more; }
    /// The three digits as a number; 0 for an invalid line.
    int code() const { return _code; }
    /// Everything behind the code and its separator; empty for a line of three bytes.
    const char *text() const { return _size > 4 ? _line + 4 : _line + _size; }
    size_t textSize() const { return _size > 4 ? _size - 4 : 0; }
    const char *line() const { return _line; }
    size_t size() const { return _size; }

private:
    const char *_line;
    size_t _size;
    int _code = 0;
    bool _valid = false;
    bool _more = false;
};

/**
 * A complete reply as its lines arrive: the code of its first line and, for a
 * reply of several lines, their texts joined by single spaces with the
 * enhanced status codes of the later lines dropped (the first line keeps its
 * own). The last line is pointed to, not owned. The joined text keeps at most
 * `kept` bytes: a server that sends a million lines costs their reading, not
 * their storage, and the results built from the reply stay small.
 */
class Multiline
{
public:
    /// The most bytes of joined text that one reply keeps; the text of further lines is dropped.
    static constexpr size_t kept = 65536;

    /// False when the line's code differs from the first line's: the reply is invalid.
    bool add(const Answer *answer);
    /// Ready for the next reply.
    void clear();

    int code() const { return _code; }
    /// The joined text, or the last line's text for a reply of one line.
    std::string text() const
    {
        if (!_text.empty() || _last == nullptr) return _text;
        return std::string(_last->text(), _last->textSize());
    }
    const Answer *last() const { return _last; }
    bool empty() const { return _last == nullptr; }
    /// Text was dropped: the lines went beyond `kept`.
    bool cut() const { return _cut; }

private:
    /// Appends within `kept`.
    void append(const char *text, size_t size);

    int _code = 0;
    bool _cut = false;
    std::string _text;
    const Answer *_last = nullptr;
};

} // namespace Smtp
