#include "status/queues/errors.h"

namespace Status
{

namespace
{

/// The same rule as far as a monitor can tell: the hit counts are not part of it.
bool same(const Error &a, const Error &b)
{
    return a.id == b.id && a.alias == b.alias && a.code.equals(b.code) && a.extended.equals(b.extended) &&
           a.description.equals(b.description) && a.cluster == b.cluster;
}

} // namespace

Error::Error(const Local::Error &row)
    : id(row.id), local(row.source.ip), alias(row.domain), code(row.code), extended(row.extended),
      description(row.description), cluster(row.cluster), occurrences(row.occurrences)
{
}

Errors::~Errors() = default;

void Errors::process(const std::string &tag, const Local::Error &error)
{
    Error *added = &_errors.emplace_back(error);
    if (tag.empty())
        _untagged.push_back(added);
    else
        _tagged.emplace(Tag(Norvander::JSON::Value(tag)), added);
}

bool Errors::contains(const Error &error) const
{
    for (const Error *candidate : _untagged)
        if (same(*candidate, error)) return true;
    return false;
}

bool Errors::contains(const Tag &tag, const Error &error) const
{
    auto [first, last] = _tagged.equal_range(tag);
    for (auto it = first; it != last; ++it)
        if (same(*it->second, error)) return true;
    return false;
}

bool Errors::operator==(const Errors &other) const
{
    if (_errors.empty() && other._errors.empty()) return true;
    if (_untagged.size() != other._untagged.size() || _tagged.size() != other._tagged.size()) return false;
    for (const Error *error : _untagged)
        if (!other.contains(*error)) return false;
    for (const auto &[tag, error] : _tagged)
        if (!other.contains(tag, *error)) return false;
    return true;
}

} // namespace Status
