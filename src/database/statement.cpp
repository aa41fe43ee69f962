#include "database/statement.h"

#include "database/connection.h"
#include "database/refused.h"
#include "database/tables.h"
#include "foundation/toolbox/utf8.h"

#include <cctype>
#include <cstring>

namespace Database
{

Text &Text::table(const std::string &name)
{
    // a declared name is a plain identifier, so it can change nothing but what it names
    if (Tables::declaration(name) == nullptr)
        _valid = false;
    else
        _text += name;
    return *this;
}

Text &Text::column(const std::string &table, const std::string &name)
{
    const auto *declared = Tables::declaration(table);
    if (declared == nullptr || declared->columns.count(name) == 0)
        _valid = false;
    else
        _text += name;
    return *this;
}

namespace
{

/// The words of a statement text: names, placeholders and punctuation, one each; blanks dropped.
std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> result;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c))
        {
            ++i;
            continue;
        }
        size_t end = i + 1;
        if (std::isalnum(c) || c == '_')
            while (end < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' || text[end] == '.'))
                ++end;
        result.push_back(text.substr(i, end - i));
        i = end;
    }
    return result;
}

bool placeholder(const std::string &word)
{
    return word.size() == 1 && std::strchr("?#!&", word[0]) != nullptr;
}

/**
 * The column each placeholder of the text stands for: the values of "insert into T (columns) values (...)" and
 * the assignments of "update T set c = ?, ..."; null for every other placeholder (a where clause compares, and
 * a text that fits no column matches nothing on every engine alike).
 */
std::vector<const Norvander::Sql::Column *> columns(const std::string &text)
{
    std::vector<const Norvander::Sql::Column *> result;
    const auto all = words(text);
    auto lower = [](std::string word)
    {
        for (auto &c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return word;
    };
    auto column = [](const Norvander::Sql::Table *table, const std::string &name) -> const Norvander::Sql::Column *
    {
        if (table == nullptr) return nullptr;
        const auto found = table->columns.find(name);
        return found == table->columns.end() ? nullptr : found->second.get();
    };
    size_t i = 0;
    if (all.size() > 3 && lower(all[0]) == "insert" && lower(all[1]) == "into" && all[3] == "(")
    {
        const auto *table = Tables::declaration(all[2]);
        std::vector<std::string> names;
        for (i = 4; i < all.size() && all[i] != ")"; ++i)
            if (all[i] != ",") names.push_back(all[i]);
        if (i + 2 < all.size() && lower(all[i + 1]) == "values" && all[i + 2] == "(")
        {
            size_t value = 0;
            for (i += 3; i < all.size() && all[i] != ")"; ++i)
            {
                if (all[i] == ",")
                    ++value;
                else if (placeholder(all[i]))
                    result.push_back(value < names.size() && all[i] == "?" ? column(table, names[value]) : nullptr);
            }
        }
    }
    else if (all.size() > 2 && lower(all[0]) == "update" && lower(all[2]) == "set")
    {
        const auto *table = Tables::declaration(all[1]);
        for (i = 3; i < all.size() && lower(all[i]) != "where"; ++i)
            if (placeholder(all[i]))
                result.push_back(i >= 2 && all[i] == "?" && all[i - 1] == "=" ? column(table, all[i - 2]) : nullptr);
    }
    // the rest: placeholders the text does not tie to a column
    for (; i < all.size(); ++i)
        if (placeholder(all[i])) result.push_back(nullptr);
    return result;
}

// MariaDB's mediumtext, the narrowest of the engines' long texts, counted in bytes.
constexpr size_t longest = 16777215;

} // namespace

Statement::Statement(Connection *connection, Norvander::Sql::Constant text, const UpdateFlag &flag)
    : _connection(connection), _statement(connection, text.text()), _flag(flag), _valid(true),
      _columns(columns(text.text()))
{
}

Statement::Statement(Connection *connection, const Text &text, const UpdateFlag &flag)
    : _connection(connection), _statement(connection, text.str()), _flag(flag), _valid(text.valid()),
      _columns(columns(text.str()))
{
}

void Statement::check(std::string_view text) const
{
    const auto *column = _filled < _columns.size() ? _columns[_filled] : nullptr;
    const std::string name = column != nullptr ? "\"" + column->name + "\"" : std::string("a text");
    const auto step = Norvander::Toolbox::utf8Step(text);
    if (step.valid.size() != text.size() || text.find('\0') != std::string_view::npos)
        throw Refused{name + " must be UTF-8 text without NUL characters"};
    if (column == nullptr) return;
    if (column->type == Norvander::Sql::Type::varchar)
    {
        // the engines count characters, not bytes
        size_t characters = 0;
        for (char c : text)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (characters > static_cast<size_t>(column->length))
            throw Refused{name + " is longer than " + std::to_string(column->length) + " characters"};
    }
    else if (column->type == Norvander::Sql::Type::longtext && text.size() > longest)
        throw Refused{name + " is longer than " + std::to_string(longest) + " bytes"};
}

bool Statement::execute()
{
    if (!_valid || !_statement.execute()) return false;
    _connection->change(_flag);
    return true;
}

} // namespace Database
