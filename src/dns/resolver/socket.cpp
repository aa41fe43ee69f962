#include "dns/resolver/socket.h"

#include "dns/resolver/message.h"
#include "dns/resolver/processor.h"

#include <optional>
#include <stdexcept>

namespace DNS
{

void Socket::received(const Ip &server, std::vector<unsigned char> &&bytes)
{
    _received.emplace_back(server, std::move(bytes));
    _handler->onActive(this);
}

size_t Socket::process(size_t max)
{
    Watcher self(this), pool(_handler);
    size_t count = 0;
    while (count < max && self.valid() && pool.valid() && !_received.empty())
    {
        // Taken out of the list first: the bytes must outlive a callback that
        // destroys this socket together with the whole context.
        auto [server, bytes] = std::move(_received.front());
        _received.pop_front();
        std::optional<Response> response;
        try
        {
            response.emplace(bytes.data(), bytes.size());
        }
        catch (const std::runtime_error &)
        {
            continue;
        }
        onReceivedId(response->id());
        if (!self.valid() || !pool.valid()) break;

        // Lookups to one server may have drawn the same identifier; the answer
        // goes to the first of them whose question it answers (the others ignore
        // it), so a clash does not cost the other lookup its answer.
        // The common case, one lookup waiting, needs no list of candidates.
        if (Processor *only = single(response->id(), server))
        {
            if (only->onReceived(server, *response)) ++count;
            continue;
        }
        for (Processor *processor : waiting(response->id(), server))
        {
            if (!subscribed(processor, server, response->id())) continue;
            if (processor->onReceived(server, *response))
            {
                ++count;
                break;
            }
            if (!self.valid() || !pool.valid()) return count;
        }
    }
    return count;
}

} // namespace DNS
