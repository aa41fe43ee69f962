/*
 * Wraps a POSIX read-write lock whose shared or exclusive hold lasts as long as a guard object
 * lives. Guards reach the native lock through a pointer, so the lock must outlive them.
 */
#pragma once
#include <pthread.h>
#include <stdexcept>

namespace Norvander::Toolbox
{

/// Many readers or one writer. Not recursive: a thread must not take it twice.
class ReadWriteLock
{
public:
    ReadWriteLock()
    {
        if (pthread_rwlock_init(&_lock, nullptr) != 0) throw std::runtime_error("failed to allocate lock");
    }
    // Neither copied nor moved: guards and waiting threads refer to the native lock by its
    // address.
    ReadWriteLock(const ReadWriteLock &) = delete;
    ReadWriteLock &operator=(const ReadWriteLock &) = delete;
    virtual ~ReadWriteLock() { pthread_rwlock_destroy(&_lock); }

    pthread_rwlock_t *native() { return &_lock; }

private:
    pthread_rwlock_t _lock;
};

class ReadLock
{
public:
    explicit ReadLock(ReadWriteLock &lock) : _lock(&lock)
    {
        // A throw here leaves the guard unconstructed, so its destructor does not run and never
        // unlocks what was not locked.
        if (pthread_rwlock_rdlock(_lock->native()) != 0) throw std::runtime_error("failed to lock");
    }
    ReadLock(const ReadLock &) = delete;
    ReadLock &operator=(const ReadLock &) = delete;
    virtual ~ReadLock() { pthread_rwlock_unlock(_lock->native()); }

private:
    ReadWriteLock *_lock;
};

// Exclusive hold: waits until the readers and any other writer have let go.
class WriteLock
{
public:
    explicit WriteLock(ReadWriteLock &lock) : _lock(&lock)
    {
        if (pthread_rwlock_wrlock(_lock->native()) != 0) throw std::runtime_error("failed to lock");
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;
    virtual ~WriteLock() { pthread_rwlock_unlock(_lock->native()); }

private:
    ReadWriteLock *_lock;
};

} // namespace Norvander::Toolbox
