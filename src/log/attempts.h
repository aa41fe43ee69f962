#pragma once
#include "log/attemptrecord.h"
#include "log/base.h"

namespace Log
{

/**
 * The attempt log ("send"): one per process, made by the broker connection and appended to by its publisher
 * threads, once for every result a message gained since it was consumed (`Email::Message::log`). The publisher
 * only queues two shared handles; the record, the line and all JSON are made on the writer thread.
 */
class Attempts : public Base<AttemptRecord>
{
public:
    using Base::Base;
    ~Attempts() override { stop(); }

    /// Any thread. Dropped when the log has neither a record file nor a text file.
    void append(const std::shared_ptr<const Email::Message> &message, const Norvander::JSON::Value &result)
    {
        push(AttemptRecord(message, result));
    }
};

} // namespace Log
