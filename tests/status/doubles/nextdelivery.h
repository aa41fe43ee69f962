#pragma once
#include "status/deliverable.h"

namespace Doubles
{

/// What the next search of an idle connection finds; taken by that search, then empty again.
struct Found
{
    Email::Deliverable deliverable;
    double time = 0.0;
    bool seen = false;
};

Found &found();

/// How many searches ran.
unsigned long &searches();

} // namespace Doubles
