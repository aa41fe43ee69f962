/*
 * Builds the header text that a signature covers. Lines are joined by CR LF as they are added,
 * each either as written or passed byte by byte through a small state machine that relaxes it. Two
 * helpers serve the same job: one picks the next line of a name by counting what it has handed
 * out, the other empties the b= tag of a signature value.
 */
#include "mime/canonicalizedheader.h"

#include "foundation/filter/linetracker.h"
#include "foundation/filter/string.h"
#include "mime/header.h"
#include "mime/line.h"
#include "mime/verificationcache.h"

#include <cctype>

namespace Norvander::Mime
{

// States: 0 name, 1 blanks after the colon, 2 value, 3 blanks pending inside the value. The state
// outlives the call, so a line may arrive in pieces. "Subject : A  B\r\n" becomes "subject:A B".
size_t CanonicalizedHeader::Relaxed::append(const char *data, size_t size, bool)
{
    for (size_t i = 0; i < size; ++i)
    {
        char c = data[i];
        bool space = isspace(static_cast<unsigned char>(c)) != 0;
        switch (_state)
        {
        case 0:
            // a blank before the colon is not part of the name (RFC 6376 3.4.2)
            if (space) break;
            _target->push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
            if (c == ':') _state = 1;
            break;
        case 1:
            if (!space) _target->push_back(c), _state = 2;
            break;
        case 2:
            if (space)
                _state = 3;
            else
                _target->push_back(c);
            break;
        default:
            if (!space)
            {
                // The space is written only once more text follows, so trailing blanks and the
                // line end vanish.
                _target->push_back(' ');
                _target->push_back(c);
                _state = 2;
            }
        }
    }
    return size;
}

void CanonicalizedHeader::add(const Line &line)
{
    _fields.names.push_back(line.key.string());
    if (_count++ != 0) _text.append("\r\n");
    if (_simple)
    {
        std::string written;
        Filter::String sink(&written);
        line.encode(_capabilities, &sink, false);
        // The separator added before the next line supplies this CR LF; keeping both would double
        // it.
        if (written.size() >= 2 && written.compare(written.size() - 2, 2, "\r\n") == 0)
            written.resize(written.size() - 2);
        _text += written;
    }
    else
    {
        Relaxed relaxed(&_text);
        line.encode(_capabilities, &relaxed, false);
    }
}

// Unlike the other overload, this one records no field name.
void CanonicalizedHeader::add(const char *data, size_t size)
{
    if (_count++ != 0) _text.append("\r\n");
    if (_simple)
        _text.append(data, size);
    else
        Relaxed(&_text).append(data, size, false);
}

const Line *ShrinkingHeader::next(const IString &name)
{
    uint64_t &handed = _handed[name];
    const auto &lines = _cache->lines(name);
    // The counter moves only when a line is handed out, so asking again past the last one keeps
    // giving null.
    return handed < lines.size() ? lines[handed++] : nullptr;
}

NakedSignature::NakedSignature(const char *value, size_t size)
{
    // start, name, after-b, value, b-value
    enum
    {
        start,
        name,
        afterb,
        inside,
        bvalue
    } state = start;
    _text.reserve(size);
    for (size_t i = 0; i < size; ++i)
    {
        char c = value[i];
        if (state == bvalue)
        {
            // Everything up to the semicolon is dropped, folding included: "b=AB; c=y" becomes
            // "b=; c=y".
            if (c != ';') continue;
            state = start;
            _text.push_back(c);
            continue;
        }
        _text.push_back(c);
        switch (state)
        {
        case start:
            if (isspace(static_cast<unsigned char>(c)) || c == ';') break;
            state = c == '=' ? inside : c == 'b' ? afterb : name;
            break;
        case name:
            if (c == '=') state = inside;
            if (c == ';') state = start;
            break;
        case afterb:
            // The h in "bh=" leads to an ordinary name, so that tag keeps its value.
            state = c == '=' ? bvalue : c == ';' ? start : name;
            break;
        default:
            if (c == ';') state = start;
        }
    }
}

} // namespace Norvander::Mime
