#pragma once
#include "foundation/logging/listener.h"

namespace Norvander::Logging
{

/// A listener on one log that passes what reaches the target's level into another log, prefixed.
class Forward : public Listener
{
public:
    /// Registers with source. The prefix is not copied (null counts as empty).
    Forward(Log &source, Log &target, const char *prefix);
    ~Forward() override;

    void write(const priority &level, const std::string &text) override;

private:
    Log *_target;
    const char *_prefix;
};

} // namespace Norvander::Logging
