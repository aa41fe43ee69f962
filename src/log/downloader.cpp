#include "log/downloader.h"

#include "foundation/toolbox/threadproperties.h"
#include "httpd/variables.h"
#include "web/buffer.h"

#include <ev.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <strings.h>
#include <system_error>
#include <utility>
#include <vector>

namespace Log
{

namespace
{

/// "yes", "true" or "on" in any case, else a decimal number that is not 0.
bool boolean(const char *text)
{
    if (text == nullptr) return false;
    if (strcasecmp(text, "yes") == 0 || strcasecmp(text, "true") == 0 || strcasecmp(text, "on") == 0) return true;
    return std::strtol(text, nullptr, 10) != 0;
}

/// The request's number: the leading digits, 0 without any, at most the largest 32-bit count.
int32_t requested(const char *data, size_t size)
{
    int64_t n = 0;
    for (size_t i = 0; i < size && std::isdigit(static_cast<unsigned char>(data[i])); ++i)
        n = std::min<int64_t>(n * 10 + (data[i] - '0'), INT32_MAX);
    return static_cast<int32_t>(n);
}

} // namespace

int extract(const std::string &name, const std::string &base)
{
    if (name.compare(0, base.size(), base) != 0) return -1;
    std::string rest = name.substr(base.size());
    if (rest.empty()) return 0;
    if (rest[0] == '.' || rest[0] == '-' || rest[0] == '_') rest.erase(0, 1);
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX) return -1;
    return static_cast<int>(value);
}

std::vector<std::string> rotation(std::vector<std::string> names, const std::string &base)
{
    std::vector<std::pair<int, std::string>> numbered;
    numbered.reserve(names.size());
    for (auto &name : names)
    {
        const int number = extract(name, base);
        auto before = [&](const std::pair<int, std::string> &other)
        { return number != -1 && other.first != -1 ? number < other.first : name < other.second; };
        // Insertion after every name it does not come before; a rotation has few files.
        auto place = numbered.begin();
        while (place != numbered.end() && !before(*place))
            ++place;
        numbered.emplace(place, number, std::move(name));
    }
    std::vector<std::string> sorted;
    sorted.reserve(numbered.size());
    for (auto &[number, name] : numbered)
        sorted.push_back(std::move(name));
    return sorted;
}

Downloader::Downloader(const char *path, const Norvander::Httpd::Variables &variables,
                       const std::shared_ptr<const Database::Snapshot> &snapshot, Owner *owner)
    : _owner(owner), _loop(std::make_unique<Norvander::Event::ThreadLoop>()), _wakeup(_loop.get(), this),
      _filter(variables, snapshot), _stitch(boolean(variables.get("stitch")))
{
    // The wake-up is for cancelling; only the socket keeps the private loop running.
    ev_unref(_loop->loop());
    if (path == nullptr || *path == '\0') return;
    const std::filesystem::path file(path);
    _base = file.filename().string();
    _current = file;
    const auto &map = variables.map();
    const auto name = map.find("name");
    // Only a plain name of that directory: anything with a directory part (or a byte that ends C strings) reads
    // the log itself.
    if (name != map.end() && !name->second.empty() && name->second.find('/') == std::string::npos &&
        name->second.find('\0') == std::string::npos && name->second != "." && name->second != "..")
        _current = file.parent_path() / name->second;
}

Downloader::~Downloader()
{
    ev_ref(_loop->loop());
    _wakeup.stop();
}

void Downloader::onConnected(Norvander::Httpd::WebSocket *socket, const Norvander::Httpd::Header &)
{
    _socket = socket;
    socket->handover(
        [this]
        {
            std::lock_guard lock(_starting);
            _started = true;
            _thread = std::thread(&Downloader::run, this);
            Norvander::Toolbox::ThreadProperties(_thread).setName("logreader");
        });
}

void Downloader::run()
{
    {
        // The thread object is complete once the creator lets go.
        std::lock_guard lock(_starting);
    }
    _socket->attach(_loop.get());
    if (!open() || _cancelled.load()) finish();
    // Requests that came before the hand-over are served now.
    if (_socket != nullptr) _socket->report();
    ev_run(_loop->loop(), 0);
    _reader.reset();
    _thread.detach();
    // Destroys this object.
    _owner->onFinished(this);
}

