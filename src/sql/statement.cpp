#include "sql/statement.h"
#include "sql/connection.h"
#include "sql/connectionimpl.h"
#include "sql/timeout.h"

#include <climits>
#include <fstream>
#include <iterator>

namespace Norvander::Sql
{

namespace
{

constexpr const char *placeholders = "!?&#";

bool identifierStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool identifierPart(char c)
{
    return identifierStart(c) || (c >= '0' && c <= '9');
}

// What "!" accepts at run time: one name, or "table.column".
bool identifier(const std::string &value)
{
    size_t start = 0;
    for (int part = 0; part < 2; ++part)
    {
        if (start >= value.size() || !identifierStart(value[start])) return false;
        size_t i = start + 1;
        while (i < value.size() && identifierPart(value[i]))
            ++i;
        if (i == value.size()) return true;
        if (value[i] != '.') return false;
        start = i + 1;
    }
    return false;
}

} // namespace

Statement::Statement(Connection *connection, std::string text) : _connection(connection), _text(std::move(text)) {}

size_t Statement::next()
{
    if (_failed) return std::string::npos;
    auto position = _text.find_first_of(placeholders, _position);
    if (position == std::string::npos) _failed = true;
    return position;
}

void Statement::replace(size_t position, const std::string &value)
{
    _text.replace(position, 1, value);
    _position = position + value.size();
}

bool Statement::fillnext(const std::string &value)
{
    auto position = next();
    if (position == std::string::npos) return false;
    try
    {
        switch (_text[position])
        {
        case '?':
            replace(position, _connection->impl().quote(value));
            return true;
        case '#':
            replace(position, _connection->impl().quoteBinary(value));
            return true;
        case '!':
            if (!identifier(value)) break;
            replace(position, value);
            return true;
        default: // "&" reads only files the program names itself
            break;
        }
    }
    catch (const std::exception &)
    {
    }
    _failed = true;
    return false;
}

bool Statement::fillnext(Constant value)
{
    auto position = next();
    if (position == std::string::npos) return false;
    std::string text(value.text());
    try
    {
        switch (_text[position])
        {
        case '!':
            replace(position, text);
            return true;
        case '&':
        {
            std::ifstream file(text, std::ios::binary);
            if (!file.is_open()) break;
            std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (file.bad()) break;
            replace(position, _connection->impl().quote(contents));
            return true;
        }
        case '#':
            replace(position, _connection->impl().quoteBinary(text));
            return true;
        default:
            replace(position, _connection->impl().quote(text));
            return true;
        }
    }
    catch (const std::exception &)
    {
    }
    _failed = true;
    return false;
}

void Statement::number(int64_t value)
{
    auto position = next();
    if (position == std::string::npos) return;
    if (_text[position] == '&')
    {
        _failed = true;
        return;
    }
    // "x -?" with -5 must not become the comment "x --5".
    std::string text(value < 0 && position > 0 && _text[position - 1] == '-' ? 1 : 0, ' ');
    text += std::to_string(value);
    replace(position, text);
}

Statement &Statement::operator<<(const std::string &value)
{
    fillnext(value);
    return *this;
}

Statement &Statement::operator<<(const char *value)
{
    fillnext(value);
    return *this;
}

Statement &Statement::operator<<(Constant value)
{
    fillnext(value);
    return *this;
}

Statement &Statement::operator<<(int value)
{
    number(value);
    return *this;
}

Statement &Statement::operator<<(long value)
{
    if (value < INT_MIN || value > INT_MAX)
        _failed = true;
    else
        number(value);
    return *this;
}

Statement &Statement::operator<<(unsigned long value)
{
    if (value > static_cast<unsigned long>(INT_MAX))
        _failed = true;
    else
        number(static_cast<long>(value));
    return *this;
}

Statement &Statement::operator<<(BigInteger value)
{
    number(value.value);
    return *this;
}

bool Statement::valid() const
{
    return !_failed && _text.find_first_of(placeholders, _position) == std::string::npos;
}

bool Statement::execute()
{
    if (!valid()) return false;
    try
    {
        _connection->impl().query(_text.data(), _text.size());
        return true;
    }
    catch (const Timeout &)
    {
        // not a refusal of this statement: the engine did not answer, and the caller says so
        throw;
    }
    catch (...)
    {
        return false;
    }
}

} // namespace Norvander::Sql
