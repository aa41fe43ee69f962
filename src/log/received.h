#pragma once
#include "log/base.h"
#include "log/receivedrecord.h"

namespace Log
{

/// The received log ("received"): created by the broker connection, appended to by its publisher threads.
class Received : public Base<ReceivedRecord>
{
public:
    using Base::Base;
    ~Received() override { stop(); }

    /// Any thread: one received-message record, shared, with its time read from its member "received".
    void append(const Norvander::JSON::Value &json) { push(ReceivedRecord(json)); }
};

} // namespace Log
