#include "dkim/jsonheaders.h"

namespace DKIM
{

JsonHeaders::JsonHeaders(const Norvander::JSON::Value &headers) : _headers(headers)
{
    if (_headers.type() != fjson_type_array) return;
    size_t size = _headers.size();
    for (size_t index = 0; index < size; ++index)
    {
        // c_str() of an element is owned by the element's object, which the kept array holds
        const char *name = _headers.get(static_cast<int>(index)).c_str();
        if (name != nullptr) _names.push_back(name);
    }
}

} // namespace DKIM
