#include "spool/task.h"

#include "config/spool.h"
#include "email/extracted.h"
#include "email/jsonaddress.h"
#include "email/received.h"
#include "foundation/toolbox/utf8.h"
#include "spool/aside.h"
#include "spool/file.h"
#include "spool/inbox.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Spool
{

namespace
{

/// The "extracted" form of an address given as a JSON string: null when there is none or it is not strictly valid.
Norvander::JSON::Value extracted(const Norvander::JSON::Value &address)
{
    Email::JsonAddress parsed(address, true);
    return Email::Extracted(parsed.address()).value();
}

std::optional<std::string> owner(int descriptor)
{
    struct stat status;
    if (descriptor < 0 || fstat(descriptor, &status) != 0) return std::nullopt;
    passwd entry, *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(status.st_uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return std::string(found->pw_name);
}

} // namespace

MetaData::MetaData(const std::string &path, size_t size, int descriptor) : Norvander::JSON::Value(fjson_type_object)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return;
    // names are bytes, and one that is not UTF-8 would make the whole record unreadable to strict readers; the file
    // itself keeps its name
    set("directory", Norvander::JSON::Value(Norvander::Toolbox::validUtf8(path.substr(0, slash))));
    set("file", Norvander::JSON::Value(Norvander::Toolbox::validUtf8(path.substr(slash + 1))));
    set("size", Norvander::JSON::Value(static_cast<int64_t>(size)));
    if (auto name = owner(descriptor)) set("user", Norvander::JSON::Value(*name));
}

Task::Task(double time, const Config::Spool &config, Inbox *inbox, const std::optional<std::string> &fail,
           std::unique_ptr<File> file, Owner *owner)
    : _time(time), _config(config), _inbox(inbox), _fail(fail), _file(std::move(file)), _owner(owner)
{
}

Task::~Task() = default;

bool Task::run()
{
    if (_published)
    {
        finish();
        return true;
    }
    _published = true;
    _owed = 1;
    publish();
    // the worker's own share: when answers are still owed, the last of them settles the task
    if (_owed.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    finish();
    return true;
}

void Task::publish()
{
    size_t completed = 0;
    const std::string &content = _file->content();
    try
    {
        Email::Received received(_time, content.data(), content.size());
        // taken before extraction: an "x-ks-envelope" line never chooses the envelope of a spool file
        Norvander::JSON::Value envelope = received.envelope();
        if (_config.extract()) received.extract(true);
        received.record().set("spool", MetaData(_file->path(), content.size(), _file->descriptor()));
        received.record().set("envelope", envelope);
        Norvander::JSON::Value sender = extracted(envelope);

        completed = received.recipients(
            [&](const Norvander::JSON::Value &recipient)
            {
                // a shallow copy per record: the members the records share are only read from here on
                Norvander::JSON::Value record = received.json().clone(false);
                record.set("recipient", recipient);
                Norvander::JSON::Value found = record["extracted"];
                Norvander::JSON::Value parts =
                    found.type() == fjson_type_object ? found.clone(false) : Norvander::JSON::Value(fjson_type_object);
                parts.set("recipient", extracted(recipient));
                parts.set("envelope", sender);
                record.set("extracted", parts);
                _owed.fetch_add(1, std::memory_order_relaxed);
                if (_inbox->toInbox(record, this)) return;
                _owed.fetch_sub(1, std::memory_order_relaxed);
                fail("a record could not be queued for the inbox");
            });
    }
    catch (const std::exception &error)
    {
        fail(content.empty() ? std::string("the file is empty")
                             : std::string("the message cannot be read (") + error.what() + ")");
    }
    if (completed == 0) fail("no recipient in To, Cc or Bcc");
}

void Task::finish()
{
    if (_failed)
        move();
    else if (_config.remove())
        ::unlink(_file->path().c_str());
}

void Task::move()
{
    if (auto target = setAside(_file->path(), _fail, _time, _why)) _file->path(*target);
}

void Task::onPublished(RabbitMQ::PublishOperation *)
{
    release();
}

void Task::onFailed(RabbitMQ::PublishOperation *)
{
    fail("the broker did not take a record");
    release();
}

void Task::fail(std::string why)
{
    // the first reason is the one told; the last answer settles the task only after this store
    if (!_failed.exchange(true, std::memory_order_acq_rel)) _why = std::move(why);
}

void Task::release()
{
    if (_owed.fetch_sub(1, std::memory_order_acq_rel) == 1) _owner->onSettled(this);
}

} // namespace Spool
