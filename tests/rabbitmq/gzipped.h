#pragma once
// A text as one gzip stream, as a gzip-encoded delivery carries it.
#include "foundation/filter/gzip.h"
#include "foundation/filter/string.h"

#include <string>

namespace RabbitMQTest
{

inline std::string gzipped(const std::string &text)
{
    std::string result;
    Norvander::Filter::String target(&result);
    {
        Norvander::Filter::Gzip gzip(false, &target);
        gzip.process(text.data(), text.size(), false);
    }
    return result;
}

} // namespace RabbitMQTest
