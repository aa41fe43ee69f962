#pragma once
// A message handler that does nothing with what a message hands it: for benchmarks that build messages by the
// thousand and must not measure a recorder.
#include "email/handler.h"
#include "foundation/json/value.h"

#include <memory>

namespace EmailTest
{

class QuietHandler : public Email::Handler
{
public:
    void ack(unsigned long) override {}
    void reject(unsigned long) override {}
    bool outbox() const override { return true; }
    void onJob(Threads::Worker *) override {}
    void toOutbox(const std::shared_ptr<Email::Message> &, bool, long) override {}
    void toDeliveryStatusNotifications(const char *, const Norvander::JSON::Value &) override {}
    void toFailures(const std::shared_ptr<Email::Message> &) override {}
    void toSuccess(const std::shared_ptr<Email::Message> &) override {}
};

} // namespace EmailTest
