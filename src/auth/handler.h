#pragma once

namespace Norvander::Auth
{

class Operation;

/**
 * Whoever asks for a login check. Exactly one of the two callbacks is called,
 * from the engine's loop and never from inside authenticate(); the operation
 * passed is the one authenticate() returned and is freed right after the call.
 * The handler must outlive its check or cancel the operation before it goes.
 */
class Handler
{
public:
    virtual void onSuccess(const Operation *operation) = 0;
    /// Refused, or the check could not be completed.
    virtual void onFailed(const Operation *operation) = 0;

protected:
    ~Handler() = default;
};

} // namespace Norvander::Auth
