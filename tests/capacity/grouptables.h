#pragma once
// The capacity group's settings tables, which its tests empty before each case.

namespace CapacityTest
{

inline constexpr const char *tables[] = {"capacity",
                                         "capacity_rules",
                                         "capacity_schedules",
                                         "capacity_schedules_rules",
                                         "capacity_schedules_steps",
                                         "capacity_schedules_states",
                                         "flood_responses"};

} // namespace CapacityTest
