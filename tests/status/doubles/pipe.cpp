// A connection, until the pipes land: it does nothing on a worker, keeps what the main loop reads in a table the
// tests set, and records what it is asked.
#include "status/doubles/pipe.h"
#include "foundation/json/value.h"
#include "status/base/tags.h"
#include "status/domains/domain.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/root/root.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>

namespace Doubles
{

namespace
{

// Keeps each pipe's facts in a map outside the pipe object, with a hash index for fast lookup and
// a vector for creation order. The constructor enters a pipe in all three and the destructor
// removes it from them. In between, the pipe's methods and the tests reach the same facts through
// `facts`, so what a test sets is what the main loop reads. The worker's callbacks are empty and
// change none of it.
std::map<const Status::Pipe *, PipeFacts> &table()
{
    static std::map<const Status::Pipe *, PipeFacts> table;
    return table;
}

/*
 * An open-addressing index over the table, so that reading a fact costs about what reading a member through an
 * out-of-line accessor does: the throttle benchmark measures the pair, not this double.
 */
struct Slot
{
    // Null marks a free slot, which is where probing stops.
    const Status::Pipe *pipe = nullptr;
    // Points into the map's node, which stays in place while other pipes come and go.
    PipeFacts *facts = nullptr;
};

// 4096, a power of two so that masking with `slots - 1` wraps a position around. It is tied to the
// shift in `home`: 12 index bits are what remains of 64 after shifting by 52, so the two must
// change together.
constexpr size_t slots = size_t(1) << 12;

Slot *index()
{
    static Slot index[slots];
    return index;
}

size_t home(const Status::Pipe *pipe)
{
    // Drops the low four address bits, which alignment tends to make equal, then multiplies and
    // keeps the top 12 bits of the 64-bit product, giving 0 to 4095.
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(pipe) >> 4) * 0x9E3779B97F4A7C15ull >> 52);
}

void enter(const Status::Pipe *pipe, PipeFacts *facts)
{
    // The constructor has already put the new pipe in the table, so 2048 pipes fit and the 2049th
    // throws. Keeping half the slots free guarantees that every probe meets an empty one.
    if (table().size() > slots / 2) throw std::length_error("too many pipes alive");
    size_t i = home(pipe);
    while (index()[i].pipe != nullptr)
        i = (i + 1) & (slots - 1);
    index()[i] = Slot{pipe, facts};
}

/// Linear probing's deletion by backward shift: no tombstones, so lookups stay short.
void leave(const Status::Pipe *pipe)
{
    Slot *table = index();
    size_t i = home(pipe);
    // The pipe must be in the index, since this loop ends only at its slot.
    while (table[i].pipe != pipe)
        i = (i + 1) & (slots - 1);
    table[i] = Slot();
    // Walks the rest of the cluster up to the first free slot; `i` is the hole to fill, `j` the
    // entry looked at.
    for (size_t j = (i + 1) & (slots - 1); table[j].pipe != nullptr; j = (j + 1) & (slots - 1))
    {
        size_t k = home(table[j].pipe);
        // An entry may move back unless its home lies after the hole and up to `j`, counted around
        // the end. With the hole at 5 and `j` at 7, home 4 moves, but home 6 stays, because a
        // lookup starting at 6 would never visit 5. The second form covers a wrapped cluster: hole
        // 4095, `j` 1, home 4094 moves and home 0 stays.
        bool movable = i <= j ? (k <= i || k > j) : (k <= i && k > j);
        if (!movable) continue;
        table[i] = table[j];
        table[j] = Slot();
        // The moved entry leaves a new hole, and the scan goes on from there.
        i = j;
    }
}

std::vector<Status::Pipe *> &alive()
{
    static std::vector<Status::Pipe *> alive;
    return alive;
}

bool tagged(const Email::Deliverable &deliverable, const Status::Tag &tag)
{
    Status::Tags tags(deliverable.tags());
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

template <typename Drop> void drop(const Status::Pipe *pipe, Drop test)
{
    auto &queue = facts(pipe).queue;
    // Keeps the remaining messages in their order.
    queue.erase(std::remove_if(queue.begin(), queue.end(), test), queue.end());
}

} // namespace

