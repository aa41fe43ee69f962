#include "spool/task.h"

#include "config/spool.h"
#include "email/extracted.h"
#include "email/jsonaddress.h"
#include "email/received.h"
#include "foundation/toolbox/random.h"
#include "spool/file.h"
#include "spool/inbox.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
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

/// Without replacing a file of that name; EINVAL where the file system cannot promise that.
int exclusiveRename(const std::string &from, const std::string &to)
{
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

} // namespace

MetaData::MetaData(const std::string &path, size_t size, int descriptor) : Norvander::JSON::Value(fjson_type_object)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return;
    set("directory", Norvander::JSON::Value(path.substr(0, slash)));
    set("file", Norvander::JSON::Value(path.substr(slash + 1)));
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
    try
    {
        const std::string &content = _file->content();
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
                _failed = true;
            });
    }
    catch (const std::exception &)
    {
        _failed = true;
    }
    if (completed == 0) _failed = true;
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
    if (!_fail) return;
    const std::string &path = _file->path();
    auto slash = path.rfind('/');
    std::string stem = *_fail + (slash == std::string::npos ? path : path.substr(slash + 1)) + "." +
                       std::to_string(static_cast<long long>(_time * 1000)) + ".";
    // 100000 names per file and millisecond: far more tries than there can be takers
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        char digits[16];
        snprintf(digits, sizeof(digits), "%05d", Norvander::Toolbox::Random::rand() % 100000);
        std::string target = stem + digits;
        int result = exclusiveRename(path, target);
        if (result != 0 && errno == EINVAL)
        {
            if (access(target.c_str(), F_OK) == 0) continue;
            result = ::rename(path.c_str(), target.c_str());
        }
        if (result == 0)
        {
            _file->path(target);
            return;
        }
        // across file systems, or the directory is gone: the file stays where it is
        if (errno != EEXIST) return;
    }
}

void Task::onPublished(RabbitMQ::PublishOperation *)
{
    release();
}

void Task::onFailed(RabbitMQ::PublishOperation *)
{
    _failed = true;
    release();
}

void Task::release()
{
    if (_owed.fetch_sub(1, std::memory_order_acq_rel) == 1) _owner->onSettled(this);
}

} // namespace Spool
