#pragma once
#include <string>

namespace Norvander::Mime
{

/// A fresh identifier in angle brackets for the Message-ID of a message the system makes.
class RandomID
{
public:
    RandomID();
    virtual ~RandomID() = default;

    operator const std::string &() const { return value; }

    std::string value;
};

} // namespace Norvander::Mime
