#include "spool/helpers.h"

#include "foundation/json/processor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace SpoolTest
{

namespace
{
struct Text : Norvander::JSON::Processor
{
    explicit Text(std::string *text) : text(text) {}
    size_t process(const char *data, size_t size) override
    {
        text->append(data, size);
        return size;
    }
    std::string *text;
};
} // namespace

std::vector<std::string> names(const std::string &directory)
{
    std::vector<std::string> result;
    for (const auto &entry : std::filesystem::directory_iterator(directory))
        result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
}

std::string message(const std::string &to, const std::string &cc, const std::string &bcc, const std::string &more)
{
    std::string text = "From: Sender <sender@example.org>\r\n";
    if (!to.empty()) text += "To: " + to + "\r\n";
    if (!cc.empty()) text += "Cc: " + cc + "\r\n";
    if (!bcc.empty()) text += "Bcc: " + bcc + "\r\n";
    return text + more + "Subject: spooled\r\n\r\nBody\r\n";
}

std::vector<std::string> threads()
{
    std::vector<std::string> result;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) result.push_back(name);
    }
    return result;
}

bool lockable(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

std::unique_ptr<Config::File> Directories::config(const std::vector<std::string> &extra, bool failing) const
{
    std::vector<std::string> all{"--spool-directory=" + spool.path("")};
    if (failing) all.push_back("--spool-fail-directory=" + fail.path(""));
    all.insert(all.end(), extra.begin(), extra.end());
    return build(all);
}

bool Recorder::toInbox(const Norvander::JSON::Value &record, RabbitMQ::Caller *caller)
{
    if (_mode == Mode::refuse) return false;
    bool now;
    {
        // the publisher's writer: the text the broker would get
        std::string text;
        Text collect(&text);
        record.dumpto(collect);
        std::lock_guard lock(_mutex);
        _records.push_back(std::move(text));
        now = _mode != Mode::hold;
        if (!now) _held.push_back(caller);
    }
    _changed.notify_all();
    if (now && _mode == Mode::fail)
        caller->onFailed(nullptr);
    else if (now)
        caller->onPublished(nullptr);
    return true;
}

void Recorder::release()
{
    std::vector<RabbitMQ::Caller *> held;
    {
        std::lock_guard lock(_mutex);
        held.swap(_held);
    }
    for (auto *caller : held)
        caller->onPublished(nullptr);
}

bool Recorder::wait(size_t count, double seconds)
{
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return _records.size() >= count; });
}

std::vector<Norvander::JSON::Value> Recorder::records()
{
    std::lock_guard lock(_mutex);
    std::vector<Norvander::JSON::Value> result;
    for (const auto &text : _records)
        result.push_back(Norvander::JSON::parse(text.data(), text.size()));
    return result;
}

size_t Recorder::count()
{
    std::lock_guard lock(_mutex);
    return _records.size();
}

size_t Recorder::held()
{
    std::lock_guard lock(_mutex);
    return _held.size();
}

} // namespace SpoolTest
