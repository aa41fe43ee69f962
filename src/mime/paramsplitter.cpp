#include "mime/paramsplitter.h"

#include "foundation/filter/escape.h"
#include "foundation/filter/rfc2231.h"
#include "mime/paramkey.h"

#include <cctype>
#include <cstring>
#include <string>

namespace Norvander::Mime
{

namespace
{
const char *const rfc2231Set = " *'%()<>@,;:\\\"/[]?=";
}

ParamSplitter::ParamSplitter(Result *next, const ParamKey &key, const char *value, size_t size, size_t limit)
    : Filter(next), _key(key), _formatting(value, size), _form(!_formatting.ascii()  ? Extended
                                                               : _formatting.param() ? Token
                                                                                     : Quoted),
      _limit(limit)
{
    size_t costs = 0;
    for (size_t i = 0; i < size; ++i)
        costs += cost(value[i]);
    auto room = static_cast<int64_t>(limit) - static_cast<int64_t>(key.length + 1) - (_form == Quoted ? 2 : 0) -
                (_form == Extended ? 8 : 0);
    _split = room < static_cast<int64_t>(size) || (_form != Token && room < static_cast<int64_t>(costs));
    if (_split) _written += next->append("\r\n ", 3, true);
    head();
}

ParamSplitter::~ParamSplitter()
{
    finish();
}

uint64_t ParamSplitter::finish()
{
    if (!_finished && _form == Quoted) _written += next->append("\"", 1, true);
    _finished = true;
    return _written;
}

size_t ParamSplitter::cost(char c) const
{
    auto byte = static_cast<unsigned char>(c);
    switch (_form)
    {
    case Quoted:
        return c == '\\' || c == '"' ? 2 : 1;
    case Extended:
        // Control bytes are escaped by the percent encoder too, so they cost what they take.
        return byte >= 0x80 || !isprint(byte) || strchr(rfc2231Set, c) != nullptr ? 3 : 1;
    default:
        return 1;
    }
}

size_t ParamSplitter::headLength(uint64_t section) const
{
    size_t length = _key.length + 1;
    if (_split) length += 1 + std::to_string(section).size();
    if (_form == Extended) length += section == 0 ? 8 : 1;
    if (_form == Quoted) length += 2; // the opening quote, and room for the closing one
    return length;
}

void ParamSplitter::head()
{
    char text[64];
    size_t length = 0;
    auto add = [&](const char *bytes, size_t size)
    {
        memcpy(text + length, bytes, size);
        length += size;
    };
    // The name goes out on its own: it may be longer than the rest of the head.
    _written += next->append(_key.name, _key.length, false);
    if (_split)
    {
        add("*", 1);
        std::string number = std::to_string(_section);
        add(number.data(), number.size());
    }
    if (_form == Extended) add("*", 1);
    add("=", 1);
    if (_form == Quoted) add("\"", 1);
    if (_form == Extended && _section == 0) add("utf-8''", 7);
    _position = headLength(_section);
    _written += next->append(text, length, false);
}

void ParamSplitter::run(const char *data, size_t size, bool persistent)
{
    if (size == 0) return;
    if (_form == Extended)
    {
        Norvander::Filter::Rfc2231 encoder(next);
        _written += encoder.append(data, size, persistent);
    }
    else
    {
        Norvander::Filter::Escape escape(next, "\\\"", '\\');
        _written += escape.append(data, size, persistent);
    }
}

size_t ParamSplitter::process(const char *data, size_t size, bool persistent)
{
    uint64_t before = _written;
    size_t start = 0;
    for (size_t i = 0; i < size; ++i)
    {
        size_t price = cost(data[i]);
        _position += price;
        // A break only helps when the next section's head leaves room for the byte; a name that fills the line by
        // itself would otherwise start a section for every byte.
        if (_position <= _limit || headLength(_section + 1) + price > _limit) continue;
        run(data + start, i - start, persistent);
        start = i;
        const char *close = _form == Quoted ? "\";\r\n " : ";\r\n ";
        _written += next->append(close, strlen(close), true);
        ++_section;
        head();
        _position += price;
    }
    run(data + start, size - start, persistent);
    return _written - before;
}

} // namespace Norvander::Mime
