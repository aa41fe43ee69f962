#pragma once
#include <string>
#include <vector>

namespace Norvander::Toolbox
{

/// The call stack of the calling thread at construction, innermost frame first.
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

    Backtrace();
    virtual ~Backtrace() = default;

    const std::vector<Item> &items() const { return _items; }

private:
    std::vector<Item> _items;
};

} // namespace Norvander::Toolbox
