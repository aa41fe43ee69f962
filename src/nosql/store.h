#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Norvander::NoSql::Detail
{

/**
 * The blocking side of a thread-backed engine: one object per thread that uses it.
 * Every call may throw std::runtime_error; the engine then answers the operation
 * with failure and opens the store again for the next one.
 */
class Store
{
public:
    virtual ~Store() = default;
    /// Connects, or makes what the store needs (directories, the table).
    virtual void open() = 0;
    /// The value, unless missing or expired at `now`.
    virtual std::optional<std::string> get(const std::string &key, int64_t now) = 0;
    virtual void set(const std::string &key, std::string_view value, int64_t expiry) = 0;
    /// False when there was no such entry.
    virtual bool remove(const std::string &key) = 0;
    /// Drops the entries expired at `now`.
    virtual void purge(int64_t now) = 0;
};

} // namespace Norvander::NoSql::Detail
