#include "log/attempts.h"

#include "email/message.h"
#include "log/attemptjson.h"
#include "log/json.h"
#include "log/monitor.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace Log
{

Monitor *Attempts::monitor(const Norvander::Httpd::Variables &variables,
                           const std::shared_ptr<const Database::Snapshot> &snapshot)
{
    return new Monitor(this, variables, snapshot);
}

Downloader *Attempts::downloader(const Norvander::Httpd::Variables &variables,
                                 const std::shared_ptr<const Database::Snapshot> &snapshot)
{
    return _downloads.add(_path.c_str(), variables, snapshot);
}

void Attempts::add(Monitor *monitor)
{
    {
        std::lock_guard lock(mutex());
        _pending.push_back(monitor);
        ++_open;
    }
    // Also without files: the writer must take the stream over, if only to see it close.
    wakeup();
}

void Attempts::remove(Monitor *monitor)
{
    _active.erase(std::remove(_active.begin(), _active.end(), monitor), _active.end());
    std::lock_guard lock(mutex());
    --_open;
    _closed.notify_all();
}

void Attempts::close(double seconds)
{
    std::unique_lock lock(mutex());
    _closing = true;
    wakeup();
    const auto grace = std::chrono::duration<double>(seconds);
    if (_closed.wait_for(lock, grace, [this] { return _open == 0; })) return;
    _aborting = true;
    wakeup();
    _closed.wait_for(lock, grace, [this] { return _open == 0; });
}

void Attempts::onSynchronize()
{
    std::vector<Monitor *> taken;
    bool closing = false;
    bool aborting = false;
    {
        std::lock_guard lock(mutex());
        taken.swap(_pending);
        closing = _closing;
        aborting = _aborting;
    }
    for (Monitor *monitor : taken)
    {
        // Listed first: attaching handles what the client sent before, which may close and remove the monitor.
        _active.push_back(monitor);
        monitor->attach(loop());
    }
    // A close only starts the handshake: the monitors go when their clients answer, removing themselves; once its
    // grace ran out, they go at once.
    if (aborting)
        for (Monitor *monitor : std::vector<Monitor *>(_active))
            monitor->abort();
    else if (closing)
        for (Monitor *monitor : std::vector<Monitor *>(_active))
            monitor->close();
    // Monitors taken now see the records of this very wake-up.
    Base::onSynchronize();
}

void Attempts::append(const std::shared_ptr<const Email::Message> &message)
{
    const Email::Results &results = message->results;
    const uint64_t appended = results.appended();
    if (appended == 0) return;
    const Norvander::JSON::Value &array = results.array();
    const size_t size = array.type() == fjson_type_array ? array.size() : 0;
    const size_t first = size > appended ? size - appended : 0;
    for (size_t i = first; i < size; ++i)
        append(message, array.get(static_cast<int>(i)));
}

void Attempts::write(const AttemptRecord &record)
{
    Base::write(record);
    if (_active.empty()) return;
    AttemptJson json(*record.message(), static_cast<unsigned long>(integer(record.result()["attempt"])),
                     record.result());
    // Sending never closes a monitor at once (a failed write shows later, on the read side), so the list holds.
    for (Monitor *monitor : _active)
        monitor->send(json);
}

} // namespace Log