void Downloader::finish()
{
    if (_finished) return;
    _finished = true;
    if (_socket != nullptr) _socket->close(0);
}

bool Downloader::open()
{
    _reader.reset();
    if (_base.empty()) return false;
    try
    {
        _reader = std::make_unique<ReverseInput>(_current.c_str(), _filter);
    }
    catch (const std::exception &)
    {
        _reader.reset();
        return false;
    }
    if (!_reader->empty()) return true;
    _reader.reset();
    return false;
}

bool Downloader::next()
{
    if (_base.empty()) return false;
    std::filesystem::path directory = _current.parent_path();
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory.empty() ? "." : directory, error), end; !error && it != end;
         it.increment(error))
    {
        std::string name = it->path().filename().string();
        if (name.compare(0, _base.size(), _base) == 0) names.push_back(std::move(name));
    }
    // A listing that failed part way cannot say which file is older.
    if (error) return false;
    names = rotation(std::move(names), _base);
    const std::string own = _current.filename().string();
    auto found = std::find(names.begin(), names.end(), own);
    if (found == names.end()) return false;
    for (++found; found != names.end(); ++found)
    {
        _current = directory / *found;
        if (open()) return true;
    }
    return false;
}

void Downloader::onMessage(Norvander::Httpd::WebSocket *, const char *data, size_t size)
{
    if (_finished || _cancelled.load()) return;
    const int32_t n = requested(data, size);
    if ((_reader == nullptr || !_reader->records()) && !(_stitch && next())) return finish();
    if (n <= 0) return;
    // Counts add up; one still being sent goes on first.
    const bool sending = _wanted > 0;
    _wanted = std::min<int64_t>(_wanted + n, INT32_MAX);
    if (!sending) send();
}

void Downloader::send()
{
    // A slice at a time, and the next only once the socket has sent it: a request for everything must not put
    // the whole file into the socket's output buffer.
    constexpr int slice = 256;
    for (int i = 0; i < slice && _wanted > 0; ++i)
    {
        if (_finished || _socket == nullptr) return;
        {
            Web::Buffer buffer(_socket);
            _reader->current().dumpto(buffer);
        }
        --_wanted;
        if (_cancelled.load()) return;
        if (_reader->previous()) continue;
        // The next batch is loaded at once, so that the close follows the very last attempt.
        if (!_reader->nextsplit() && !(_stitch && next()))
        {
            _wanted = 0;
            return finish();
        }
    }
    if (_wanted > 0 && !_socket->wait()) _wanted = 0;
}

void Downloader::onWritable(Norvander::Httpd::WebSocket *)
{
    if (_wanted > 0 && !_cancelled.load()) send();
}

void Downloader::onClosed(Norvander::Httpd::WebSocket *)
{
    _socket = nullptr;
}

void Downloader::cancel()
{
    _cancelled.store(true);
    _wakeup.synchronize();
}

void Downloader::onSynchronize()
{
    if (_cancelled.load()) finish();
}

Downloader *Downloaders::add(const char *path, const Norvander::Httpd::Variables &variables,
                             const std::shared_ptr<const Database::Snapshot> &snapshot)
{
    Downloader::Owner *owner = this;
    auto downloader = std::make_unique<Downloader>(path, variables, snapshot, owner);
    Downloader *made = downloader.get();
    std::lock_guard lock(_mutex);
    _downloads.push_back(std::move(downloader));
    return made;
}

void Downloaders::shutdown()
{
    std::unique_lock lock(_mutex);
    for (auto it = _downloads.begin(); it != _downloads.end();)
    {
        if ((*it)->started())
        {
            (*it)->cancel();
            ++it;
        }
        else
            it = _downloads.erase(it);
    }
    _finished.wait(lock, [this] { return _downloads.empty(); });
}

size_t Downloaders::size()
{
    std::lock_guard lock(_mutex);
    return _downloads.size();
}

void Downloaders::onFinished(Downloader *downloader)
{
    std::lock_guard lock(_mutex);
    auto it = std::find_if(_downloads.begin(), _downloads.end(),
                           [downloader](const std::unique_ptr<Downloader> &one) { return one.get() == downloader; });
    if (it == _downloads.end()) return;
    _downloads.erase(it);
    _finished.notify_all();
}

} // namespace Log
