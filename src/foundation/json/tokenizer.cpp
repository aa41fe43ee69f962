#include "foundation/json/tokenizer.h"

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
    if (data == nullptr) return Value();
    if (size == 0) size = std::strlen(data);
    Value result = Value::adopt(function::tokener_parse_ex(_tokener, data, size));
    const auto error = function::tokener_get_error(_tokener);
    if (error == fjson_tokener_success) return result;
    _failed = error != fjson_tokener_continue;
    return Value();
}

void Tokenizer::reset()
{
    _failed = false;
    function::tokener_reset(_tokener);
}

} // namespace Norvander::JSON
