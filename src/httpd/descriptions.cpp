/*
 * Supplies two texts for a response head: the phrase that goes with a status code and a date in
 * GMT. The phrases sit in one constant map that is built on first use and shared from then on. A
 * Timestamp instead formats into its own array, so its text lives only as long as the object.
 */
#include "httpd/descriptions.h"

#include <ctime>

namespace Norvander::Httpd
{

const Descriptions &Descriptions::instance()
{
    // Initialisation of a local static is thread-safe, so a worker and the loop may both make the
    // first call.
    static const Descriptions table;
    return table;
}

// The map holds pointers to string literals, which last as long as the program, so callers may
// keep a phrase and must not free it.
Descriptions::Descriptions()
    : _phrases{{0, "Unknown"},
               {100, "Continue"},
               {101, "Switching Protocols"},
               {102, "Processing"},
               {200, "OK"},
               {201, "Created"},
               {202, "Accepted"},
               {203, "Non-Authorative Information"},
               {204, "No Content"},
               {205, "Reset Content"},
               {206, "Partial Content"},
               {207, "Multi Status"},
               {300, "Multiple Choices"},
               {301, "Moved Permanently"},
               {302, "Moved Temporarily"},
               {303, "See Other"},
               {304, "Not Modified"},
               {305, "Use Proxy"},
               {306, "Switch Proxy"},
               {307, "Temporary Redirect"},
               {400, "Bad Request"},
               {401, "Unauthorized"},
               {402, "Payment Required"},
               {403, "Forbidden"},
               {404, "Not Found"},
               {405, "Method Not Allowed"},
               {406, "Not Acceptable"},
               {407, "Proxy Authentication Required"},
               {408, "Request Time-out"},
               {409, "Conflict"},
               {410, "Gone"},
               {411, "Length Required"},
               {412, "Precondition Failed"},
               {413, "Request Entity Too Large"},
               {414, "Request-URI Too Large"},
               {415, "Unsupported Media Type"},
               {416, "Requested Range Not Satisfiable"},
               {417, "Expectation Failed"},
               {422, "Unprocessable Entity"},
               {423, "Locked"},
               {424, "Failed Dependency"},
               {425, "Unordered Collection"},
               {426, "Upgrade Required"},
               {444, "No Response"},
               {449, "Retry With"},
               {450, "Blocked by Windows Parental Controls"},
               {451, "Unavailable For Legal Reasons"},
               {500, "Internal Server Error"},
               {501, "Not Implemented"},
               {502, "Bad Gateway"},
               {503, "Service Unavailable"},
               {504, "Gateway Time-out"},
               {505, "HTTP Version not supported"},
               {506, "Variant Also Negotiates"},
               {507, "Insufficient Storage"},
               {509, "Bandwidth Limit Exceeded"},
               {510, "Not Extended"}}
{
}

const char *Descriptions::get(int code) const
{
    auto found = _phrases.find(code);
    return found == _phrases.end() ? "Unknown" : found->second;
}

Timestamp::Timestamp(double seconds)
{
    // The cast drops the fraction: 1.9 becomes second 1.
    time_t time = static_cast<time_t>(seconds);
    struct tm parts;
    // The _r form fills the caller's struct rather than a static one shared between threads.
    gmtime_r(&time, &parts);
    // Second 0 gives "Thu, 01 Jan 1970 00:00:00 GMT", 29 characters. The day and month names
    // follow the process's LC_TIME locale.
    _size = strftime(_text, sizeof _text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    // strftime returns 0 when the text does not fit and leaves the array unspecified; this then
    // makes it an empty string.
    _text[_size] = '\0';
}

} // namespace Norvander::Httpd
