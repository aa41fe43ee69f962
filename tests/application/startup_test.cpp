// The start-up block's line on what the broker's queues keep across a stop of the broker.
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
        {{"--rabbitmq-persistent=true"}, "persistent, on durable queues"},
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
