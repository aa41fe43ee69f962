/*
 * Expands a text with personalisation data, compiling it on first need. process() goes through
 * compile(), which stores its result in the state shared by the copies, so later calls reuse it.
 */
#include "responsive/template.h"

#include "tessarin/data.h"
#include "tessarin/template.h"

#include <stdexcept>

namespace Norvander::Responsive
{

namespace
{

std::string textOf(const JSON::Value &value)
{
    if (value.type() != fjson_type_string) return {};
    return std::string(value.c_str(), value.size());
}

[[noreturn]] void fail(const std::runtime_error &error)
{
    throw std::runtime_error(std::string("Personalization: ") + error.what());
}

} // namespace

Template::Template(const Version &version, const JSON::Value &value) : Template(version.syntax(), textOf(value)) {}

Template::Template(int64_t syntax, std::string text) : _shared(std::make_shared<Shared>(std::move(text), syntax)) {}

bool Template::compile(bool quiet) const
{
    // Only success is cached: after an error `compiled` stays empty and the next call compiles the
    // same text again.
    if (_shared->compiled) return true;
    try
    {
        _shared->compiled = std::make_shared<const Tessarin::Template>(_shared->source);
        return true;
    }
    catch (const std::runtime_error &error)
    {
        // Quiet covers std::runtime_error and types derived from it; any other exception still
        // reaches the caller.
        if (quiet) return false;
        fail(error);
    }
}

std::string Template::process(const Tessarin::Data *data, bool quiet) const
{
    if (data == nullptr) return text();
    if (!compile(quiet)) return text();
    const auto &compiled = _shared->compiled;
    try
    {
        return compiled->process(*data, compiled->encoding());
    }
    catch (const std::runtime_error &error)
    {
        if (quiet) return text();
        fail(error);
    }
}

} // namespace Norvander::Responsive
