#pragma once
#include <cstdint>
#include <string>

namespace Norvander::Sql
{

class Connection;

/**
 * A text written in the program itself. The constructor runs at compile time, so only
 * a string literal (or another constant expression) can make one: outside data cannot
 * reach the raw placeholders by accident.
 */
class Constant
{
public:
    consteval Constant(const char *text) : _text(text) {}
    const char *text() const { return _text; }

private:
    const char *_text;
};

/**
 * A 64-bit integer to fill, such as a time in epoch seconds. Plain integer fills keep
 * to the signed 32-bit range, so a value past it must be asked for by this type.
 */
class BigInteger
{
public:
    explicit constexpr BigInteger(int64_t value) : value(value) {}
    int64_t value;
};

/**
 * A statement text with placeholders, filled one after the other from the current
 * position:
 *   "?"  the value as a quoted literal (quoted by the connection's engine);
 *   "#"  the value as a quoted binary literal;
 *   "!"  the value pasted as it is: only a `Constant`, or a text that is an identifier
 *        ([A-Za-z_][A-Za-z0-9_]*, optionally "table.column"); any other text marks the
 *        statement failed;
 *   "&"  the quoted contents of the file named by a `Constant`; any other fill of it
 *        marks the statement failed.
 * Integers are filled as decimal text. Filling more values than there are
 * placeholders, a `long` or `unsigned long` outside the signed 32-bit range (a
 * `BigInteger` may take any 64-bit value), or a
 * value the engine cannot quote marks the statement failed; a failed statement never
 * runs. Placeholder characters inside filled values are never taken as placeholders.
 */
class Statement
{
public:
    Statement(Connection *connection, std::string text);

    /// Fills the next placeholder; false (and the statement failed) when it cannot.
    bool fillnext(const std::string &value);
    bool fillnext(const char *value) { return fillnext(std::string(value == nullptr ? "" : value)); }
    bool fillnext(Constant value);

    Statement &operator<<(const std::string &value);
    Statement &operator<<(const char *value);
    Statement &operator<<(Constant value);
    /// Always fills.
    Statement &operator<<(int value);
    /// Fills only within -2147483648..2147483647.
    Statement &operator<<(long value);
    Statement &operator<<(unsigned long value);
    /// Always fills, with all 64 bits.
    Statement &operator<<(BigInteger value);

    /// True when no fill failed and no placeholder is left.
    bool valid() const;
    bool failed() const { return _failed; }
    /// Runs the statement once when valid(); true when the database accepted it. A refusal is false; only a
    /// `Timeout` (the engine did not answer in time) leaves it. Any result rows are released.
    bool execute();

    Connection *connection() const { return _connection; }
    const std::string &text() const { return _text; }

private:
    /// The position of the next placeholder, or npos (the statement failed).
    size_t next();
    void replace(size_t position, const std::string &value);
    void number(int64_t value);

    Connection *_connection;
    std::string _text;
    size_t _position = 0;
    bool _failed = false;
};

} // namespace Norvander::Sql
