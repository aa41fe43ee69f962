#pragma once
#include <set>
#include <string>

namespace Norvander::Httpd
{

class Header;

/// The entity tags of a conditional request, each kept as written (quotes included).
class ETags
{
public:
    ETags() = default;
    ETags(const Header &header, const char *name);
    virtual ~ETags() = default;
    void parse(const char *value);
    bool any() const { return _any; }
    bool contains(const std::string &tag) const { return _any || _tags.count(tag) > 0; }
    const std::set<std::string> &tags() const { return _tags; }

private:
    bool _any = false;
    std::set<std::string> _tags;
};

} // namespace Norvander::Httpd
