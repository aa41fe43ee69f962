#pragma once
// A sink that records every call, for tests about how pieces are passed.
#include "foundation/filter/filter.h"

#include <ostream>
#include <string>
#include <vector>

namespace Norvander::Filter
{
inline std::ostream &operator<<(std::ostream &out, const BufferSize &size)
{
    return out << "{" << size.bytes << ", " << size.characters << "}";
}
} // namespace Norvander::Filter

namespace Harness
{

class Recorder : public Norvander::Filter::Result
{
public:
    struct Call
    {
        const char *data;
        std::string text;
        bool stable;
    };

    using Result::append;
    size_t append(const char *data, size_t size, bool stable) override
    {
        calls.push_back({data, std::string(data, size), stable});
        return size;
    }
    size_t flush() override
    {
        ++flushes;
        return 0;
    }

    std::string text() const
    {
        std::string all;
        for (const Call &call : calls)
            all += call.text;
        return all;
    }
    std::vector<std::string> pieces() const
    {
        std::vector<std::string> all;
        for (const Call &call : calls)
            all.push_back(call.text);
        return all;
    }

    std::vector<Call> calls;
    int flushes = 0;
};

} // namespace Harness
