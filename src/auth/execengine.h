#pragma once
#include "auth/engine.h"

#include <string>

namespace Norvander::Auth::Exec
{

/**
 * Logins decided by a program of the administrator ("exec://program"; without
 * a '/' the program is searched in PATH). Exists for MainLoop and ChildLoop,
 * the loops that learn of child exits. User names starting with '-' are refused
 * without running anything, so they can never pass for an option.
 */
template <typename LoopType> class Engine : public Auth::Engine
{
public:
    /// Seconds a program may take before it is killed and the check refused.
    static constexpr double defaultTimeout = 30.0;

    Engine(LoopType *loop, const char *program, double timeout = defaultTimeout)
        : _loop(loop), _program(program), _timeout(timeout)
    {
    }

    /// Throws std::runtime_error when no pipe or process can be made.
    Operation *authenticate(const char *user, const char *password, Handler *handler) override;

private:
    LoopType *_loop;
    std::string _program;
    double _timeout;
};

} // namespace Norvander::Auth::Exec
