#pragma once

namespace AMQP
{

/// The wake-up of the loop by the resolver thread: one octet, written once.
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
    bool notify();
};

} // namespace AMQP
