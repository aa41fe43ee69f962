#pragma once
#include <cstddef>
#include <string>

namespace Norvander::JSON
{

/// Receives serialised text piece by piece from Value::dumpto, on the calling thread.
class Processor
{
public:
    virtual ~Processor() = default;
    /// One piece; valid only during the call. The results are summed by dumpto.
    virtual size_t process(const char *data, size_t size) = 0;
};

/// Appends every piece to a string of the caller's, which must outlive it.
class Appender final : public Processor
{
public:
    explicit Appender(std::string &target) : _target(target) {}
    size_t process(const char *data, size_t size) override
    {
        _target.append(data, size);
        return size;
    }

private:
    std::string &_target;
};

} // namespace Norvander::JSON
