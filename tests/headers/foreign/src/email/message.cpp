/*
 * Defines the constructor and the nested Part's size, which is zero.
 */
#include "email/message.h"

namespace Email
{
Message::Message() = default;

int Message::Part::size() const
{
    return 0;
}
} // namespace Email
