#pragma once
#include <atomic>
#include <memory>
#include <utility>

/**
 * A shared pointer that one thread replaces while others read it: the way an
 * immutable record (a settings group, a snapshot, a certificate set) is
 * published. Readers take a copy and use the record through it without further
 * locking; the record dies with its last copy, which may well be on a reader's
 * thread. Any thread may call any operation.
 */
template <typename T> class AtomicSharedPointer
{
public:
    AtomicSharedPointer() = default;
    explicit AtomicSharedPointer(std::shared_ptr<T> pointer) : _pointer(std::move(pointer)) {}
    AtomicSharedPointer(const AtomicSharedPointer &) = delete;
    AtomicSharedPointer &operator=(const AtomicSharedPointer &) = delete;
    virtual ~AtomicSharedPointer() = default;

    std::shared_ptr<T> load() const { return _pointer.load(); }

    void store(std::shared_ptr<T> pointer)
    {
        // the previous record is released here, after the exchange, so that its
        // destructor never runs inside the atomic's critical section
        auto previous = _pointer.exchange(std::move(pointer));
        previous.reset();
    }

    /// Takes ownership of a newly allocated record.
    void reset(T *record) { store(std::shared_ptr<T>(record)); }

private:
    std::atomic<std::shared_ptr<T>> _pointer;
};
