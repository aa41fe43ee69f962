/*
 * Answers questions about a list of connections and decides which of them takes a message or is
 * closed. Small predicates classify a pipe by its state, and the counts, the search for an idle
 * pipe and the closes are built from them. Closing by condition goes through one method that takes
 * a predicate, so the order of unlisting and closing is settled in one place. The order of the
 * list matters: it breaks ties in both choices, and removals preserve it.
 */
#include "status/pipes/pipes.h"
#include "capacity/setting.h"
#include "status/base/tags.h"
#include "status/pipes/pipe.h"

#include <algorithm>

namespace Status
{

namespace
{

// A pipe in state created counts too, so the counts, schedules and closes below treat it like one
// already connecting.
bool connecting(const Pipe *pipe)
{
    auto state = pipe->state();
    return state == Pipe::Status::created || state == Pipe::Status::connecting;
}

bool idle(const Pipe *pipe)
{
    return pipe->state() == Pipe::Status::idle;
}

bool delivering(const Pipe *pipe)
{
    return pipe->state() == Pipe::Status::delivering;
}

bool tagged(const Pipe *pipe, const Tag &tag)
{
    const Tags &tags = pipe->tags();
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

/// A maximum idle time of 0 stands for an hour: a connection is never kept idle for ever.
double deadline(const Pipe *pipe)
{
    double maxidle = pipe->connection().connection_maxidletime;
    return pipe->time() + (maxidle == 0.0 ? 3600.0 : maxidle);
}

// Messages handed over stay in the sum: a pipe with 5 handed over and 2 queued weighs 7, and
// emptying its queue alone does not bring it back to 0.
uint64_t load(const Pipe *pipe)
{
    return pipe->handed() + pipe->queue();
}

template <typename Test> size_t count(const std::vector<Pipe *> &pipes, Test test)
{
    return static_cast<size_t>(std::count_if(pipes.begin(), pipes.end(), test));
}

// The result counts pipes, not tags: a pipe with three tags adds 1 and calls back three times, one
// without tags adds 1 and calls back not at all.
template <typename Test> size_t count(const std::vector<Pipe *> &pipes, Test test, const Pipes::TagCallback &callback)
{
    size_t result = 0;
    for (const Pipe *pipe : pipes)
    {
        if (!test(pipe)) continue;
        ++result;
        for (const Tag &tag : pipe->tags())
            callback(tag, 1);
    }
    return result;
}

} // namespace

size_t Pipes::connecting() const
{
    // The qualifier is needed: inside the class the plain name finds the member functions, which
    // hide the predicate of the namespace.
    return count(_pipes, Status::connecting);
}

size_t Pipes::idle() const
{
    return count(_pipes, Status::idle);
}

size_t Pipes::connections(const Tag &tag) const
{
    return count(_pipes, [&tag](const Pipe *pipe) { return tagged(pipe, tag); });
}

size_t Pipes::connecting(const Tag &tag) const
{
    return count(_pipes, [&tag](const Pipe *pipe) { return Status::connecting(pipe) && tagged(pipe, tag); });
}

size_t Pipes::idle(const Tag &tag) const
{
    return count(_pipes, [&tag](const Pipe *pipe) { return Status::idle(pipe) && tagged(pipe, tag); });
}

size_t Pipes::connections(const TagCallback &callback) const
{
    return count(
        _pipes, [](const Pipe *) { return true; }, callback);
}

size_t Pipes::connecting(const TagCallback &callback) const
{
    return count(_pipes, Status::connecting, callback);
}

size_t Pipes::idle(const TagCallback &callback) const
{
    return count(_pipes, Status::idle, callback);
}

size_t Pipes::scheduled(double now) const
{
    // The comparison is strict, so a pipe whose time equals now no longer counts as scheduled.
    return count(_pipes, [now](const Pipe *pipe) { return Status::connecting(pipe) && pipe->time() > now; });
}

double Pipes::lastScheduledConnect() const
{
    double latest = 0.0;
    for (const Pipe *pipe : _pipes)
        if (Status::connecting(pipe)) latest = std::max(latest, pipe->time());
    return latest;
}

double Pipes::lastScheduledAttempt() const
{
    double latest = 0.0;
    for (const Pipe *pipe : _pipes)
        if (delivering(pipe)) latest = std::max(latest, pipe->time());
    return latest;
}

size_t Pipes::queue() const
{
    size_t total = 0;
    for (const Pipe *pipe : _pipes)
        total += pipe->queue();
    return total;
}

size_t Pipes::queue(const Tag &tag) const
{
    size_t total = 0;
    for (const Pipe *pipe : _pipes)
        total += pipe->queue(tag);
    return total;
}

size_t Pipes::queue(const std::function<void(const Tag &, size_t)> &callback) const
{
    // Nothing is merged across pipes, so a tag queued in two of them can be reported twice and the
    // receiver has to add up.
    size_t total = 0;
    for (const Pipe *pipe : _pipes)
        total += pipe->queue(callback);
    return total;
}

Pipe *Pipes::extractidle() const
{
    Pipe *best = nullptr;
    double earliest = 0.0;
    for (Pipe *pipe : _pipes)
    {
        if (!Status::idle(pipe)) continue;
        double time = deadline(pipe);
        // On equal deadlines the earlier pipe stays. A pipe with time 100 and no maximum is due at
        // 3700, one with time 200 and a maximum of 60 at 260, so the second is chosen.
        if (best != nullptr && time >= earliest) continue;
        best = pipe;
        earliest = time;
    }
    return best;
}

// Fills the fullest connection still below the minimum before using the next. With a minimum of
// 10, loads 4, 7 and 12 give the one with 7; loads 12, 15 and 11 are all past it, so the least,
// 11, is taken.
bool Pipes::enqueue(const Email::Deliverable &deliverable, unsigned long minimum)
{
    if (_pipes.empty()) return false;
    // With 1 only a load of 0 is below the minimum, so an unused connection comes first and then
    // the least loaded.
    uint64_t m = minimum == 0 ? 1 : minimum;
    Pipe *best = _pipes.front();
    uint64_t b = load(best);
    for (auto it = _pipes.begin() + 1; it != _pipes.end(); ++it)
    {
        uint64_t c = load(*it);
        // On equal loads the earlier connection stays, so a burst fills connections in the order they were made.
        bool better = (c < m) == (b < m) ? (b < m ? c > b : c < b) : c < m;
        if (!better) continue;
        best = *it;
        b = c;
    }
    best->append(deliverable);
    return true;
}

void Pipes::remove(Pipe *pipe)
{
    auto it = std::find(_pipes.begin(), _pipes.end(), pipe);
    if (it != _pipes.end()) _pipes.erase(it);
}

void Pipes::close(Pipe *pipe)
{
    pipe->close();
    // Compares addresses only, so it does nothing if the pipe has already left the list.
    remove(pipe);
}

size_t Pipes::close(const Predicate &predicate)
{
    // Closing may make a pipe report at once; the list is settled before anybody hears of it.
    std::vector<Pipe *> closing;
    // The stable variant keeps the remaining pipes in the order they were made, on which the
    // tie-breaks rely.
    auto kept = std::stable_partition(_pipes.begin(), _pipes.end(), [&](const Pipe *pipe) { return !predicate(pipe); });
    // Copied before the erase, which ends the validity of these iterators.
    closing.assign(kept, _pipes.end());
    _pipes.erase(kept, _pipes.end());
    for (Pipe *pipe : closing)
        pipe->close();
    return closing.size();
}

size_t Pipes::closeconnecting()
{
    return close(Status::connecting);
}

size_t Pipes::closeall()
{
    return close([](const Pipe *pipe) { return Status::connecting(pipe) || Status::idle(pipe); });
}

size_t Pipes::closeidle(unsigned long n)
{
    size_t closed = 0;
    for (; closed < n; ++closed)
    {
        // Each pass searches afresh; it moves on because closing takes the previous choice out of
        // the list.
        Pipe *pipe = extractidle();
        if (pipe == nullptr) break;
        close(pipe);
    }
    return closed;
}

size_t Pipes::closeexpired(double time)
{
    // A deadline equal to the given time does not count as expired: with time 1000 and a maximum
    // of 60, the pipe stays at 1060 and closes at 1061.
    return close([time](const Pipe *pipe) { return Status::idle(pipe) && deadline(pipe) < time; });
}

void Pipes::release()
{
    for (Pipe *pipe : _pipes)
        pipe->release();
}

void Pipes::release(const DomainGroup *group)
{
    for (Pipe *pipe : _pipes)
        pipe->release(group);
    // Has to follow the whole loop, as it judges pipes by their queues being empty.
    unneeded();
}

void Pipes::release(const Tag &tag)
{
    for (Pipe *pipe : _pipes)
        pipe->release(tag);
    unneeded();
}

void Pipes::release(const Tag &tag, const DomainGroup *group)
{
    for (Pipe *pipe : _pipes)
        pipe->release(tag, group);
    unneeded();
}

size_t Pipes::unneeded()
{
    // Opened for messages that are gone, it would greet the server and say QUIT; one that carried mail before
    // stays, as an idle connection would.
    return close([](const Pipe *pipe)
                 { return Status::connecting(pipe) && pipe->queue() == 0 && pipe->handed() == 0; });
}

} // namespace Status
