/*
 * Lets a test parse JSON, catch an error's text or read a command's output in a single expression.
 */
#pragma once
#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace ResponsiveTest
{

// A null value is recorded as a failure but still returned, so the test goes on.
inline Norvander::JSON::Value parse(const std::string &text)
{
    Norvander::JSON::Value value = Norvander::JSON::parse(text.c_str(), text.size());
    EXPECT_NE(value.type(), fjson_type_null) << text;
    return value;
}

/// The text of the std::runtime_error that `function` throws.
inline std::string errorOf(const std::function<void()> &function)
{
    // Only std::runtime_error and its subclasses are caught; other exceptions pass on to the
    // caller.
    try
    {
        function();
    }
    catch (const std::runtime_error &error)
    {
        return error.what();
    }
    return "(nothing thrown)";
}

/// The standard output of a shell command.
inline std::string run(const std::string &command)
{
    std::string output;
    // An empty result can mean no output or a pipe that did not open; the exit status is not
    // reported.
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t size;
    while ((size = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, size);
    pclose(pipe);
    return output;
}

} // namespace ResponsiveTest
