#pragma once
#include "log/base.h"
#include "log/receivedrecord.h"

#include <type_traits>
#include <utility>

namespace Log
{

/// The received log ("received"): created by the broker connection, appended to by its publisher threads.
class Received final : public Base<ReceivedRecord>
{
public:
    template <typename... Arguments>
    requires std::is_constructible_v<Base, Arguments...>
    explicit Received(Arguments &&...arguments) : Base(std::forward<Arguments>(arguments)...) { start(); }
    ~Received() override { stop(); }

    /// Any thread: one received-message record, shared, with its time read from its member "received".
    void append(const Norvander::JSON::Value &json) { push(ReceivedRecord(json)); }
};

} // namespace Log
