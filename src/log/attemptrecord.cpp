#include "log/attemptrecord.h"

#include "email/message.h"
#include "ferrolyn/output.h"
#include "ferrolyn/record.h"
#include "foundation/toolbox/datetime.h"
#include "log/json.h"
#include "log/jsonwrapper.h"
#include "tessarin/data.h"

namespace Log
{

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
    data.assignManaged("result", new JsonWrapper(_result));
    data.assign("attempt", Tessarin::VariantValue(integer(_result["attempt"])));
    Norvander::Toolbox::DateTime date(str("time"));
    data.assign("date", Tessarin::VariantValue(date.sql(false)));
}

Ferrolyn::Record AttemptRecord::record() const
{
    Ferrolyn::Record record(identifier);
    record.add(str("time"));
    record.add(str("state"));
    record.add(str("result"));
    record.add(integer(_result["attempt"]));
    record.add(envelope());
    record.add(recipient());
    record.add(str("from"));
    record.add(str("to"));
    record.add(serialised(_message->record.value()["tags"]));
    record.add(numeric("code"));
    record.add(str("status"));
    record.add(str("description"));
    record.add(numeric("messages"));
    record.add(numeric("size"));
    return record;
}

void AttemptRecord::write(Ferrolyn::Output &output) const
{
    output.add(record());
}

} // namespace Log
