#pragma once
#include <string>
#include <vector>

namespace Doubles
{

/**
 * What the recording doubles of the delivery state were asked, in order, one
 * line per call ("pools.release(true)", "mtas.catchup(parts)", ...). Tests clear
 * it before the calls they look at. Main loop only.
 */
std::vector<std::string> &journal();

/// Appends one line.
void record(std::string line);

} // namespace Doubles
