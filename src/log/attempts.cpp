#include "log/attempts.h"

#include "email/message.h"

// Defined here rather than with the message: the message knows nothing of the logs, the logs know the message.
void Email::Message::log(Log::Attempts *attempts) const
{
    const uint64_t appended = results.appended();
    if (appended == 0) return;
    const Norvander::JSON::Value &array = results.array();
    const size_t size = array.type() == fjson_type_array ? array.size() : 0;
    const size_t first = size > appended ? size - appended : 0;
    const std::shared_ptr<const Message> self = shared_from_this();
    for (size_t i = first; i < size; ++i)
        attempts->append(self, array.get(static_cast<int>(i)));
}
