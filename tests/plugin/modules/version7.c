/* A plugin of an older interface. */
#include "log.h"

int ks_version(void)
{
    return 7;
}

void ks_initialize(void)
{
    note((void *)ks_initialize, "initialize");
}
