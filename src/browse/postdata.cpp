#include "browse/postdata.h"

#include "browse/encode.h"

#include <cstring>

namespace Norvander::Browse
{

void PostData::add(const char *name, const char *value)
{
    if (_body.use_count() > 1) _body = std::make_shared<std::string>(*_body);
    if (!_body->empty()) _body->push_back('&');
    encode(name, strlen(name), *_body);
    _body->push_back('=');
    encode(value, strlen(value), *_body);
}

} // namespace Norvander::Browse
