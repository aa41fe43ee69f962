#pragma once
#include <cstddef>
#include <map>

namespace Smtp
{

class Command;
class Receiver;

/// The command table of the server: verb (any case) to the session's handler.
class Methods
{
public:
    using Handler = void (Receiver::*)(const Command &command);

    /// Calls the verb's handler, or the unknown-command handler; the whole line is consumed.
    static size_t forward(Receiver *receiver, const Command &command);

private:
    struct Less
    {
        bool operator()(const char *a, const char *b) const;
    };
    Methods();
    static const Methods &instance();

    std::map<const char *, Handler, Less> _handlers;
};

} // namespace Smtp
