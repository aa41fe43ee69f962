#include "dns/resolver/compressor.h"

#include <resolv.h>

namespace DNS
{

Compressor::Compressor(unsigned char *message)
{
    _pointers[0] = message;
}

int Compressor::add(const char *name, unsigned char *destination, size_t space)
{
    return ns_name_compress(name, destination, space, _pointers, _pointers + 20);
}

} // namespace DNS
