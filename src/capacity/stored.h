#pragma once
#include "capacity/setting.h"

#include <cstdint>
#include <string>

namespace Capacity
{

/// One row of `capacity`; its sources hold its own id.
class Stored : public Setting
{
public:
    explicit Stored(const Norvander::Sql::Row &row) : Stored(row, Columns(row)) {}
    Stored(const Norvander::Sql::Row &row, const Columns &columns);
    ~Stored() override = default;

    uint32_t id;
    /// Among rules that compete for one domain group the lowest value wins, then the lowest id.
    uint32_t precedence;
    std::string name;
};

} // namespace Capacity
