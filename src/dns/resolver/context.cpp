#include "dns/resolver/context.h"

#include "dns/resolver/core.h"
#include "dns/resolver/resolvconf.h"

namespace DNS
{

Context::Context(Loop *loop, bool system) : _core(std::make_shared<Core>(loop)), _config(createConfig(system)) {}

Context::Context(Loop *loop, const ResolvConf &conf)
    : _core(std::make_shared<Core>(loop)), _config(std::make_shared<Config>(conf))
{
}

Context::Context(Loop *loop, const std::shared_ptr<Config> &config)
    : _core(std::make_shared<Core>(loop)), _config(config)
{
}

Context::Context(const Context &other)
    : _core(other._core), _config(std::make_shared<Config>(*other._config)), _bits(other._bits)
{
}

Context::~Context() = default;

void Context::reset(bool system)
{
    _config = createConfig(system);
    _bits = Bits(BIT_RD);
}

Operation *Context::query(const char *name, int type, const Bits &bits, Handler *handler)
{
    return _core->query(_config, name, type, bits, handler);
}

Operation *Context::query(const Ip &ip, const Bits &bits, Handler *handler)
{
    return _core->query(_config, ip, bits, handler);
}

Operation *Context::query(const char *name, int type, const Bits &bits, Callbacks::Success success,
                          Callbacks::Failure failure)
{
    auto *callbacks = new Callbacks(std::move(success), std::move(failure));
    Operation *operation = query(name, type, bits, callbacks);
    // Never called back, so it is ours to free.
    if (operation == nullptr) delete callbacks;
    return operation;
}

Operation *Context::query(const Ip &ip, const Bits &bits, Callbacks::Success success, Callbacks::Failure failure)
{
    auto *callbacks = new Callbacks(std::move(success), std::move(failure));
    Operation *operation = query(ip, bits, callbacks);
    if (operation == nullptr) delete callbacks;
    return operation;
}

void Context::capacity(size_t n)
{
    _core->capacity(n);
}

size_t Context::capacity() const
{
    return _core->capacity();
}

void Context::sockets(size_t n)
{
    _core->sockets(n);
}

void Context::buffersize(size_t size)
{
    _core->buffersize(size);
}

} // namespace DNS
