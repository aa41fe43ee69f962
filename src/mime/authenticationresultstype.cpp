/*
 * Reads a field value in strict form and writes it again, or reads it only to learn whether it
 * throws, through two shared instances that differ in `_arc`.
 */
#include "mime/authenticationresultstype.h"

#include "mime/arcauthenticationresults.h"

#include <stdexcept>

namespace Norvander::Mime
{

std::shared_ptr<const FieldType> AuthenticationResultsType::instance(bool arc)
{
    // Both are built on the first call and live on, so callers share them.
    static const auto plain = std::make_shared<const AuthenticationResultsType>(false);
    static const auto sealed = std::make_shared<const AuthenticationResultsType>(true);
    return arc ? sealed : plain;
}

uint64_t AuthenticationResultsType::encode(const Capabilities &capabilities, Filter::LineLength *result,
                                           const char *data, size_t size, bool) const
{
    // the parsed values are copies that end with this call
    try
    {
        // A std::runtime_error from the parser passes the handler below untouched, as it is no
        // std::logic_error.
        if (_arc) return ArcAuthenticationResults(data, size).encode(capabilities, result, false);
    }
    catch (const std::logic_error &error)
    {
        // a bad instance number: line writers fall back only on runtime errors
        throw std::runtime_error(error.what());
    }
    return AuthenticationResults(data, size, true).encode(capabilities, result, false);
}

void AuthenticationResultsType::validate(const char *data, size_t size) const
{
    try
    {
        // The object is built and dropped at once: returning without a throw is the whole verdict.
        if (_arc)
            ArcAuthenticationResults(data, size);
        else
            AuthenticationResults(data, size, true);
    }
    catch (const std::logic_error &error)
    {
        throw std::runtime_error(error.what());
    }
}

} // namespace Norvander::Mime
