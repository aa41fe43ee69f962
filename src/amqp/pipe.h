#pragma once

namespace AMQP
{

/// The wake-up of the loop by the resolver thread: one octet, written once. Both ends close with it.
class Pipe
{
    int _fds[2];

public:
    /// Throws std::runtime_error with the system's text when no pipe can be made.
    Pipe();
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    ~Pipe();

    int in() const { return _fds[0]; }
    int out() const { return _fds[1]; }
};

} // namespace AMQP
