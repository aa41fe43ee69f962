#pragma once
// How the attempt log's record, line and live view read a result: in one walk of its members.
#include "foundation/json/function.h"
#include "foundation/json/value.h"
#include "log/json.h"

#include <cstdint>
#include <cstring>

namespace Log
{

/**
 * The result members that the record and the live view hold, found in one pass over the result: a lookup by name
 * walks all members of the object, and each of them needs eleven or more. The values are shared, not copied.
 */
class Members
{
public:
    enum Name
    {
        Time,
        State,
        Result,
        Attempt,
        From,
        To,
        Code,
        Status,
        Description,
        Messages,
        Size,
        Pool,
        Count
    };

    explicit Members(const Norvander::JSON::Value &result)
    {
        // The library's own walk: a handle is taken only of the members kept.
        namespace function = Norvander::JSON::function;
        if (result.type() != fjson_type_object) return;
        auto end = function::iter_end(result.object());
        for (auto it = function::iter_begin(result.object()); !function::iter_equal(&it, &end);
             function::iter_next(&it))
        {
            const int found = index(function::iter_peek_name(&it));
            if (found < 0) continue;
            _values[found] = Norvander::JSON::Value::share(function::iter_peek_value(&it));
            _present[found] = true;
        }
    }

    /// The member of a name that the template gives (not NUL-terminated); false when it is none of these.
    bool find(const char *name, size_t size, Norvander::JSON::Value &value) const
    {
        char copy[12];
        if (size == 0 || size >= sizeof copy) return false;
        std::memcpy(copy, name, size);
        copy[size] = '\0';
        const int found = index(copy);
        if (found < 0) return false;
        value = _values[found];
        return true;
    }

    bool present(Name name) const { return _present[name]; }
    const Norvander::JSON::Value &value(Name name) const { return _values[name]; }
    /// As `AttemptRecord::str`.
    const char *str(Name name) const { return _values[name].c_str(); }
    /// As `AttemptRecord::numeric`.
    int64_t numeric(Name name) const { return _present[name] ? integer(_values[name]) : -1; }
    /// Counted, but 0 when absent.
    int64_t counted(Name name) const { return integer(_values[name]); }

private:
    static int index(const char *name)
    {
        auto is = [name](const char *candidate, Name found) { return std::strcmp(name, candidate) == 0 ? found : -1; };
        switch (name[0])
        {
        case 'a':
            return is("attempt", Attempt);
        case 'c':
            return is("code", Code);
        case 'd':
            return is("description", Description);
        case 'f':
            return is("from", From);
        case 'm':
            return is("messages", Messages);
        case 'p':
            return is("pool", Pool);
        case 'r':
            return is("result", Result);
        case 's':
            if (std::strcmp(name, "size") == 0) return Size;
            if (std::strcmp(name, "state") == 0) return State;
            return is("status", Status);
        case 't':
            return std::strcmp(name, "time") == 0 ? Time : is("to", To);
        default:
            return -1;
        }
    }

    Norvander::JSON::Value _values[Count];
    bool _present[Count] = {};
};

} // namespace Log
