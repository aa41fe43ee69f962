#pragma once
/*
 * The plugins of the plugin directory, loaded at start-up in name order and
 * shared read-only by every SMTP worker; a plugin's place in the list is its
 * index everywhere. The counters tell how many plugins export each hook, so
 * that callers skip a hook nobody has at once.
 */
#include "plugin/object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Config
{
class Plugins;
}

namespace Plugin
{

class List
{
public:
    /// The hooks counted, in the order of `counters`.
    enum Counter
    {
        contextInitialize,
        contextCleanup,
        outData,
        outSent,
        inConnect,
        inSecure,
        inAuthenticate,
        inMailFrom,
        inRcptTo,
        inData,
        inMessage,
        inClose,
        counters
    };

    /// Loads every plugin; throws std::runtime_error with the first failure, after unloading those before it.
    explicit List(const Config::Plugins &config);
    /// From a directory name; empty: no plugins.
    explicit List(const std::string &directory);
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    /// Unloads the plugins in load order.
    virtual ~List();

    size_t size() const { return _plugins.size(); }
    const Object &operator[](size_t index) const { return *_plugins[index]; }
    uint64_t count(Counter hook) const { return _counts[hook]; }

private:
    void load(const std::string &directory);
    void clear();

    // each one emptied in load order before the vector goes, whatever order the vector would take
    std::vector<std::optional<Object>> _plugins;
    uint64_t _counts[counters] = {};
};

} // namespace Plugin
