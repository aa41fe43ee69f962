#pragma once
/*
 * A test suite around one running program: started once, before the suite's first test, on the harness's peers
 * with its settings rows and options, and stopped after its last test, where it must end with status 0. Each
 * suite (the template's argument) has a program of its own.
 */

#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace E2e
{

template <typename Suite> class ProgramSuite : public testing::Test
{
protected:
    /// From the suite's SetUpTestSuite: `rows` are settings statements (see `Program::settings`).
    static void startProgram(const std::vector<std::string> &rows, const std::vector<std::string> &options)
    {
        if (!Harness::instance().error.empty()) return;
        Program::settings(rows);
        program = std::make_unique<Program>();
        program->start(options);
        ready = program->ready();
    }
    static void TearDownTestSuite()
    {
        if (program)
        {
            EXPECT_EQ(program->stop(), 0) << Program::output();
        }
        program.reset();
    }
    void SetUp() override
    {
        ASSERT_EQ(Harness::instance().error, "");
        ASSERT_TRUE(ready) << Program::output();
    }

    inline static std::unique_ptr<Program> program;
    inline static bool ready = false;
};

} // namespace E2e
