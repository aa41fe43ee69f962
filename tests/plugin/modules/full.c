/* A plugin with the version, both library-wide hooks and four session hooks. */
#include "log.h"

#include <stdbool.h>
#include <stddef.h>

int ks_version(void)
{
    return 8;
}

void ks_initialize(void)
{
    note((void *)ks_initialize, "initialize");
}

void ks_cleanup(void)
{
    note((void *)ks_cleanup, "cleanup");
}

void ks_context_initialize(void *context)
{
    (void)context;
}

bool ks_smtp_in_connect(void *context, void *connection)
{
    (void)context;
    (void)connection;
    return false;
}

bool ks_smtp_in_authenticate(void *context, void *connection, const char *user, size_t userSize, const char *password,
                             size_t passwordSize)
{
    (void)context;
    (void)connection;
    (void)user;
    (void)userSize;
    (void)password;
    (void)passwordSize;
    return false;
}

bool ks_smtp_out_sent(void *context, void *connection, void *message)
{
    (void)context;
    (void)connection;
    (void)message;
    return false;
}
