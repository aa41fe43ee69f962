#pragma once
/*
 * The watchdog of the server's teardown. Once the main loop has ended, the
 * components are destroyed one after another; one that hangs (a thread that
 * never joins, a peer that never answers) would keep the process alive without
 * serving anything. The aborter's own detached thread waits out the bound and
 * then aborts the process; when the teardown ends the process first, the
 * thread dies with it. It shares nothing with the application.
 */
#include <thread>

class Aborter
{
public:
    /// Starts the detached "aborter" thread, which aborts the process `seconds` from now.
    explicit Aborter(unsigned seconds = 300);
    Aborter(const Aborter &) = delete;
    Aborter &operator=(const Aborter &) = delete;
    virtual ~Aborter() = default;

private:
    std::thread _thread;
};
