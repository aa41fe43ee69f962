#include "status/root.h"
#include <gtest/gtest.h>
#include <cstdlib>
const Config::File *probeConfig;
TEST(Probe, Links)
{
    if (getenv("NEVER_SET_THIS") != nullptr)
    {
        auto *root = new Status::Root(nullptr, nullptr, nullptr, *probeConfig, nullptr, nullptr, nullptr);
        delete root;
    }
}
