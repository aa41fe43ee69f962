#pragma once
#include <cstddef>
#include <new>

namespace Norvander::CSS
{

/**
 * An allocator that keeps up to 256 freed single objects per thread for the next
 * allocation of that type. Declaration lists are built and dropped once per style
 * attribute, a node per property, and the C library's own per-thread cache keeps
 * only seven blocks of a size. Stateless: any two compare equal, and an object may
 * be freed on another thread than the one that allocated it.
 */
template <typename T> class Recycler
{
public:
    using value_type = T;

    Recycler() = default;
    template <typename U> Recycler(const Recycler<U> &) {}

    T *allocate(size_t n)
    {
        Pool *pool = Pool::current;
        if (n == 1 && pool != nullptr && pool->free != nullptr)
        {
            Free *block = pool->free;
            pool->free = block->next;
            --pool->count;
            return reinterpret_cast<T *>(block);
        }
        if (pool == nullptr) Pool::start();
        return static_cast<T *>(::operator new(n * sizeof(T)));
    }

    void deallocate(T *pointer, size_t n)
    {
        // without a pool (none made yet, or it went with its thread) blocks go straight back
        Pool *pool = Pool::current;
        if (n == 1 && pool != nullptr && pool->count < 256)
        {
            Free *block = reinterpret_cast<Free *>(pointer);
            block->next = pool->free;
            pool->free = block;
            ++pool->count;
            return;
        }
        ::operator delete(pointer);
    }

    template <typename U> bool operator==(const Recycler<U> &) const { return true; }

private:
    static_assert(sizeof(T) >= sizeof(void *), "a freed object holds the link to the next one");

    struct Free
    {
        Free *next;
    };

    struct Pool
    {
        Free *free = nullptr;
        size_t count = 0;
        /// This thread's pool while it lives; read on every call, so a plain pointer.
        static constinit inline thread_local Pool *current = nullptr;
        /// Set when the thread's pool went: objects freed or made after that bypass it.
        static constinit inline thread_local bool ended = false;

        ~Pool()
        {
            current = nullptr;
            ended = true;
            while (free != nullptr)
            {
                Free *next = free->next;
                ::operator delete(free);
                free = next;
            }
        }

        static void start()
        {
            if (ended) return;
            static thread_local Pool pool;
            current = &pool;
        }
    };
};

} // namespace Norvander::CSS
