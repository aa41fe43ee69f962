#pragma once
#include <thread>

namespace Norvander::Toolbox
{

/// Properties of one running thread; the thread is referred to, not owned.
class ThreadProperties
{
public:
    explicit ThreadProperties(std::thread &thread) : _thread(&thread) {}
    virtual ~ThreadProperties() = default;

    /**
     * Names the thread in the process's thread list. False when the platform has
     * no naming call or refuses the name (Linux allows at most 15 bytes); never
     * throws.
     */
    bool setName(const char *name);

private:
    std::thread *_thread;
};

} // namespace Norvander::Toolbox
