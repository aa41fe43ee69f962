/*
 * Tries the candidates for one name in turn, each as a query on the core with this object as its
 * handler. A response either starts the next candidate through proceed() or ends the search. Every
 * ending takes the same order: finish() detaches the user's handler, that handler is called, and
 * the object deletes itself.
 */
#include "dns/resolver/searchlookup.h"

#include "dns/resolver/core.h"

#include <limits>

namespace DNS
{

namespace
{
// Value of _position once the bare name has been taken, which makes proceed() return false.
constexpr size_t issued = std::numeric_limits<size_t>::max();
} // namespace

SearchLookup::SearchLookup(Core *core, const std::shared_ptr<Config> &config, const char *name, int type,
                           const Bits &bits, Handler *handler)
    : Operation(handler), _core(core), _config(config), _name(name), _type(type), _bits(bits)
{
    proceed();
}

const Query &SearchLookup::query() const
{
    return _candidate->query();
}

void SearchLookup::cancel()
{
    // After finish() the handler is null, so a cancel from inside the final callback does nothing.
    if (_handler != nullptr && _candidate != nullptr) _candidate->cancel();
}

bool SearchLookup::proceed()
{
    // A candidate that cannot be built (too long with its search path) is skipped.
    while (_position != issued)
    {
        std::string candidate;
        if (_position < _config->searchpaths() && !_config->searchpath(_position).empty())
            candidate = _name + "." + _config->searchpath(_position++);
        else
        {
            candidate = _name;
            _position = issued;
        }
        if (Operation *operation = _core->query(_config, candidate.c_str(), _type, _bits, this))
        {
            _candidate = operation;
            return true;
        }
    }
    return false;
}

Handler *SearchLookup::finish()
{
    Handler *handler = _handler;
    _handler = nullptr;
    _core->forget(this);
    return handler;
}

void SearchLookup::onReceived(const Operation *, const Response &response)
{
    int code = response.rcode();
    // Code 3 says the name does not exist. With no candidate left it falls through to the final
    // report.
    if (code == 3 && proceed()) return;
    if (response.records(ns_s_an, _type, 1) == 0)
    {
        // Kept before the next candidate starts; an answer without records of
        // the type still tells that the name exists there.
        bool cache = !_cached && code == 0;
        if (cache) _cached.emplace(response);
        if (proceed()) return;
        if (cache) _cached.reset();
    }
    Handler *handler = finish();
    handler->onReceived(this, code == 3 && _cached ? *_cached : response);
    delete this;
}

void SearchLookup::onTimeout(const Operation *)
{
    // A timeout ends the whole search; the remaining candidates are not tried.
    Handler *handler = finish();
    handler->onTimeout(this);
    delete this;
}

void SearchLookup::onCancelled(const Operation *)
{
    Handler *handler = finish();
    handler->onCancelled(this);
    delete this;
}

} // namespace DNS
