#include "ferrolyn/fastrecord.h"
#include "ferrolyn/input.h"
#include "files.h"

#include <gtest/gtest.h>

using namespace Ferrolyn;
using namespace Files;

namespace
{

} // namespace