PipeFacts &facts(const Status::Pipe *pipe)
{
    const Slot *table = index();
    // Stops at the first free slot, which is correct only because `leave` closes the gaps it
    // makes.
    for (size_t i = home(pipe); table[i].pipe != nullptr; i = (i + 1) & (slots - 1))
        if (table[i].pipe == pipe) return *table[i].facts;
    throw std::out_of_range("not a pipe of the doubles");
}

const std::vector<Status::Pipe *> &pipes()
{
    return alive();
}

void destroyPipes()
{
    // Each destructor takes its pipe out of this vector, so the loop asks for the last one afresh
    // instead of iterating. The newest pipe goes first.
    while (!alive().empty())
        delete alive().back();
}

Capacity::Connection &connection()
{
    static Capacity::Connection connection;
    return connection;
}

} // namespace Doubles

namespace Status
{

namespace
{

const Capacity::Connection *settings(PipePair *group)
{
    // Pipes without a pair share one settings object, so a test's change to it reaches them all.
    return group != nullptr ? &group->connection() : &Doubles::connection();
}

bool skipping(PipeOwner *mtaip, const Email::Smarthost &smarthost)
{
    return mtaip != nullptr && mtaip->nostarttls(smarthost);
}

} // namespace

Pipe::Pipe(PipeRoot *, const std::shared_ptr<MtaInfo> &mtainfo, PipeOwner *mtaip, double time,
           const Norvander::Dns::Hostname &hostname, const Email::Smarthost &smarthost, PipePair *group,
           const Tags &tags)
    : Smtp::Sender(mtainfo, mtaip, smarthost, hostname, group, settings(group), tags, skipping(mtaip, smarthost))
{
    // Creates the default facts. This has to precede `enter`, which counts the table and stores
    // the entry's address.
    auto &facts = Doubles::table()[this];
    Doubles::enter(this, &facts);
    facts.time = time;
    // Copied from the base once it is built, so the facts start from what it was constructed with.
    facts.nostarttls = Smtp::Sender::nostarttls();
    Doubles::alive().push_back(this);
}

Pipe::~Pipe()
{
    // The index slot goes before the map entry it points to.
    Doubles::leave(this);
    Doubles::table().erase(this);
    auto &alive = Doubles::alive();
    alive.erase(std::find(alive.begin(), alive.end(), this));
}

void Pipe::onExpired() {}
void Pipe::process(Threads::Context *) {}
void Pipe::onConnected(const Smtp::Client *, const Smtp::Features &) {}
void Pipe::onSecured(const Smtp::Client *, const Norvander::Network::TcpSocket *) {}
void Pipe::onSecureFailed(const Smtp::Client *, const Norvander::Network::TcpSocket *) {}
void Pipe::onConfirmedDelivery(const Smtp::Client *, const Smtp::Multiline &) {}
void Pipe::onUnconfirmedDelivery(const Smtp::Client *) {}
void Pipe::onReusable(const Smtp::Client *) {}
void Pipe::onInvalid(const Smtp::Client *) {}
void Pipe::onReset(const Smtp::Client *) {}
void Pipe::onPatterns(const Smtp::Client *, const Smtp::Answer &, const std::shared_ptr<const Responses::Matches> &) {}
void Pipe::onCapacity(const Smtp::Client *, const Smtp::Answer &, const Capacity::Reduced *) {}
void Pipe::onClosed(Smtp::Client *) {}
void Pipe::onLost(Smtp::Client *) {}
void Pipe::onError(const Smtp::Client *, Result::State, Result::Internal) {}
void Pipe::onError(const Smtp::Client *, Result::State, Result::Type, const Smtp::Multiline &) {}
void Pipe::onError(const Smtp::Client *, Result::State, Result::Type, const char *, size_t) {}
void Pipe::onReschedule(const Smtp::Client *, long) {}
void Pipe::report() {}

bool Pipe::send(const Email::Deliverable &, const Tags &, double time)
{
    auto &facts = Doubles::facts(this);
    // A new pipe is in the created state, so a test must set it idle before a send is accepted. A
    // refusal changes and records nothing.
    if (facts.state != Status::idle) return false;
    facts.state = Status::delivering;
    facts.time = time;
    ++facts.handed;
    facts.calls.push_back("send");
    return true;
}

bool Pipe::extend(const Email::Deliverable &deliverable)
{
    auto &facts = Doubles::facts(this);
    // The one added stands for the message already sent: if `runlength` were 10, nine extensions
    // would fit and the tenth be refused.
    if (facts.run.size() + 1 >= runlength) return false;
    facts.run.push_back(deliverable);
    ++facts.handed;
    facts.calls.push_back("extend");
    return true;
}

bool Pipe::close()
{
    auto &facts = Doubles::facts(this);
    // Works from any state and keeps the pipe alive; it stays listed until it is destroyed.
    facts.state = Status::closed;
    facts.calls.push_back("close");
    return true;
}

void Pipe::transfer(const Instruction &) {}

void Pipe::append(const Email::Deliverable &deliverable)
{
    Doubles::facts(this).queue.push_back(deliverable);
}

bool Pipe::usable(const Email::Deliverable &deliverable, const Capacity::Connection &, bool) const
{
    const auto &facts = Doubles::facts(this);
    return !facts.usable || facts.usable(deliverable);
}

Email::Deliverable Pipe::front() const
{
    const auto &queue = Doubles::facts(this).queue;
    return queue.empty() ? Email::Deliverable() : queue.front();
}

void Pipe::pop()
{
    auto &queue = Doubles::facts(this).queue;
    if (!queue.empty()) queue.pop_front();
}

size_t Pipe::queue() const
{
    return Doubles::facts(this).queue.size();
}

size_t Pipe::queue(const Tag &tag) const
{
    const auto &queue = Doubles::facts(this).queue;
    return static_cast<size_t>(std::count_if(queue.begin(), queue.end(),
                                             [&](const Email::Deliverable &d) { return Doubles::tagged(d, tag); }));
}

size_t Pipe::queue(const std::function<void(const Tag &, size_t)> &callback) const
{
    const auto &queue = Doubles::facts(this).queue;
    // Reports 1 per tag and message, leaving the summing to the callback. A message with two tags
    // gives two calls but counts once in the result.
    for (const auto &deliverable : queue)
        for (const Tag &tag : Tags(deliverable.tags()))
            callback(tag, 1);
    return queue.size();
}

void Pipe::release()
{
    Doubles::facts(this).queue.clear();
}

void Pipe::release(const Tag &tag)
{
    Doubles::drop(this, [&](const Email::Deliverable &d) { return Doubles::tagged(d, tag); });
}

void Pipe::release(const DomainGroup *group)
{
    // Groups are compared by identity, not by name.
    Doubles::drop(this, [&](const Email::Deliverable &d) { return d.domain()->group() == group; });
}

void Pipe::release(const Tag &tag, const DomainGroup *group)
{
    Doubles::drop(this,
                  [&](const Email::Deliverable &d) { return d.domain()->group() == group && Doubles::tagged(d, tag); });
}

Pipe::Status Pipe::state() const
{
    return Doubles::facts(this).state;
}

double Pipe::time() const
{
    return Doubles::facts(this).time;
}

uint64_t Pipe::handed() const
{
    return Doubles::facts(this).handed;
}

uint64_t Pipe::sent() const
{
    return Doubles::facts(this).sent;
}

uint64_t Pipe::counted() const
{
    return Doubles::facts(this).counted;
}

void Pipe::counted(uint64_t bytes)
{
    Doubles::facts(this).counted = bytes;
}

bool Pipe::securefailed() const
{
    return Doubles::facts(this).securefailed;
}

std::shared_ptr<const Responses::Matches> Pipe::matches() const
{
    return Doubles::facts(this).matches;
}

} // namespace Status
