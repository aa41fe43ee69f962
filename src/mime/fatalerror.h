#pragma once
#include <stdexcept>

namespace Norvander::Mime
{

/// A text that cannot be a MIME object at all.
class FatalError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace Norvander::Mime
