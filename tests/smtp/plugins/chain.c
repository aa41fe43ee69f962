/*
 * A test plugin copied in several times: each copy writes "<its file> <hook> [texts]" lines to the file
 * KESTROM_PLUGIN_LOG names. The copy whose file name KESTROM_PLUGIN_HOLD names holds its first MAIL FROM and
 * authenticate hook and ends it 50 ms later as KESTROM_PLUGIN_END says: "complete", "continue" or "retry".
 */
#define _GNU_SOURCE
#include "plugin/api.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int held = 0;
static KS_Connection *holding = NULL;

static const char *self(void)
{
    Dl_info info;
    if (dladdr((void *)self, &info) == 0) return "?";
    const char *slash = strrchr(info.dli_fname, '/');
    return slash ? slash + 1 : info.dli_fname;
}

static void note(const char *event, const char *more)
{
    const char *log = getenv("KESTROM_PLUGIN_LOG");
    if (log == NULL) return;
    FILE *file = fopen(log, "a");
    if (file == NULL) return;
    fprintf(file, "%s %s%s%s\n", self(), event, more ? " " : "", more ? more : "");
    fclose(file);
}

static void end(void *data)
{
    (void)data;
    const char *how = getenv("KESTROM_PLUGIN_END");
    note("ends", how);
    if (how != NULL && strcmp(how, "complete") == 0)
        KS_complete(holding);
    else if (how != NULL && strcmp(how, "continue") == 0)
        KS_continue(holding);
    else
        KS_retry(holding);
}

static bool hold(KS_Context *context, KS_Connection *connection)
{
    const char *who = getenv("KESTROM_PLUGIN_HOLD");
    if (who == NULL || strcmp(who, self()) != 0 || held) return false;
    held = 1;
    holding = connection;
    KS_startTimer(context, end, NULL, 0.05f);
    return true;
}

int ks_version(void)
{
    return 8;
}

bool ks_smtp_in_mailfrom(KS_Context *context, KS_Connection *connection, KS_Address *sender)
{
    note("mailfrom", KS_email(sender));
    return hold(context, connection);
}

bool ks_smtp_in_authenticate(KS_Context *context, KS_Connection *connection, const char *user, size_t userSize,
                             const char *password, size_t passwordSize)
{
    char texts[256];
    snprintf(texts, sizeof texts, "%.*s %.*s %zu", (int)userSize, user, (int)passwordSize, password, strlen(user));
    note("authenticate", texts);
    return hold(context, connection);
}
