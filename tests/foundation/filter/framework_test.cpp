#include "foundation/filter/filter.h"
#include <gtest/gtest.h>
TEST(Framework, Builds) {}
