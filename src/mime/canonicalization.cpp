/*
 * Turns the name of a canonicalisation pair into two flags and back, ignoring case and throwing on
 * an unknown algorithm.
 */
#include "mime/canonicalization.h"

#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Mime
{

namespace
{
bool simple(const std::string &name)
{
    if (strcasecmp(name.c_str(), "simple") == 0) return true;
    if (strcasecmp(name.c_str(), "relaxed") == 0) return false;
    throw std::runtime_error("unsupported canonicalization algorithm");
}
} // namespace

Canonicalization::Canonicalization(const char *name)
{
    if (name == nullptr || name[0] == '\0') return;
    std::string text(name);
    size_t slash = text.find('/');
    header = simple(text.substr(0, slash));
    // Without a slash the body keeps its default, so "relaxed" alone reads back as
    // "relaxed/simple".
    if (slash != std::string::npos) body = simple(text.substr(slash + 1));
}

std::string Canonicalization::name() const
{
    return std::string(header ? "simple" : "relaxed") + (body ? "/simple" : "/relaxed");
}

} // namespace Norvander::Mime
