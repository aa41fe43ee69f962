#pragma once
#include "foundation/logging/listener.h"
#include "foundation/logging/options.h"

#include <memory>
#include <vector>

namespace Norvander::Logging
{

/**
 * The destinations that options ask for, attached to one log: standard output
 * (also whenever it is a terminal), standard error, syslog, then each file.
 * Destroyed in creation order, each deregistering first; must go before the log.
 */
class Listeners
{
public:
    /**
     * A missing file is created with mode 0640 and, when user names an account,
     * handed to it. Throws what a destination's constructor throws, after
     * destroying the ones already made.
     */
    Listeners(Log &log, const Options &options, const char *user);
    Listeners(const Listeners &) = delete;
    Listeners &operator=(const Listeners &) = delete;
    virtual ~Listeners();

    const std::vector<std::unique_ptr<Listener>> &listeners() const { return _listeners; }

private:
    void clear();

    std::vector<std::unique_ptr<Listener>> _listeners;
};

} // namespace Norvander::Logging
