#pragma once
#include "dns/resolver/bits.h"
#include "dns/resolver/config.h"
#include "dns/resolver/handler.h"
#include "dns/resolver/message.h"
#include "dns/resolver/operation.h"

#include <memory>
#include <optional>
#include <string>

namespace DNS
{

class Core;

/**
 * A short name tried under each search path, then as it is. It owns itself and
 * is deleted after its final callback (or by its core when that goes first).
 */
class SearchLookup : public Operation, public Handler
{
public:
    SearchLookup(Core *core, const std::shared_ptr<Config> &config, const char *name, int type, const Bits &bits,
                 Handler *handler);

    /// Whether a first candidate could be started.
    bool started() const { return _candidate != nullptr; }

    const Query &query() const override;
    void cancel() override;

    void onReceived(const Operation *operation, const Response &response) override;
    void onTimeout(const Operation *operation) override;
    void onCancelled(const Operation *operation) override;

private:
    /// Starts the next candidate that can be built; false when none is left.
    bool proceed();
    /// Detaches the user's handler and leaves the core's list.
    Handler *finish();

    Core *_core;
    std::shared_ptr<Config> _config;
    std::string _name;
    size_t _position = 0;
    int _type;
    Bits _bits;
    Operation *_candidate = nullptr;
    std::optional<Response> _cached;
};

} // namespace DNS
