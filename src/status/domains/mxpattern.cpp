#include "dns/publicsuffixes.h"
#include "status/domains/domaingroups.h"

#include <fnmatch.h>
#include <strings.h>

#include <cstring>
#include <exception>
#include <string_view>

namespace Status
{

namespace
{

/// The labels in front of a registrable domain: two dots in a row give an empty label, a trailing dot none.
std::vector<std::string> labels(std::string_view text)
{
    std::vector<std::string> result;
    while (!text.empty())
    {
        size_t dot = text.find('.');
        result.emplace_back(text.substr(0, dot));
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return result;
}

/// Where the registrable domain starts in the text; the text must have one.
const char *registrable(const char *text)
{
    return Norvander::Dns::PublicSuffixes::instance().organization(text);
}

} // namespace

MxPattern::MxPattern(const char *text) : _organization(text)
{
    // The length is taken where the domain stands in the text, so that a pattern written in A-labels is cut as
    // written and not at the length of its UTF-8 form.
    _length = strlen(registrable(text));
    size_t size = strlen(text);
    if (_length < size) _labels = labels(std::string_view(text, size - _length - 1));
}

MxPattern::~MxPattern() = default;

bool MxPattern::matches(const Norvander::Dns::Hostname &host) const
{
    const char *name = host.utf8();
    if (name == nullptr || *name == '\0') return false;
    try
    {
        const char *domain = registrable(name);
        if (domain == nullptr) return false;
        Norvander::Dns::Hostname organization(domain);
        const char *ascii = organization.ascii();
        if (ascii == nullptr || strcasecmp(ascii, _organization.ascii()) != 0) return false;
        size_t length = strlen(domain), size = strlen(name);
        if (length == size) return _labels.empty();
        auto written = labels(std::string_view(name, size - length - 1));
        if (written.size() != _labels.size()) return false;
        for (size_t i = 0; i < written.size(); ++i)
            if (fnmatch(_labels[i].c_str(), written[i].c_str(), FNM_CASEFOLD) != 0) return false;
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

MxPatternGroup::MxPatternGroup(uint64_t id, std::string name) : id(id), name(std::move(name)) {}

MxPatternGroup::~MxPatternGroup() = default;

IpRangeGroup::IpRangeGroup(uint64_t id, std::string name) : id(id), name(std::move(name)) {}

IpRangeGroup::~IpRangeGroup() = default;

} // namespace Status

namespace Events
{

MxPatternGroup::MxPatternGroup(const Status::MxPatternGroup &group) : Message("mxpatterngroup")
{
    _json.set("id", Norvander::JSON::Value(group.id));
    _json.set("name", Norvander::JSON::Value(group.name));
}

MxPatternGroup::~MxPatternGroup() = default;

} // namespace Events
