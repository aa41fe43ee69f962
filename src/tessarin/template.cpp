/*
 * Puts one interface over two executors, bytecode compiled from text or an opened library, chosen
 * once in the constructor. Every rendering gets its own handler, which collects both the output
 * and any error.
 */
#include "tessarin/template.h"

#include "tessarin/bytecode.h"
#include "tessarin/escaper.h"
#include "tessarin/handler.h"
#include "tessarin/library.h"
#include "tessarin/runtimeerror.h"
#include "tessarin/source.h"

#include <stdexcept>

namespace Tessarin
{

Template::Template(const Source &source)
{
    if (source.library())
        _executor = std::make_unique<Internal::Library>(source.name());
    else
        _executor = std::make_unique<Internal::Bytecode>(source);
    _encoding = _executor->encoding();
}

// The special members are defaulted here, where Executor is a complete type that unique_ptr can
// delete.
Template::Template(Template &&other) noexcept = default;
Template &Template::operator=(Template &&other) noexcept = default;
Template::~Template() = default;

bool Template::personalized() const
{
    return _executor->personalized();
}

std::string Template::compile() const
{
    return _executor->compile();
}

std::string Template::process(const Data &data, const std::string &escaping, Filter values) const
{
    Internal::Handler handler(data, Internal::Escaper::get(escaping), values);
    std::string &output = handler.buffer();
    output.reserve(4096);
    _executor->process(handler);
    // The executor records a failure in the handler, so it must be checked before the output is
    // used.
    if (!handler.error().empty()) throw RunTimeError(handler.error());
    // A short text leaves the reserved room behind: callers keep rendered headers with
    // their messages.
    if (output.size() * 2 < output.capacity()) return output;
    // The move is explicit because output is a reference into the handler, which a plain return
    // would copy. With 4096 bytes reserved, 3000 bytes are moved, while 100 are copied to a string
    // of their own.
    return std::move(output);
}

} // namespace Tessarin
