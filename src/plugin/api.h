/*
 * The C interface that plugins compile against. A plugin is a shared object that
 * exports `int ks_version(void)` returning 8 and any of the optional hooks; from
 * its hooks it calls the functions below, which the running program exports.
 * Every function but KS_log must be called on the SMTP worker thread that owns
 * the handle: inside a hook, or in a callback of a watcher or timer made on that
 * worker's context. The handles are opaque; texts belong to their handle.
 */
#ifndef KESTROM_PLUGIN_API_H
#define KESTROM_PLUGIN_API_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
class KS_Context;
class KS_Connection;
class KS_Address;
class KS_Message;
class KS_IOWatcher;
class KS_Timer;
extern "C"
{
#else
typedef struct KS_Context KS_Context;
typedef struct KS_Connection KS_Connection;
typedef struct KS_Address KS_Address;
typedef struct KS_Message KS_Message;
typedef struct KS_IOWatcher KS_IOWatcher;
typedef struct KS_Timer KS_Timer;
#endif

struct ev_loop;
struct fjson_object;

/* Event masks are libev's: 1 readable, 2 writable. */
typedef void (*KS_IOCallback)(KS_IOWatcher *watcher, int fd, int events, void *data);
typedef void (*KS_TimerCallback)(void *data);

/* Addresses */
const char *KS_email(KS_Address *address);
bool KS_local(KS_Address *address);
void KS_setLocal(KS_Address *address, bool local);

/* Messages */
const char *KS_messageID(KS_Message *message);
void KS_setMessageID(KS_Message *message, const char *identifier);
KS_Address *KS_envelope(KS_Message *message);
void KS_setEnvelope(KS_Message *message, const char *envelope);
KS_Address *KS_recipient(KS_Message *message);
void KS_setRecipient(KS_Message *message, const char *recipient);
const char *KS_mime(KS_Message *message);
void KS_setMime(KS_Message *message, const char *mime);
struct fjson_object *KS_json(KS_Message *message);

/* Connections */
int KS_fileDescriptor(KS_Connection *connection);
bool KS_secure(KS_Connection *connection);
bool KS_authenticated(KS_Connection *connection);
void KS_setAuthenticated(KS_Connection *connection, bool authenticated);
size_t KS_send(KS_Connection *connection, const char *data, size_t size);
void *KS_connectionData(KS_Connection *connection);
void KS_setConnectionData(KS_Connection *connection, void *data);
void KS_complete(KS_Connection *connection);
void KS_continue(KS_Connection *connection);
void KS_retry(KS_Connection *connection);

/* Contexts, watchers and timers */
struct ev_loop *KS_ev(KS_Context *context);
void *KS_contextData(KS_Context *context);
void KS_setContextData(KS_Context *context, void *data);
KS_IOWatcher *KS_ioWatch(KS_Context *context, int fd, int events, KS_IOCallback callback, void *data);
void KS_ioUnwatch(KS_IOWatcher *watcher);
KS_Timer *KS_startTimer(KS_Context *context, KS_TimerCallback callback, void *data, float seconds);
void KS_stopTimer(KS_Timer *timer);
void KS_resetTimer(KS_Timer *timer, float seconds);

/* Logging: 1 critical, 2 warning, 3 informational; any thread */
void KS_log(int priority, const char *text);

#ifdef __cplusplus
}
#endif

#endif
