/*
 * Forwards requests to the inner resources with each caller's callback wrapped in guarded(). An
 * answer runs the caller's code, stores a thrown std::runtime_error, then calls release(), which
 * deletes the wrapper at count 0. The two classes follow the same path but keep errors
 * differently: plain strings in one, an Errors object in the other.
 */
#include "responsive/countedresources.h"

#include <stdexcept>

namespace Norvander::Responsive
{

namespace
{

// The wrapper callback: the caller's answer, a thrown runtime error recorded, then one answer less.
template <typename Callback, typename Record, typename Release>
auto guarded(Callback callback, Record record, Release release)
{
    return [callback, record, release](const auto &answer)
    {
        try
        {
            callback(answer);
        }
        catch (const std::runtime_error &error)
        {
            record(error);
        }
        // Must come last: it may delete the wrapper that record writes to.
        release();
    };
}

} // namespace

// Stands ahead of its callers because its deduced return type must be known where they use it.
template <typename Callback> auto CountedResources::wrap(Callback callback)
{
    // Raised before the inner call, so an immediate answer cannot reach 0. One get() takes the
    // count from 1 to 2; its answer and run() bring it to 0 in either order.
    ++_pending;
    return guarded(
        callback, [this](const std::runtime_error &error) { _errors.emplace_back(error.what()); },
        [this] { release(); });
}

void CountedResources::get(const char *url, const ResourceCallback &callback)
{
    _inner->get(url, wrap(callback));
}

void CountedResources::image(const char *src, const ResourceCallback &callback)
{
    _inner->image(src, wrap(callback));
}

void CountedResources::dimension(const char *src, const DimensionCallback &callback)
{
    _inner->dimension(src, wrap(callback));
}

void CountedResources::release()
{
    if (--_pending == 0) delete this;
}

CountedResources::~CountedResources()
{
    if (_final) _final(_errors);
}

template <typename Callback> auto WrappedResources::wrap(Callback callback)
{
    ++_pending;
    return guarded(
        callback, [this](const std::runtime_error &error) { _errors.append(error); }, [this] { release(); });
}

void WrappedResources::get(const char *url, const ResourceCallback &callback)
{
    _inner->get(url, wrap(callback));
}

void WrappedResources::image(const char *src, const ResourceCallback &callback)
{
    _inner->image(src, wrap(callback));
}

void WrappedResources::dimension(const char *src, const DimensionCallback &callback)
{
    _inner->dimension(src, wrap(callback));
}

void WrappedResources::release()
{
    if (--_pending == 0) delete this;
}

WrappedResources::~WrappedResources()
{
    _final(_errors);
}

} // namespace Norvander::Responsive
