#pragma once
// Runs outside programs as child processes with fixed inputs, for cross-checks.
#include "child.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tools
{

using Child::Output;
using Child::run;

/// Runs a Python script under Debian's interpreter, with the arguments after it.
Output python(const std::string &script, const std::string &input = "", const std::vector<std::string> &args = {});

std::string hex(const std::string &bytes);

/// Equality of two long byte strings, reported by sizes and the first difference rather than in full.
testing::AssertionResult same(const std::string &actual, const std::string &expected);
std::string unhex(const std::string &digits);

} // namespace Tools
