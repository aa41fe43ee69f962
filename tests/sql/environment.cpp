// The servers run for the whole test binary: started before the first test and
// stopped after the last, also when tests fail.
#include "servers.h"

#include <gtest/gtest.h>

namespace
{

class Servers : public ::testing::Environment
{
public:
    void SetUp() override { SqlTest::start(); }
    void TearDown() override { SqlTest::stop(); }
};

[[maybe_unused]] auto *servers = ::testing::AddGlobalTestEnvironment(new Servers);

} // namespace
