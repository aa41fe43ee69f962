/*
 * Each accessor builds its object on the first call, which C++ makes thread-safe, and hands out
 * the same const instance until program exit.
 */
#include "mime/empty.h"

#include "mime/epilogue.h"
#include "mime/preamble.h"
#include "mime/value.h"

namespace Norvander::Mime
{

const std::string &empty_string()
{
    static const std::string instance;
    return instance;
}

const Value &empty_value()
{
    static const Value instance;
    return instance;
}

const Preamble &empty_preamble()
{
    static const Preamble instance;
    return instance;
}

const Epilogue &empty_epilogue()
{
    static const Epilogue instance;
    return instance;
}

} // namespace Norvander::Mime
