/*
 * Puts a unique key in angle brackets and overwrites index 19 with an at sign, which leaves the
 * length unchanged.
 */
#include "mime/randomid.h"

#include "foundation/toolbox/uniquekey.h"

namespace Norvander::Mime
{

RandomID::RandomID() : value("<" + Toolbox::UniqueKey().value() + ">")
{
    value[19] = '@';
}

} // namespace Norvander::Mime
