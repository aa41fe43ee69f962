#pragma once
#include "status/base/message.h"
#include "status/base/tag.h"
#include "status/counters/watchable.h"
#include "status/json.h"

#include <string>
#include <vector>

namespace Tests
{

inline Status::Tag tag(const char *text)
{
    return Status::Tag(Norvander::JSON::Value(text));
}

/// A watcher that keeps each event's JSON text, prefixed with "<tag> " when it came for one tag.
class Recorder : public Status::ExtWatcher
{
public:
    void notify(const Events::Message &message) const override { events.push_back(compact(message.json())); }
    void notify(const Status::Tag &tag, const Events::Message &message) const override
    {
        events.push_back(std::string(tag.bytes()) + " " + compact(message.json()));
    }
    bool monitored(bool) const override { return true; }

    mutable std::vector<std::string> events;
};

} // namespace Tests
