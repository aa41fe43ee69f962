#pragma once
/*
 * Counting wrappers: they forward every request to inner resources, count the
 * answers still due (plus one, released by run()), record the runtime errors
 * that the callers' callbacks throw, and delete themselves when the count
 * reaches 0, reporting the errors from their destructor. Always made with new;
 * the maker must not touch one after calling run(). One thread: the thread on
 * which the inner resources answer.
 */
#include "responsive/errors.h"
#include "responsive/resources.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace Norvander::Responsive
{

class CountedResources : public Resources
{
public:
    using Final = std::function<void(const std::vector<std::string> &errors)>;

    CountedResources(Resources *inner, Final final) : _inner(inner), _final(std::move(final)) {}

    void get(const char *url, const ResourceCallback &callback) override;
    void image(const char *src, const ResourceCallback &callback) override;
    void dimension(const char *src, const DimensionCallback &callback) override;
    void run() override { release(); }
    /// Records an error of the caller's own, reported with the others.
    void append(const std::exception &error) { _errors.emplace_back(error.what()); }

protected:
    /// The final callback runs here, when it holds a target.
    ~CountedResources() override;

private:
    template <typename Callback> auto wrap(Callback callback);
    void release();

    Resources *_inner;
    int32_t _pending = 1;
    Final _final;
    std::vector<std::string> _errors;
};

class WrappedResources : public Resources
{
public:
    using Final = std::function<void(const Errors &errors)>;

    WrappedResources(Final final, Resources *inner) : _final(std::move(final)), _inner(inner) {}

    void get(const char *url, const ResourceCallback &callback) override;
    void image(const char *src, const ResourceCallback &callback) override;
    void dimension(const char *src, const DimensionCallback &callback) override;
    void run() override { release(); }

protected:
    /// The final callback always runs here.
    ~WrappedResources() override;

    /// Work of the owner's own that must end before the wrapper goes: one count more, given back by release().
    void hold() { ++_pending; }
    void release();

    Final _final;
    Resources *_inner;
    Errors _errors;

private:
    template <typename Callback> auto wrap(Callback callback);

    int32_t _pending = 1;
};

} // namespace Norvander::Responsive
