/*
 * Collects header lines as ready-to-send text and notes whether Host or User-Agent was among them.
 * Both append() forms add the line end themselves and return the number of bytes added; the flags
 * are set but never cleared.
 */
#include "browse/fixedheaders.h"

#include <strings.h>

namespace Norvander::Browse
{

bool FixedHeaders::isHostLine(const char *line, size_t length)
{
    // The length test comes first, so the five compared bytes lie within the line.
    return length > 4 && strncasecmp(line, "host:", 5) == 0;
}

bool FixedHeaders::isUserAgentLine(const char *line, size_t length)
{
    return length > 10 && strncasecmp(line, "user-agent:", 11) == 0;
}

bool FixedHeaders::isHostName(const char *name, size_t length)
{
    return length == 4 && strncasecmp(name, "host", 4) == 0;
}

bool FixedHeaders::isUserAgentName(const char *name, size_t length)
{
    return length == 10 && strncasecmp(name, "user-agent", 10) == 0;
}

size_t FixedHeaders::append(const char *line, size_t length)
{
    _text.append(line, length).append("\r\n");
    if (isHostLine(line, length)) _host = true;
    if (isUserAgentLine(line, length)) _userAgent = true;
    return length + 2;
}

size_t FixedHeaders::append(const char *name, size_t nameLength, const char *value, size_t valueLength)
{
    _text.append(name, nameLength).append(": ").append(value, valueLength).append("\r\n");
    if (isHostName(name, nameLength)) _host = true;
    if (isUserAgentName(name, nameLength)) _userAgent = true;
    // The 4 covers ": " and the line end: "Host" with "a.b" adds 11 bytes.
    return nameLength + valueLength + 4;
}

} // namespace Norvander::Browse
