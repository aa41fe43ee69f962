#pragma once
#include <string>

namespace Config
{
class Identifier;
}

namespace Email
{

/**
 * A message identifier: 64 bits of seconds since 2015-01-01 (high 32), the
 * server's number (next 8) and a per-second counter (low 24, not masked, so
 * beyond 16,777,216 identifiers in one second it runs into the server bits),
 * written as the base64 of its eight bytes, least significant first: twelve
 * characters ending in "=". Any thread may make one: the last second and the
 * counter are process-wide, under one mutex. Seconds earlier than the last
 * identifier's count as that second, so identifiers never repeat.
 */
class Identifier
{
public:
    Identifier(long seconds, const Config::Identifier &server);
    virtual ~Identifier() = default;

    /// Twelve characters.
    const std::string &text() const { return _text; }
    operator const std::string &() const { return _text; }

private:
    std::string _text;
};

} // namespace Email
