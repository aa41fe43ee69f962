#pragma once
// Key objects as a record's "dkim" member holds them, for the tests that attach and sign with them.
#include "foundation/json/value.h"

#include <initializer_list>
#include <string>

namespace EmailTest
{

/// A key object of example.com with the selector, the private key and further members (text that starts with ",").
inline Norvander::JSON::Value keyObject(const char *selector, const std::string &pem, const char *members = "")
{
    std::string text = std::string(R"({"domain": "example.com", "selector": ")") + selector + "\"" + members + "}";
    Norvander::JSON::Value object = Norvander::JSON::parse(text.c_str());
    object.set("key", Norvander::JSON::Value(pem));
    return object;
}

inline Norvander::JSON::Value array(std::initializer_list<Norvander::JSON::Value> elements)
{
    Norvander::JSON::Value result(fjson_type_array);
    for (const Norvander::JSON::Value &element : elements)
        result.append(element);
    return result;
}

} // namespace EmailTest
