#pragma once
#include "status/root.h"

namespace Status
{
class Root;
}
