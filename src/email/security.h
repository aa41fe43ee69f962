#pragma once

namespace Email
{

/// The TLS a message demands of its connection, in rising strictness; the sending pipe enforces it.
class Security final
{
public:
    enum Level
    {
        Optional = 0,
        Opportunistic = 1,
        Required = 2,
        Verified = 3,
    };

    /// Any case; an unknown word or null is opportunistic.
    explicit Security(const char *text);

    int level() const { return _level; }

private:
    int _level = Opportunistic;
};

} // namespace Email
