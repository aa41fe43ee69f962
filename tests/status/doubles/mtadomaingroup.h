#pragma once

namespace Doubles
{

/// What every domain-group pair of the doubles answers when asked whether it uses a remote IP now.
bool &active();

} // namespace Doubles
