#include "auth/fileengine.h"

#include "auth/resolvedoperation.h"
#include "foundation/event/loop.h"
#include "foundation/toolbox/tokenize.h"

#include <ev.h>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Norvander::Auth::File
{

Engine::Engine(Event::Loop *loop, const char *path)
    : _loop(loop), _path(path), _watcher(path, Event::FileWatcher::Modified, this)
{
    // Watching before reading: a change between the two is then seen and read again,
    // where the other way round it would be missed until the next one.
    if (!_watcher.start(loop->inotify())) throw std::runtime_error("Cannot watch file: " + _path);
    // The watch alone must not keep the loop running.
    ev_unref(loop->loop());
    load(path);
}

Engine::~Engine()
{
    ev_ref(_loop->loop());
    _watcher.stop();
}

void Engine::load(const char *path)
{
    _entries.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto &line : Toolbox::Tokenize(text, "\n", true))
    {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string hash = line.substr(colon + 1);
        auto dollar = hash.rfind('$');
        std::string setting = dollar == std::string::npos ? std::string() : hash.substr(0, dollar);
        _entries.emplace(line.substr(0, colon), Entry{std::move(setting), std::move(hash)});
    }
}

void Engine::onModified(const std::string &path)
{
    load(path.c_str());
}

Operation *Engine::authenticate(const char *user, const char *password, Auth::Handler *handler)
{
    auto found = _entries.find(user);
    bool verdict = false;
    if (found != _entries.end())
    {
        // Without a '$' there is no method to recompute the hash with, so it never matches.
        const Entry &entry = found->second;
        verdict = !entry.setting.empty() && _crypt.matches(password, entry.setting.c_str(), entry.hash.c_str());
    }
    return new ResolvedOperation(handler, user, _loop, verdict);
}

} // namespace Norvander::Auth::File
