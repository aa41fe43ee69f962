#pragma once
/*
 * The plugin contexts of one SMTP worker: one per loaded plugin, in load order,
 * made with the worker and living as long as it. The worker calls the context
 * hooks on its own thread around its loop.
 */
#include "plugin/context.h"

#include <vector>

namespace Plugin
{
class List;
}

namespace Threads
{

class Plugins
{
public:
    Plugins(const Plugin::List &list, Norvander::Event::Loop *loop);
    Plugins(const Plugins &) = delete;
    Plugins &operator=(const Plugins &) = delete;
    virtual ~Plugins() = default;

    /// On the worker's thread before its loop runs, and after it ended.
    void initialize();
    void cleanup();

    const Plugin::List &list() const { return *_list; }
    /// One per plugin, by the plugin's index.
    KS_Context *contexts() { return _contexts.data(); }

private:
    const Plugin::List *_list;
    std::vector<KS_Context> _contexts;
};

} // namespace Threads
