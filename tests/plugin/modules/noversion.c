/* A library that is no plugin: it exports no version. */
#include "log.h"

void ks_initialize(void)
{
    note((void *)ks_initialize, "initialize");
}
