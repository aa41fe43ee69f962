#include "config/storage.h"

#include "config/proxy.h"

#include <algorithm>
#include <stdexcept>

namespace Config
{

Storage::Storage(const Proxy &proxy)
    : _address(proxy.get("storage-address")), _threads(std::max(1L, proxy.integer("storage-threads", "1"))),
      _timeout(std::max(0L, proxy.integer("storage-timeout", "20"))),
      _reschedule(std::max(0L, proxy.integer("storage-reschedule", "120"))),
      _ttl(std::max(0L, proxy.integer("storage-ttl", "3600")))
{
    std::string policy = proxy.get("storage-policy", "none");
    if (policy == "all")
        _outgoing = _incoming = true;
    else if (policy == "out")
        _outgoing = true;
    else if (policy == "in")
        _incoming = true;
    else if (policy != "none")
        throw std::runtime_error("valid storage policies are \"all\", \"in\", \"out\" and \"none\"");
}

} // namespace Config
