#include "log/attemptrecord.h"

#include "email/message.h"
#include "ferrolyn/output.h"
#include "ferrolyn/record.h"
#include "foundation/toolbox/datetime.h"
#include "log/json.h"
#include "log/jsonwrapper.h"
#include "tessarin/data.h"
#include "tessarin/variantvalue.h"

#include <cstring>
#include <memory>

namespace Log
{

namespace
{

// The result members that the record holds, found in one pass over the result: a lookup by name walks all
// members of the object, and the record needs eleven of them.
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
        Count
    };

    explicit Members(const Norvander::JSON::Value &result)
    {
        // The library's own walk: a handle is taken only of the members kept.
        namespace function = Norvander::JSON::function;
        if (result.type() != fjson_type_object) return;
        auto end = function::iter_end(result.object());
        for (auto it = function::iter_begin(result.object()); !function::iter_equal(&it, &end); function::iter_next(&it))
        {
            const int found = index(function::iter_peek_name(&it));
            if (found < 0) continue;
            _values[found] = Norvander::JSON::Value::share(function::iter_peek_value(&it));
            _present[found] = true;
        }
    }

    /// The member of a name that the template gives (not NUL-terminated); false when it is none of the eleven.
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

/**
 * The result as the line template sees it: its eleven members come from the one pass, which the line needs anyway,
 * instead of one walk of the result per member; any other name is looked up as usual.
 */
class ResultWrapper : public JsonWrapper
{
public:
    explicit ResultWrapper(const Norvander::JSON::Value &result) : JsonWrapper(result), _members(result) {}

    const Members &members() const { return _members; }

    Tessarin::VariantValue member(const char *name, size_t size) const override
    {
        Norvander::JSON::Value value;
        if (_members.find(name, size, value)) return std::make_shared<JsonWrapper>(value);
        return JsonWrapper::member(name, size);
    }
    using JsonWrapper::member;

private:
    Members _members;
};

} // namespace

int64_t AttemptRecord::numeric(const char *name) const
{
    if (!_result.contains(name)) return -1;
    return integer(_result[name]);
}

const std::string &AttemptRecord::envelope() const
{
    return _message->envelope.utf8();
}

const std::string &AttemptRecord::recipient() const
{
    return _message->recipient.utf8();
}

void AttemptRecord::write(Tessarin::Data &data) const
{
    data.assignManaged("email", new JsonWrapper(_message->record.value()));
    auto *result = new ResultWrapper(_result);
    const Members &members = result->members();
    data.assignManaged("result", result);
    data.assign("attempt", Tessarin::VariantValue(members.counted(Members::Attempt)));
    Norvander::Toolbox::DateTime date(members.str(Members::Time));
    data.assign("date", Tessarin::VariantValue(date.sql(false)));
}

Ferrolyn::Record AttemptRecord::record() const
{
    const Members members(_result);
    Ferrolyn::Record record(identifier);
    record.add(members.str(Members::Time));
    record.add(members.str(Members::State));
    record.add(members.str(Members::Result));
    record.add(members.counted(Members::Attempt));
    record.add(envelope());
    record.add(recipient());
    record.add(members.str(Members::From));
    record.add(members.str(Members::To));
    record.add(serialised(_message->record.value()["tags"]));
    record.add(members.numeric(Members::Code));
    record.add(members.str(Members::Status));
    record.add(members.str(Members::Description));
    record.add(members.numeric(Members::Messages));
    record.add(members.numeric(Members::Size));
    return record;
}

void AttemptRecord::write(Ferrolyn::Output &output) const
{
    output.add(record());
}

} // namespace Log
