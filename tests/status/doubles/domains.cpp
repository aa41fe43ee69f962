// The destination domains, until they land: none are made; the root's calls recorded.
#include "status/domains.h"
#include "status/base/tag.h"
#include "status/doubles/journal.h"

namespace Status
{

Domains::Domains(Root *root) : _root(root) {}

Domains::~Domains() = default;

bool Domains::Less::operator()(const std::pair<Norvander::Dns::Hostname, bool> &a,
                               const std::pair<Norvander::Dns::Hostname, bool> &b) const
{
    if (a.first < b.first) return true;
    if (b.first < a.first) return false;
    return a.second < b.second;
}

size_t Domains::operator()(const std::function<void(Domain &domain)> &callback)
{
    for (auto &[key, domain] : _domains)
        callback(domain);
    return _domains.size();
}

void Domains::release(bool all)
{
    Doubles::record(std::string("domains.release(") + (all ? "true" : "false") + ")");
}

void Domains::release(const Tag &tag)
{
    Doubles::record("domains.release(" + std::string(tag.bytes()) + ")");
}

} // namespace Status
