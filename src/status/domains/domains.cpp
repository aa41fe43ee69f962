#include "status/domains/domains.h"
#include "status/base/tag.h"

#include <strings.h>

namespace Status
{

Domains::Domains(DomainRoot *root) : _root(root), _cursor(_domains.end()) {}

Domains::~Domains() = default;

bool Domains::Less::operator()(const std::pair<Norvander::Dns::Hostname, bool> &a,
                               const std::pair<Norvander::Dns::Hostname, bool> &b) const
{
    if (a.first < b.first) return true;
    if (b.first < a.first) return false;
    return a.second < b.second;
}

Domain &Domains::get(const Norvander::Dns::Hostname &name, bool smarthost)
{
    auto key = std::make_pair(name, smarthost);
    auto it = _domains.find(key);
    if (it != _domains.end()) return it->second;
    it = _domains
             .emplace(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                      std::forward_as_tuple(_root, name, smarthost))
             .first;
    return it->second;
}

size_t Domains::operator()(const std::function<void(Domain &domain)> &callback)
{
    for (auto &[key, domain] : _domains)
        callback(domain);
    return _domains.size();
}

size_t Domains::operator()(const std::function<void(const Domain &domain)> &callback) const
{
    for (const auto &[key, domain] : _domains)
        callback(domain);
    return _domains.size();
}

void Domains::release(bool all)
{
    for (auto &[key, domain] : _domains)
        domain.release(all);
}

void Domains::release(const Tag &tag)
{
    for (auto &[key, domain] : _domains)
        domain.release(tag);
}

void Domains::refresh(const Local::DNS &dns)
{
    for (auto &[key, domain] : _domains)
        domain.refresh(dns);
}

void Domains::refresh(const Capacity::Settings &settings)
{
    for (auto &[key, domain] : _domains)
        domain.refresh(settings);
}

size_t Domains::cleanup(unsigned long max)
{
    size_t visits = std::min<size_t>(max, _domains.size());
    size_t removed = 0;
    for (size_t visit = 0; visit < visits && !_domains.empty(); ++visit)
    {
        if (_cursor == _domains.end()) _cursor = _domains.begin();
        if (_cursor->second.used())
        {
            ++_cursor;
            continue;
        }
        _cursor = _domains.erase(_cursor);
        ++removed;
    }
    return removed;
}

} // namespace Status
