#include "smtp/answer.h"

#include <cctype>

namespace Smtp
{

namespace
{
bool digit(char c)
{
    return c >= '0' && c <= '9';
}

/// "d.d.d" followed by white space: a status code whose fields have one digit each.
bool enhanced(const char *text, size_t size)
{
    return size > 5 && digit(text[0]) && text[1] == '.' && digit(text[2]) && text[3] == '.' && digit(text[4]) &&
           isspace(static_cast<unsigned char>(text[5]));
}
} // namespace

Answer::Answer(const char *line, size_t size) : _line(line), _size(size)
{
    if (size < 3 || !digit(line[0]) || !digit(line[1]) || !digit(line[2])) return;
    _valid = true;
    _code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    _more = size > 3 && line[3] == '-';
}

bool Multiline::add(const Answer *answer)
{
    if (_last == nullptr)
    {
        _last = answer;
        _code = answer->code();
        if (answer->more()) append(answer->text(), answer->textSize());
        return true;
    }
    _last = answer;
    const char *text = answer->text();
    size_t size = answer->textSize();
    if (enhanced(text, size)) text += 6, size -= 6;
    if (!_text.empty()) append(" ", 1);
    append(text, size);
    return answer->code() == _code;
}

void Multiline::append(const char *text, size_t size)
{
    if (_cut) return;
    if (_text.size() + size > kept)
    {
        _cut = true;
        size = kept - _text.size();
    }
    _text.append(text, size);
}

void Multiline::clear()
{
    _cut = false;
    _code = 0;
    _text.clear();
    _last = nullptr;
}

} // namespace Smtp
