#pragma once
#include "foundation/filter/filter.h"

#include <cstdint>
#include <string>

namespace Norvander::Mime
{

/// A word of Authentication-Results as it is written: bare when it is a parameter word, else quoted and escaped.
class AuthenticationText
{
public:
    explicit AuthenticationText(const std::string &text);
    virtual ~AuthenticationText() = default;

    /// The written form.
    std::string str() const;
    uint64_t write(Filter::Result *result, bool persistent) const;

private:
    const std::string &_text;
    bool _bare;
};

} // namespace Norvander::Mime
