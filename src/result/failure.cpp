/*
 * Builds failures from a connection and decides whether a message must change route at once, using
 * the result's own members and the copied flags, so the answer needs no live connection.
 */
#include "result/failure.h"

#include "result/connection.h"

namespace Result
{

Failure::Failure(State state, Internal code, const Connection &connection)
    : Error(state, code, connection), _from(connection.from()), _to(connection.to()), _flags(connection.flags())
{
}

Failure::Failure(State state, Type type, const Connection &connection, const std::string &mta, const char *reply,
                 size_t length)
    : Error(state, type, connection, mta, reply, length), _from(connection.from()), _to(connection.to()),
      _flags(connection.flags())
{
}

Failure::Failure(State state, Type type, const Connection &connection, const std::string &mta, unsigned code,
                 const char *reply, size_t length)
    : Error(state, type, connection, mta, code, reply, length), _from(connection.from()), _to(connection.to()),
      _flags(connection.flags())
{
}

// The order is the precedence: a stored "fallback" beats everything, then accepted and individual
// results stay on their route whatever the flag says.
bool Failure::fallback() const
{
    bool answer;
    if (overridden("fallback", answer)) return answer;
    if (result() == Type::Accepted) return false;
    if (individual()) return false;
    switch (_flags.value(Capacity::Flags::INTRO_ERROR))
    {
    case 1: // proceed
        return true;
    case 2: // failure
        return false;
    default:
    {
        // For other flag values a reply from 400 to 599 stays: 421 gives false, while a lost
        // connection, which has no code, gives true. `number` is read only after code() has
        // succeeded.
        int64_t number;
        return !code(number) || number < 400 || number > 599;
    }
    }
}

} // namespace Result
