#pragma once
// A sink that records every call, for tests about how pieces are passed.
#include "foundation/filter/filter.h"
#include "foundation/filter/string.h"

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

/// Runs the pieces through a fresh Stage(sink, args...) and returns the output after its destruction.
template <typename Stage, typename... Args> std::string through(const std::vector<std::string> &pieces, Args... args)
{
    std::string out;
    Norvander::Filter::String sink(&out);
    {
        Stage stage(&sink, args...);
        for (const std::string &piece : pieces)
            stage.append(piece);
    }
    return out;
}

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
