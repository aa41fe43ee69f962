#pragma once
// The limit columns of a capacity or flood-response row for the delivery-state tests.
#include "capacity/setting.h"

#include <string>
#include <utility>
#include <vector>

namespace Tests
{

/// The assignments of an UPDATE that leave every limit of the row unset (-1, not set at its level) but the given
/// columns.
inline std::string limits(const std::vector<std::pair<std::string, std::string>> &columns)
{
    std::string text = "maxqueue = -1";
    for (const char *limit : Capacity::Element::names)
        text += std::string(", domain_") + limit + " = -1, ip_" + limit + " = -1";
    for (const auto &entry : Capacity::Connection::integers)
        text += std::string(", ") + entry.name + " = -1";
    for (const auto &entry : Capacity::Connection::doubles)
        text += std::string(", ") + entry.name + " = -1";
    for (const auto &[name, value] : columns)
        text += ", " + name + " = " + value;
    return text;
}

} // namespace Tests
