#pragma once
#include "tessarin/iterator.h"
#include "tessarin/variantvalue.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tessarin
{
class Data;
}

namespace Tessarin::Internal
{

class Escaper;

/**
 * Objects that never move once made, in chunks that double in size. Unlike a
 * std::deque it allocates nothing until the first object: most renderings of a
 * log format make no value, iterator or parameter list at all.
 */
template <typename Item> class Stable
{
public:
    template <typename... Arguments> Item &emplace_back(Arguments &&...arguments)
    {
        if (_chunks.empty() || _chunks.back().size() == _chunks.back().capacity())
        {
            _chunks.emplace_back();
            _chunks.back().reserve(size_t(16) << std::min<size_t>(_chunks.size() - 1, 12));
        }
        return _chunks.back().emplace_back(std::forward<Arguments>(arguments)...);
    }

private:
    std::vector<std::vector<Item>> _chunks;
};

/// The value a name bound to nothing reads as; lives as long as the program.
extern const VariantValue _empty;

/**
 * The state of one rendering, on which the run-time callbacks (callbacks.h)
 * act: the output, the template's own variables and every value, iterator and
 * parameter list the rendering made, all freed together when it ends. One
 * handler serves one rendering on one thread; the data is only read.
 */
class Handler
{
public:
    /// `data` and `escaper` must outlive the handler; `filter`, when set, rewrites every value written out.
    Handler(const Data &data, const Escaper *escaper, void (*filter)(std::string &) = nullptr);
    Handler(const Handler &) = delete;
    Handler &operator=(const Handler &) = delete;
    virtual ~Handler();

    struct cmp_str
    {
        bool operator()(const char *a, const char *b) const { return std::strcmp(a, b) < 0; }
    };

    /// Five decimals, without the zeros and point at the end (2.0 is "2").
    void outputDouble(double value);

    std::string &buffer() { return _buffer; }
    const std::string &error() const { return _error; }

    // For the callbacks.
    const Data &data() const { return _data; }
    const Escaper *escaper() const { return _escaper; }
    void (*filter() const)(std::string &) { return _filter; }
    /// Keeps `value` until the rendering ends and returns it.
    const Value *manage(VariantValue &&value) { return &_managed.emplace_back(std::move(value)); }
    const Value *variable(const char *name, size_t size);
    void bind(const char *name, const Value *value) { _locals.insert_or_assign(name, value); }
    Internal::Iterator *iterator(Tessarin::Iterator *iterator) { return &_iterators.emplace_back(iterator); }
    std::vector<VariantValue> *parameters(size_t count);
    /// The value's text, made once per rendering.
    const std::string &text(const Value *value);
    /// A compiled pattern (Boost.Regex, Perl syntax).
    struct Regex;
    /// Null when the pattern does not compile.
    Regex *compile(const char *pattern, size_t size);
    void release(Regex *regex);
    void fail(const char *message) { _error = message; }
    /// Memory ran out inside a member of the C table, which may not throw: the library's caller throws.
    void exhaust() { _exhausted = true; }
    bool exhausted() const { return _exhausted; }

private:
    // Destroyed from the last to the first: the failure, the texts, the parameter lists, the
    // iterators, the values, the bindings and the output.
    std::string _buffer;
    const Data &_data;
    const Escaper *_escaper;
    void (*_filter)(std::string &);
    std::map<const char *, const Value *, cmp_str> _locals;
    Stable<VariantValue> _managed;
    Stable<Internal::Iterator> _iterators;
    Stable<std::vector<VariantValue>> _parameters;
    std::unordered_map<const Value *, std::string> _strings;
    /// Patterns compiled and not yet released: freed with the rendering, also when it fails halfway.
    std::vector<std::unique_ptr<Regex>> _regexes;
    std::string _error;
    bool _exhausted = false;
};

} // namespace Tessarin::Internal
