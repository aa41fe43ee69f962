#pragma once
// Runs one test of this binary again where the libxml2 file that the binding opened, whichever candidate
// name found it, is an empty file: how the code behaves on a host without libxml2.
#include "dynamic/xml.h"
#include "fixtures/hiddenfiles.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace DynamicTest
{

/// Runs `test` (a --gtest_filter) with `variable` set in the child, and expects it to pass there.
inline void rerunWithoutLibxml2(const std::string &test, const char *variable)
{
    link_map *loaded = nullptr;
    ASSERT_TRUE(Norvander::XML::available()) << "libxml2 is installed by scripts/install-deps";
    ASSERT_EQ(dlinfo(Norvander::XML::library.handle(), RTLD_DI_LINKMAP, &loaded), 0);
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(loaded->l_name, resolved), nullptr) << loaded->l_name;
    auto run = Fixtures::runHidden({resolved}, {"/proc/self/exe", "--gtest_filter=" + test}, {{variable, "1"}});
    EXPECT_EQ(run.status, 0) << "10-12: no private mount namespace (tests need root), 13: no exec\n" << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
}

} // namespace DynamicTest
