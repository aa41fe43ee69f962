#include "log/attemptrecord.h"

#include "email/message.h"
#include "ferrolyn/output.h"
#include "ferrolyn/record.h"
#include "foundation/toolbox/datetime.h"
#include "log/json.h"
#include "log/jsonwrapper.h"
#include "log/members.h"
#include "tessarin/data.h"
#include "tessarin/variantvalue.h"

#include <cstring>
#include <memory>

namespace Log
{

namespace
{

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
