#pragma once
/*
 * Running in the background. `Daemon::Fork` forks; the starting process stays
 * in its constructor until the child reports its start-up through a pipe (four
 * bytes: a 32-bit status in the machine's order, 0 running, -1 failed), then
 * prints the outcome and ends with that status. The child keeps the terminal,
 * process group, working directory and standard streams it inherited. Used on
 * the start thread only.
 */
#include <chrono>

namespace Daemon
{

class Pipe
{
public:
    /// Both ends -1: closed.
    Pipe() = default;
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    virtual ~Pipe() { close(); }

    /// Makes a new pipe, both ends close-on-exec; throws std::runtime_error with the system's text.
    void open();
    /// Closes each end that is open.
    void close();

    int readEnd() const { return _fds[0]; }
    int writeEnd() const { return _fds[1]; }

private:
    int _fds[2] = {-1, -1};
};

/// The child's side of the start-up report.
class Parent
{
public:
    Parent() = default;
    Parent(const Parent &) = delete;
    Parent &operator=(const Parent &) = delete;
    virtual ~Parent() = default;

    /// Sends the report and closes the pipe; later calls send nothing.
    void exit(int status);

protected:
    Pipe _pipe;
};

class Fork : public Parent
{
public:
    /**
     * Forks and returns only in the child. The starting process waits at most
     * `bound` for the report; it exits 0 after printing where the server runs,
     * or with the reported status, or with 255 after saying that the child
     * ended without a report or sent none in time (the child is left running).
     * Throws std::runtime_error with the system's text when pipe or fork fails.
     */
    explicit Fork(std::chrono::milliseconds bound = std::chrono::seconds(300));
};

} // namespace Daemon
