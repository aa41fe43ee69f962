// The start-up block's line on what the broker's queues keep across a stop or a death of the broker.
#include "application/startup.h"
#include "config/helpers.h"

#include <gtest/gtest.h>

namespace
{

TEST(Startup, TheRecordsLineSaysWhetherTheQueuesKeepWhatTheyHoldAcrossAStopOfTheBroker)
{
    struct Case
    {
        std::vector<std::string> options;
        std::string line;
    };
    const std::string transient = "not persistent (rabbitmq-persistent): the broker loses what its queues hold when "
                                  "it stops";
    const Case cases[] = {
        {{}, transient},
        {{"--rabbitmq-durable=true"}, transient},
        {{"--rabbitmq-persistent=true"},
         "persistent, on durable queues; retries and parked records come back at least once"},
        // the queues that move their records back by dead-lettering, where they are classic
        {{"--rabbitmq-persistent=true", "--rabbitmq-type=classic"},
         "persistent, on durable queues, but retries (delayed-type \"classic\"), parked records (temporary-type "
         "\"classic\") come back to the outbox at most once: the broker's death in the second after the move loses "
         "them"},
        {{"--rabbitmq-persistent=true", "--rabbitmq-maxpriority=10"},
         "persistent, on durable queues, but parked records (temporary-type \"classic\", as rabbitmq-maxpriority "
         "asks) come back to the outbox at most once: the broker's death in the second after the move loses them"},
        {{"--rabbitmq-persistent=true", "--delayed-type=classic", "--delayed-queues=0"},
         "persistent, on durable queues; retries and parked records come back at least once"},
        {{"--rabbitmq-persistent=true", "--rabbitmq-durable=false"},
         "persistent, but not every queue is durable (rabbitmq-durable, delayed-durable, temporary-durable): the "
         "broker loses those queues and what they hold when it stops"},
        {{"--rabbitmq-persistent=true", "--delayed-durable=false"},
         "persistent, but not every queue is durable (delayed-durable): the broker loses those queues and what they "
         "hold when it stops"},
    };
    ConfigTest::Build build;
    for (const Case &row : cases)
    {
        const std::string text = announcement(*build(row.options));
        EXPECT_NE(text.find("\n  records:    " + row.line + "\n"), std::string::npos) << text;
    }
}

} // namespace
