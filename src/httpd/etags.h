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
    /// Whether the request named any tag, so that its tags rather than a date decide.
    bool given() const { return _any || !_tags.empty(); }
    /// The weak comparison of If-None-Match: "*" or a listed tag equal to `tag` once a W/ prefix and the
    /// blanks before the next comma are set aside.
    bool matches(const std::string &tag) const;

private:
    bool _any = false;
    std::set<std::string> _tags;
};

} // namespace Norvander::Httpd
