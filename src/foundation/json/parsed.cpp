#include "foundation/json/parsed.h"

#include <cstring>
#include <memory>
#include <stdexcept>

namespace Norvander::JSON
{

namespace
{

struct TokenerFree
{
    void operator()(fjson_tokener *tokener) const { function::tokener_free(tokener); }
};

/// A std::string may be empty; size 0 there must not fall back to strlen.
Value strict(const char *text, size_t size, bool sized)
{
    if (text == nullptr) return Value();
    if (!sized) size = std::strlen(text);
    std::unique_ptr<fjson_tokener, TokenerFree> tokener(function::tokener_new());
    if (!tokener) throw std::runtime_error("cannot create JSON tokener");
    Value result = Value::adopt(function::tokener_parse_ex(tokener.get(), text, size));
    int state = function::tokener_get_error(tokener.get());
    if (state != fjson_tokener_success) result = Value();
    // The library stops at the offending character, so a short offset covers
    // both an error inside the text and text after a complete document.
    auto offset = static_cast<size_t>(tokener->char_offset);
    if (offset != size) throw std::runtime_error("extraneous characters at offset " + std::to_string(offset));
    if (state == fjson_tokener_continue)
    {
        Value completed = Value::adopt(function::tokener_parse_ex(tokener.get(), " ", 1));
        if (function::tokener_get_error(tokener.get()) == fjson_tokener_success) return completed;
        return Value();
    }
    if (state != fjson_tokener_success)
    {
        const char *description = function::tokener_error_desc(state);
        if (description != nullptr) throw std::runtime_error(description);
    }
    return result;
}

} // namespace

Parsed::Parsed(const char *text, size_t size) : _value(strict(text, size, size != 0)) {}

Parsed::Parsed(const std::string &text) : _value(strict(text.data(), text.size(), true)) {}

} // namespace Norvander::JSON
