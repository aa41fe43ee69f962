/*
 * A test plugin for whole sessions. It writes "<its file> <event> [details]" lines to the file that
 * KESTROM_PLUGIN_LOG names; what it does besides is switched on by environment variables:
 *   KESTROM_PLUGIN_DELAY_CONNECT  holds the connect hook, ended by a 0.5-s timer (a 0.2-s one is stopped first)
 *   KESTROM_PLUGIN_OUT_MIME       the MIME text the out-data hook sets
 *   KESTROM_PLUGIN_RECIPIENT      the recipient the message hook sets
 *   KESTROM_PLUGIN_HOLD_MESSAGE   holds the message hook for that many seconds
 *   KESTROM_PLUGIN_KEEP_WATCHING  every worker keeps a watcher of a pipe that never becomes readable and an
 *                                 hour's timer from its context hook on, and lets them go in its cleanup hook
 * Always: MAIL FROM of "blocked@..." is refused by the plugin's own reply, RCPT TO of "local@..." becomes local,
 * and the connect hook watches a pipe, logs with an invalid priority and keeps a mark per connection.
 */
#define _GNU_SOURCE
#include "plugin/api.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char *self(void)
{
    Dl_info info;
    if (dladdr((void *)self, &info) == 0) return "?";
    const char *slash = strrchr(info.dli_fname, '/');
    return slash ? slash + 1 : info.dli_fname;
}

static void note(const char *event, const char *details)
{
    const char *log = getenv("KESTROM_PLUGIN_LOG");
    if (log == NULL) return;
    FILE *file = fopen(log, "a");
    if (file == NULL) return;
    fprintf(file, "%s %s%s%s\n", self(), event, details ? " " : "", details ? details : "");
    fclose(file);
}

static void notePointer(const char *event, const void *pointer)
{
    char text[32];
    snprintf(text, sizeof text, "%p", pointer);
    note(event, text);
}

static bool starts(const char *text, const char *prefix)
{
    return text != NULL && strncmp(text, prefix, strlen(prefix)) == 0;
}

int ks_version(void)
{
    return 8;
}

/// What one worker keeps: its number, and the watchers it may keep for its whole life.
struct Worker
{
    int number;
    int fds[2];
    KS_IOWatcher *watcher;
    KS_Timer *timer;
};

static void unexpected(KS_IOWatcher *watcher, int fd, int events, void *data)
{
    (void)watcher;
    (void)fd;
    (void)events;
    (void)data;
    note("watcher", "readable");
}

static void never(void *data);

void ks_context_initialize(KS_Context *context)
{
    // every worker thread calls it, at the same time
    static int workers = 0;
    struct Worker *worker = calloc(1, sizeof *worker);
    worker->number = __atomic_add_fetch(&workers, 1, __ATOMIC_RELAXED);
    KS_setContextData(context, worker);
    notePointer("worker", worker);
    if (getenv("KESTROM_PLUGIN_KEEP_WATCHING") == NULL || pipe(worker->fds) != 0) return;
    worker->watcher = KS_ioWatch(context, worker->fds[0], 1, unexpected, NULL);
    worker->timer = KS_startTimer(context, never, NULL, 3600.0f);
}

void ks_context_cleanup(KS_Context *context)
{
    struct Worker *worker = KS_contextData(context);
    if (worker->watcher != NULL)
    {
        KS_ioUnwatch(worker->watcher);
        KS_stopTimer(worker->timer);
        close(worker->fds[0]);
        close(worker->fds[1]);
        note("cleanup", "watchers");
    }
    free(worker);
}

struct Pipe
{
    int fds[2];
};

static void readable(KS_IOWatcher *watcher, int fd, int events, void *data)
{
    struct Pipe *pipe = data;
    char byte;
    if (read(fd, &byte, 1) == 1 && events == 1) note("pipe", "readable");
    KS_ioUnwatch(watcher);
    close(pipe->fds[0]);
    close(pipe->fds[1]);
    free(pipe);
}

static void never(void *data)
{
    (void)data;
    note("fired", "too early");
}

static void greet(void *data)
{
    note("timer", "fired");
    KS_complete(data);
}

bool ks_smtp_in_connect(KS_Context *context, KS_Connection *connection)
{
    notePointer("connect", KS_contextData(context));
    KS_setConnectionData(connection, (void *)self());
    KS_log(4, "connected");
    struct Pipe *watched = malloc(sizeof *watched);
    if (pipe(watched->fds) == 0 && write(watched->fds[1], "x", 1) == 1)
        KS_ioWatch(context, watched->fds[0], 1, readable, watched);
    if (getenv("KESTROM_PLUGIN_DELAY_CONNECT") == NULL) return false;
    KS_stopTimer(KS_startTimer(context, never, NULL, 0.2f));
    KS_startTimer(context, greet, connection, 0.5f);
    return true;
}

bool ks_smtp_in_mailfrom(KS_Context *context, KS_Connection *connection, KS_Address *sender)
{
    (void)context;
    KS_setLocal(sender, true);
    note("sender-local", KS_local(sender) ? "true" : "false");
    if (!starts(KS_email(sender), "blocked@")) return false;
    const char reply[] = "550 5.7.1 no\r\n";
    KS_send(connection, reply, sizeof reply - 1);
    return false;
}

bool ks_smtp_in_rcptto(KS_Context *context, KS_Connection *connection, KS_Address *recipient)
{
    (void)context;
    (void)connection;
    if (starts(KS_email(recipient), "local@")) KS_setLocal(recipient, true);
    return false;
}

static void release(void *data)
{
    note("message", "released");
    KS_complete(data);
}

bool ks_smtp_in_message(KS_Context *context, KS_Connection *connection, KS_Message *message)
{
    const char *recipient = getenv("KESTROM_PLUGIN_RECIPIENT");
    if (recipient != NULL) KS_setRecipient(message, recipient);
    const char *hold = getenv("KESTROM_PLUGIN_HOLD_MESSAGE");
    if (hold == NULL) return false;
    note("message", "held");
    KS_startTimer(context, release, connection, (float)atof(hold));
    return true;
}

bool ks_smtp_in_close(KS_Context *context, KS_Connection *connection)
{
    (void)context;
    note("close", KS_connectionData(connection) == (void *)self() ? "own mark" : "another mark");
    return false;
}

bool ks_smtp_out_data(KS_Context *context, KS_Connection *connection, KS_Message *message)
{
    (void)context;
    (void)connection;
    const char *mime = getenv("KESTROM_PLUGIN_OUT_MIME");
    if (mime != NULL) KS_setMime(message, mime);
    return false;
}

bool ks_smtp_out_sent(KS_Context *context, KS_Connection *connection, KS_Message *message)
{
    (void)context;
    (void)connection;
    const char *mime = KS_mime(message);
    const char *end = mime ? strstr(mime, "\r\n") : NULL;
    char first[128] = "";
    if (end != NULL) snprintf(first, sizeof first, "%.*s", (int)(end - mime), mime);
    note("sent", first);
    return false;
}
