/* The plugin interface's header compiles as strict C. */
#include "plugin/api.h"

int ks_version(void)
{
    return 8;
}
