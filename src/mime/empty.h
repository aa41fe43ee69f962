#pragma once
#include <string>

namespace Norvander::Mime
{

class Value;
class Preamble;
class Epilogue;

/// Shared empty instances, made once on first use, for accessors that must return a reference.
const std::string &empty_string();
const Value &empty_value();
const Preamble &empty_preamble();
const Epilogue &empty_epilogue();

} // namespace Norvander::Mime
