#include "plugin/contexts.h"

#include "plugin/list.h"

namespace Threads
{

Plugins::Plugins(const Plugin::List &list, Norvander::Event::Loop *loop) : _list(&list)
{
    _contexts.reserve(list.size());
    for (size_t index = 0; index < list.size(); ++index)
        _contexts.emplace_back(loop, index);
}

void Plugins::initialize()
{
    if (_list->count(Plugin::List::contextInitialize) == 0) return;
    for (size_t index = 0; index < _list->size(); ++index)
        if ((*_list)[index].contextInitialize.valid()) (*_list)[index].contextInitialize(&_contexts[index]);
}

void Plugins::cleanup()
{
    if (_list->count(Plugin::List::contextCleanup) == 0) return;
    for (size_t index = 0; index < _list->size(); ++index)
        if ((*_list)[index].contextCleanup.valid()) (*_list)[index].contextCleanup(&_contexts[index]);
}

} // namespace Threads
