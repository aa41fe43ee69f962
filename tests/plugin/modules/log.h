/* Each test plugin appends "<its path> <event>" lines to the file that KESTROM_PLUGIN_LOG names. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

static void note(void *self, const char *event)
{
    const char *log = getenv("KESTROM_PLUGIN_LOG");
    Dl_info info;
    if (log == NULL || dladdr(self, &info) == 0) return;
    FILE *file = fopen(log, "a");
    if (file == NULL) return;
    fprintf(file, "%s %s\n", info.dli_fname, event);
    fclose(file);
}
