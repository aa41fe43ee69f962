/*
 * Holds the constant tables that turn the enums State, Type and Internal into names and error
 * rows. They are tied to the enums by position alone, so an entry added, removed or moved in one
 * must be changed likewise in the other. The includes matter too: their extern declarations give
 * these const arrays external linkage, without which other sources could not link to them.
 */
#include "result/internal.h"
#include "result/state.h"

namespace Result
{

// State::Connect has the value 8 and so finds "connect", the ninth name. The closing null lets a
// search by name stop without a count.
const char *const states[] = {
    "process",      "suppression",  "storage",  "responsive",   "personalize", "dns",      "rewrite",   "bind",
    "connect",      "handshake",    "intro",    "ehlo",         "helo",        "starttls", "authplain", "authlogin",
    "authusername", "authpassword", "authcram", "authresponse", "mailfrom",    "rcptto",   "data",      "message",
    "rset",         "close",        "idle",     "unknown",      nullptr,
};

const char *const types[] = {"accepted", "timeout", "lost", "error", "invalid", nullptr};

// internal() indexes this without a range check: Internal::Expired is 7 and gets the eighth row, a
// timeout with "5.4.7". A row too few would still compile and leave null texts at the end, on
// which the strlen() in the Error constructors' helper would fail.
const InternalError internals[28] = {
    {Type::Invalid, "5.0.0", "Message is not a valid JSON object"},
    {Type::Invalid, "5.1.0", "Missing destination address"},
    {Type::Invalid, "5.1.3", "Bad destination mailbox address syntax"},
    {Type::Invalid, "5.6.6", "Missing body data in JSON"},
    {Type::Invalid, "5.6.6", "Missing body data in storage"},
    {Type::Invalid, "5.0.0", "Invalid responsive document"},
    {Type::Invalid, "5.0.0", "Invalid mime data"},
    {Type::Timeout, "5.4.7", "Message expired before delivery"},
    {Type::Invalid, "5.4.7", "Message attempts exhausted before delivery"},
    {Type::Error, "5.7.1", "Failed by rewrite rule"},
    {Type::Error, "4.0.0", "Delayed by rewrite rule"},
    {Type::Invalid, "4.4.0", "Limits for this type of delivery have been reached"},
    {Type::Error, "5.0.0", "No matching pool available"},
    {Type::Error, "5.0.0", "No matching source IP address available"},
    {Type::Invalid, "4.4.3", "Lookup failure: temporary error"},
    {Type::Invalid, "4.4.3", "Lookup failure: servfail"},
    {Type::Invalid, "4.4.3", "Lookup failure: timeout"},
    {Type::Error, "5.4.4", "Lookup failure: domain does not exist"},
    {Type::Error, "5.4.4", "Lookup failure: no destination IP address"},
    {Type::Error, "5.4.4", "Lookup failure: address protocol version mismatch"},
    {Type::Timeout, "4.4.1", "Unable to connect: no response"},
    {Type::Error, "4.4.1", "Unable to connect: connection refused"},
    {Type::Timeout, "4.4.1", "The remote server failed to respond timely"},
    {Type::Lost, "4.4.1", "Lost connection to remote server"},
    {Type::Error, "5.0.0", "Personalization error"},
    {Type::Error, "5.7.4", "STARTTLS not supported"},
    {Type::Error, "5.7.4", "STARTTLS supported but with insufficient security"},
    {Type::Invalid, "4.5.0", "The remote server answered out of turn"},
};

} // namespace Result
