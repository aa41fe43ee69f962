#pragma once

namespace Norvander::Auth::Exec
{

/// One pipe, both ends close-on-exec; -1 marks an end that is closed.
class Pipe
{
public:
    /// Throws std::runtime_error with the system's error text.
    Pipe();
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    virtual ~Pipe();

    int reader() const { return _fds[0]; }
    int writer() const { return _fds[1]; }

    /// Closes the read end.
    void close();
    void closeWriter();

private:
    int _fds[2] = {-1, -1};
};

} // namespace Norvander::Auth::Exec
