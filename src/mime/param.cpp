/*
 * Builds one parameter, either by parsing text as key, "=" and value or from a name and value set
 * by the program, and writes it out again. The encode overloads that take capabilities only choose
 * a line limit. The third hands the whole value to a ParamSplitter in a single append and returns
 * the byte count from finish().
 */
#include "mime/param.h"

#include "foundation/filter/linelength.h"
#include "mime/capabilities.h"
#include "mime/paramsplitter.h"

#include <cstring>
#include <stdexcept>

namespace Norvander::Mime
{

namespace
{
ParamKey wholeKey(const char *name)
{
    size_t length = strlen(name);
    try
    {
        ParamKey key(name, length);
        // For "a b" the key stops after 1 of 3 bytes, so the name is refused rather than cut
        // short.
        if (key.consumed == length) return key;
    }
    catch (const std::runtime_error &)
    {
    }
    throw std::runtime_error("invalid key");
}

ParamValue valueAfter(const ParamKey &key, const char *data, size_t size, bool strict)
{
    if (key.consumed >= size || data[key.consumed] != '=') throw std::runtime_error("missing =");
    size_t start = key.consumed + 1;
    return ParamValue(key, data + start, size - start, strict);
}
} // namespace

// key is declared before value, so key.consumed is already set when valueAfter reads it.
Param::Param(const char *data, size_t size, bool strict) : key(data, size), value(valueAfter(key, data, size, strict))
{
}

Param::Param(const char *name, const char *value, size_t size) : Param(name, std::string(value, size)) {}

// _name is declared before key, so the copy exists before the key points into it.
Param::Param(const char *name, std::string value)
    : _name(std::make_unique<std::string>(name)), key(wholeKey(_name->c_str())), value(std::move(value))
{
}

uint64_t Param::encode(Filter::Result *result, size_t limit, bool persistent) const
{
    ParamSplitter splitter(result, key, value.value.data(), value.value.size(), limit);
    splitter.append(value.value.data(), value.value.size(), persistent);
    return splitter.finish();
}

uint64_t Param::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    return encode(result, capabilities.lengths.characters, persistent);
}

uint64_t Param::encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const
{
    return encode(static_cast<Filter::Result *>(result), capabilities.lengths.characters - 1, persistent);
}

} // namespace Norvander::Mime
