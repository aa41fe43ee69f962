/*
 * Turns the "dkim" JSON value into a list of signing entries. DkimKeys makes one DkimKey per
 * object, and each reads its required strings first, builds the key, then reads expiry, priority
 * and header names. A failure at any of these steps leaves the entry in the list with a null key.
 */
#include "responsive/dkimkey.h"

#include "dns/hostname.h"
#include "mime/dkimkey.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace Norvander::Responsive
{

namespace
{

const char *stringOf(const JSON::Value &value)
{
    return value.type() == fjson_type_string ? value.c_str() : nullptr;
}

/// Seconds since 1970 of a date in one of the four accepted forms, read as UTC; now when none fits.
int64_t parseExpiry(const char *text)
{
    static const char *const formats[] = {"%Y-%m-%d %H:%M:%S", "%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT",
                                          "%a %b %e %H:%M:%S %Y"};
    for (size_t i = 0; i < std::size(formats); ++i)
    {
        struct tm parts;
        // Cleared for each form, since strptime sets only the fields its format names and a failed
        // attempt may have set some.
        memset(&parts, 0, sizeof parts);
        const char *end = strptime(text, formats[i], &parts);
        if (end == nullptr) continue;
        double fraction = 0.0;
        if (*end != '\0')
        {
            // Only the first form takes a fraction of a second, and then nothing after it.
            if (i != 0 || end[0] != '.' || end[1] == '\0') continue;
            char *after = nullptr;
            fraction = strtod(end, &after);
            if (after == end || *after != '\0') continue;
        }
        // The sum is cut to whole seconds: "1970-01-02 00:00:01.5" leaves ".5" after the first
        // form, giving 86401 + 0.5 and so 86401.
        return static_cast<int64_t>(static_cast<double>(timegm(&parts)) + fraction);
    }
    return static_cast<int64_t>(time(nullptr));
}

} // namespace

DkimKey::DkimKey(const JSON::Value &entry)
{
    const char *domain = stringOf(entry.get("domain"));
    const char *selector = stringOf(entry.get("selector"));
    const char *key = stringOf(entry.get("key"));
    if (domain == nullptr || selector == nullptr || key == nullptr) return;
    try
    {
        _key = std::make_shared<const Mime::DkimKey>(Dns::Hostname(domain, false), selector, key,
                                                     stringOf(entry.get("algorithm")), false);
        JSON::Value expire = entry.get("expire");
        // An integer is taken as seconds directly, other non-null values go through their text,
        // and null leaves 0.
        if (expire.type() == fjson_type_int)
            _expire = expire.numeric();
        else if (expire.type() != fjson_type_null)
            _expire = parseExpiry(expire.c_str());
        _priority = static_cast<int32_t>(entry.get("priority").numeric());
        _headers = entry.get("headers");
        if (_headers.type() == fjson_type_array)
        {
            for (size_t i = 0, size = _headers.size(); i < size; ++i)
            {
                // The element handle shares the stored object, so its text lives as long as _headers.
                const char *name = _headers.get(int(i)).c_str();
                // Names without text are skipped, so _names can be shorter than the array.
                if (name != nullptr) _names.push_back(name);
            }
        }
    }
    catch (...)
    {
        // Also drops a key already built when a later field throws. Other fields may stay filled,
        // so key() alone tells whether the entry is usable.
        _key.reset();
    }
}

DkimKeys::DkimKeys(const JSON::Value &value)
{
    if (value.type() == fjson_type_object)
        _list.emplace_back(value);
    else if (value.type() == fjson_type_array)
    {
        _list.reserve(value.size());
        for (size_t i = 0, size = value.size(); i < size; ++i)
            _list.emplace_back(value.get(int(i)));
    }
}

} // namespace Norvander::Responsive
