#include "plugin/list.h"

#include "config/plugins.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

namespace Plugin
{

namespace
{

/// Plugin files: regular files (links followed), no dot-files, and ".so" only at the very end.
bool isPlugin(int directory, const char *name)
{
    if (name[0] == '.') return false;
    const char *so = std::strstr(name, ".so");
    if (so == nullptr || so[3] != '\0') return false;
    struct stat status;
    if (fstatat(directory, name, &status, 0) != 0) return false;
    return S_ISREG(status.st_mode);
}

std::set<std::string> paths(const std::string &directory)
{
    DIR *listing = opendir(directory.c_str());
    if (listing == nullptr)
        throw std::runtime_error("Error reading plugin directory (" + directory +
                                 "). The following error occurred: " + std::strerror(errno));
    std::set<std::string> result;
    // a read error ends the listing like its end
    while (const struct dirent *entry = readdir(listing))
        if (isPlugin(dirfd(listing), entry->d_name)) result.insert(directory + "/" + entry->d_name);
    closedir(listing);
    return result;
}

} // namespace

List::List(const Config::Plugins &config) : List(config.directory()) {}

List::List(const std::string &directory)
{
    if (directory.empty()) return;
    try
    {
        load(directory);
    }
    catch (...)
    {
        clear();
        throw;
    }
}

List::~List()
{
    clear();
}

void List::load(const std::string &directory)
{
    auto all = paths(directory);
    _plugins.reserve(all.size());
    for (const auto &path : all)
    {
        const Object &added = _plugins.emplace_back(std::in_place, path).value();
        const bool exported[counters] = {added.contextInitialize.valid(), added.contextCleanup.valid(),
                                         added.outData.valid(),           added.outSent.valid(),
                                         added.inConnect.valid(),         added.inSecure.valid(),
                                         added.inAuthenticate.valid(),    added.inMailFrom.valid(),
                                         added.inRcptTo.valid(),          added.inData.valid(),
                                         added.inMessage.valid(),         added.inClose.valid()};
        for (int hook = 0; hook < counters; ++hook)
            _counts[hook] += exported[hook] ? 1 : 0;
    }
}

void List::clear()
{
    for (auto &plugin : _plugins)
        plugin.reset();
    _plugins.clear();
}

} // namespace Plugin
