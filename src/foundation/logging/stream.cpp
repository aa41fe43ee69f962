/*
 * Formats each log message as a single labelled line stamped in UTC and writes it to a stream
 * owned elsewhere. Registration comes last in the constructor, once the stream pointer is set, and
 * removal comes first in the destructor.
 */
#include "foundation/logging/stream.h"

#include "foundation/toolbox/datetime.h"

namespace Norvander::Logging
{

std::string Stream::line(const priority &level, const std::string &text)
{
    const char *label = level == warning ? "[Warning]  " : level == critical ? "[Critical] " : "[Info]     ";
    Toolbox::DateTime now;
    const char *time = now.sql(false);
    std::string result;
    // The padded labels are all 11 characters; the other 23 are the bracket, 19 for the time, the
    // bracket and space, and the newline.
    result.reserve(11 + 23 + text.size());
    result.append(label).append("[").append(time ? time : "").append("] ").append(text).push_back('\n');
    return result;
}

Stream::Stream(Log &log, std::ostream &stream) : Listener(log), _stream(&stream)
{
    add();
}

Stream::~Stream()
{
    remove();
}

void Stream::write(const priority &level, const std::string &text)
{
    const std::string formatted = line(level, text);
    _stream->write(formatted.data(), static_cast<std::streamsize>(formatted.size()));
    // Flushed per message, so a line does not wait in the stream's buffer if the process dies.
    _stream->flush();
}

} // namespace Norvander::Logging
