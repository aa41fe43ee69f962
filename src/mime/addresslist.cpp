/*
 * Lets Mess scan the text and keeps only the size it found.
 */
#include "mime/addresslist.h"

#include "mime/mess.h"

namespace Norvander::Mime
{

size_t AddressList::skip(const char *data, size_t size, const char *stops)
{
    return Mess(data, size, stops).size;
}

} // namespace Norvander::Mime
