#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvander::Mime
{

/// One z= entry: a field name, ":" and the decoded DKIM-quoted-printable value (white space dropped).
class DkimCopiedHeaderField
{
public:
    DkimCopiedHeaderField(std::string &output, const char *data, size_t size);
    virtual ~DkimCopiedHeaderField() = default;
    uint64_t size = 0;
};

/// The z= list: entries separated by "|", each appended to the caller's vector.
class DkimCopiedHeaderFields
{
public:
    DkimCopiedHeaderFields(std::vector<std::string> &fields, const char *value, size_t size);
    virtual ~DkimCopiedHeaderFields() = default;
    uint64_t size = 0;
};

} // namespace Norvander::Mime
