#pragma once
#include <string>
#include <vector>

namespace Norvander::Toolbox
{

/// A call stack, innermost frame first: by default the calling thread's at construction.
class Backtrace
{
public:
    /// One frame, from one line of backtrace_symbols. Fields that do not parse stay empty.
    class Item
    {
    public:
        explicit Item(std::string &&line);
        virtual ~Item() = default;

        const std::string &line() const { return _line; }
        /// Demangled when that works, else the raw symbol.
        const std::string &function() const { return _function; }
        const std::string &module() const { return _module; }
        const std::string &offset() const { return _offset; }
        const std::string &address() const { return _address; }

    private:
        std::string _line;
        std::string _function;
        std::string _module;
        std::string _offset;
        std::string _address;
    };

    /// At most this many frames are kept.
    static constexpr int depth = 100;

    Backtrace();
    /// The frames of a stack captured earlier with backtrace(), innermost first, at most `depth` of them.
    Backtrace(void *const *frames, int count);
    virtual ~Backtrace() = default;

    const std::vector<Item> &items() const { return _items; }

private:
    void symbolise(void *const *frames, int count);

    std::vector<Item> _items;
};

} // namespace Norvander::Toolbox
