/*
 * Feeds pieces of text to one libfastjson tokener, which holds the partial document between calls,
 * and hands out the finished value once; from then until a reset only white space passes.
 */
#include "foundation/json/tokenizer.h"

#include "foundation/json/blank.h"

#include <cstring>
#include <stdexcept>

namespace Norvander::JSON
{

Tokenizer::Tokenizer() : _tokener(function::tokener_new())
{
    if (_tokener == nullptr) throw std::runtime_error("cannot create JSON tokener");
}

Tokenizer::~Tokenizer()
{
    function::tokener_free(_tokener);
}

Value Tokenizer::parse(const char *data, size_t size)
{
    _failed = false;
    // Null data leaves failed() false and the partial document as it was.
    if (data == nullptr) return Value();
    if (size == 0) size = std::strlen(data);
    // what follows a complete document may be white space only, in its own piece as in the document's last
    if (_complete)
    {
        _failed = !blank(data, 0, size);
        return Value();
    }
    Value result = Value::adopt(function::tokener_parse_ex(_tokener, data, size));
    const auto error = function::tokener_get_error(_tokener);
    if (error == fjson_tokener_success)
    {
        _complete = true;
        if (rest(_tokener, data, size)) return result;
        _failed = true;
        return Value();
    }
    // Running out of input is no failure: a later piece may still finish the document.
    _failed = error != fjson_tokener_continue;
    return Value();
}

void Tokenizer::reset()
{
    _failed = false;
    _complete = false;
    function::tokener_reset(_tokener);
}

} // namespace Norvander::JSON
