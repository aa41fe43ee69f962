#pragma once
// The hub of publisher threads in a benchmark: no consumers, no workers, and any broker failure ends the run.
#include "rabbitmq/parent.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace BenchBroker
{

struct PublisherHub : RabbitMQ::Parent
{
    void reserve(int) override {}
    void emit(Threads::Worker *) override {}
    void emit(RabbitMQ::Handler *, std::shared_ptr<Email::Message> &&) override {}
    void report(const char *message) override
    {
        std::fprintf(stderr, "broker failure: %s\n", message);
        std::abort();
    }
    void finish() override {}
};

} // namespace BenchBroker
