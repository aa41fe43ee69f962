/*
 * Turns an internal error code into a result, taking type, status and text from its row in
 * `internals`.
 */
#include "result/error.h"

#include "result/extended.h"

#include <cstring>

namespace Result
{

namespace
{
Extended extended(Internal code)
{
    const auto &row = internal(code);
    // Extended keeps only a pointer to the description, which is valid here because the table's
    // literals live as long as the program.
    return Extended(row.status, row.description, strlen(row.description));
}
} // namespace

Error::Error(State state, Internal code, double time) : Base(state, internal(code).type, time, extended(code)) {}

Error::Error(State state, Internal code, const Connection &connection)
    : Base(state, internal(code).type, connection, extended(code))
{
}

} // namespace Result
