#pragma once
#include "capacity/setting.h"
#include "status/base/deliverable.h"
#include "status/pipes/pipe.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Doubles
{

/**
 * What the pipe double keeps of one connection, set by the tests: its state as
 * the main loop sees it, its time and counts, its own queue, and whether a
 * message is usable on it. It records what it is asked ("send", "extend", "close").
 */
struct PipeFacts
{
    Status::Pipe::Status state = Status::Pipe::Status::created;
    double time = 0.0;
    uint64_t handed = 0;
    uint64_t sent = 0;
    uint64_t counted = 0;
    bool securefailed = false;
    bool nostarttls = false;
    std::deque<Email::Deliverable> queue;
    /// The messages handed after the one sent, as the worker would start them.
    std::deque<Email::Deliverable> run;
    std::shared_ptr<const Responses::Matches> matches;
    /// Whether a message may travel over the connection; every message when unset.
    std::function<bool(const Email::Deliverable &)> usable;
    std::vector<std::string> calls;
};

/// The facts of a pipe the double made and has not destroyed.
PipeFacts &facts(const Status::Pipe *pipe);

/// The pipes made and not yet destroyed, in the order they were made.
const std::vector<Status::Pipe *> &pipes();

/// Destroys every pipe still alive, as their workers would once done.
void destroyPipes();

/// The connection settings of a pipe made without a domain-group pair.
Capacity::Connection &connection();

} // namespace Doubles
