#pragma once
/*
 * A statement of a console request, with the settings groups it changes when it
 * succeeds. Its text is written in the program (a `Constant`), or put together by
 * `Text` from such texts and names of the settings schema; values from the request
 * only ever go through the placeholders' fills, which the connection quotes.
 */
#include "database/updateflag.h"
#include "sql/column.h"
#include "sql/statement.h"

#include <string>

#include <string_view>
#include <type_traits>
#include <vector>

namespace Database
{

class Connection;

/// A statement text made of texts written in the program and names of the settings schema.
class Text
{
public:
    Text(Norvander::Sql::Constant text) : _text(text.text()) {}

    Text &operator<<(Norvander::Sql::Constant text)
    {
        _text += text.text();
        return *this;
    }
    /// A table of the settings schema; any other name makes the text unusable.
    Text &table(const std::string &name);
    /// A column of that table of the settings schema; any other makes the text unusable.
    Text &column(const std::string &table, const std::string &name);

    /// False once a name was not in the schema.
    bool valid() const { return _valid; }
    const std::string &str() const { return _text; }

private:
    std::string _text;
    bool _valid = true;
};

class Statement
{
public:
    Statement(Connection *connection, Norvander::Sql::Constant text, const UpdateFlag &flag);
    /// A text with a name outside the schema never runs.
    Statement(Connection *connection, const Text &text, const UpdateFlag &flag);
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    virtual ~Statement() = default;

    /// Fills the next placeholder, as `Norvander::Sql::Statement` does: texts quoted,
    /// integers as decimals (plain ones within 32 bits, `BigInteger` with 64). A text must be UTF-8 without NUL
    /// bytes and, where the placeholder stands for a column of the schema, fit its width; else `Refused` is thrown
    /// and nothing reaches the engine, so that every engine gives the same answer.
    template <typename Value> Statement &operator<<(const Value &value)
    {
        if constexpr (std::is_convertible_v<const Value &, std::string_view>) check(value);
        _statement << value;
        ++_filled;
        return *this;
    }
    Statement &operator<<(const char *value)
    {
        if (value != nullptr) check(value);
        _statement << value;
        ++_filled;
        return *this;
    }

    /// Runs it when every placeholder is filled; true when the database accepted it,
    /// and then the connection has changed the statement's groups. Errors give false.
    bool execute();

    const UpdateFlag &flag() const { return _flag; }

private:
    void check(std::string_view text) const;

    Connection *_connection;
    Norvander::Sql::Statement _statement;
    UpdateFlag _flag;
    bool _valid;
    /// The column each placeholder stands for, as far as the text tells; null where it does not.
    std::vector<const Norvander::Sql::Column *> _columns;
    size_t _filled = 0;
};

} // namespace Database
