/*
 * Turns each capital of a key into a hyphen and a small letter, ASCII only, so that a lookup can
 * fall back to that spelling when the key as written is absent.
 */
#include "responsive/camelcase.h"

namespace Norvander::Responsive
{

TrainCase::TrainCase(const char *name)
{
    for (const char *p = name; *p != '\0'; ++p)
    {
        if (*p >= 'A' && *p <= 'Z')
        {
            _text.push_back('-');
            _text.push_back(static_cast<char>(*p - 'A' + 'a'));
        }
        else
            _text.push_back(*p);
    }
}

JSON::Value CamelCase::get(const char *name) const
{
    if (_object->contains(name)) return _object->get(name);
    return _object->get(TrainCase(name).c_str());
}

} // namespace Norvander::Responsive
