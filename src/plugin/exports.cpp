// The functions plugins call, with C linkage: each forwards to the object behind the handle.
#include "plugin/exports.h"

#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "plugin/api.h"
#include "plugin/context.h"
#include "plugin/handles.h"
#include "plugin/watchers.h"

extern "C"
{

const char *KS_email(KS_Address *address)
{
    return address->email();
}

bool KS_local(KS_Address *address)
{
    return address->local();
}

void KS_setLocal(KS_Address *address, bool local)
{
    address->setLocal(local);
}

const char *KS_messageID(KS_Message *message)
{
    return message->identifier();
}

void KS_setMessageID(KS_Message *message, const char *identifier)
{
    message->setIdentifier(identifier);
}

KS_Address *KS_envelope(KS_Message *message)
{
    return message->envelope();
}

void KS_setEnvelope(KS_Message *message, const char *envelope)
{
    message->setEnvelope(envelope);
}

KS_Address *KS_recipient(KS_Message *message)
{
    return message->recipient();
}

void KS_setRecipient(KS_Message *message, const char *recipient)
{
    message->setRecipient(recipient);
}

const char *KS_mime(KS_Message *message)
{
    return message->mime();
}

void KS_setMime(KS_Message *message, const char *mime)
{
    message->setMime(mime);
}

struct fjson_object *KS_json(KS_Message *message)
{
    return message->internal().object();
}

int KS_fileDescriptor(KS_Connection *connection)
{
    return connection->connection()->fd();
}

bool KS_secure(KS_Connection *connection)
{
    return connection->connection()->secure();
}

bool KS_authenticated(KS_Connection *connection)
{
    return connection->connection()->authenticated();
}

void KS_setAuthenticated(KS_Connection *connection, bool authenticated)
{
    connection->connection()->setAuthenticated(authenticated);
}

size_t KS_send(KS_Connection *connection, const char *data, size_t size)
{
    return connection->connection()->send(data, size);
}

void *KS_connectionData(KS_Connection *connection)
{
    return connection->data();
}

void KS_setConnectionData(KS_Connection *connection, void *data)
{
    connection->setData(data);
}

void KS_complete(KS_Connection *connection)
{
    connection->owner()->onFinished(connection->index());
}

void KS_continue(KS_Connection *connection)
{
    connection->owner()->onProceed(connection->index());
}

void KS_retry(KS_Connection *connection)
{
    connection->owner()->onRetry(connection->index());
}

struct ev_loop *KS_ev(KS_Context *context)
{
    return context->loop()->loop();
}

void *KS_contextData(KS_Context *context)
{
    return context->data();
}

void KS_setContextData(KS_Context *context, void *data)
{
    context->setData(data);
}

KS_IOWatcher *KS_ioWatch(KS_Context *context, int fd, int events, KS_IOCallback callback, void *data)
{
    return new KS_IOWatcher(context->loop(), fd, events, callback, data);
}

void KS_ioUnwatch(KS_IOWatcher *watcher)
{
    delete watcher;
}

KS_Timer *KS_startTimer(KS_Context *context, KS_TimerCallback callback, void *data, float seconds)
{
    return new KS_Timer(context->loop(), static_cast<double>(seconds), callback, data);
}

void KS_stopTimer(KS_Timer *timer)
{
    delete timer;
}

void KS_resetTimer(KS_Timer *timer, float seconds)
{
    timer->reset(static_cast<double>(seconds));
}

void KS_log(int priority, const char *text)
{
    using Norvander::Logging::Proxy;
    switch (priority)
    {
    case 1:
        Proxy(Global::log, Norvander::Logging::critical) << "[plugin] " << text;
        break;
    case 2:
        Proxy(Global::log, Norvander::Logging::warning) << "[plugin] " << text;
        break;
    case 3:
        Proxy(Global::log, Norvander::Logging::info) << "[plugin] " << text;
        break;
    default:
        Proxy(Global::log, Norvander::Logging::info) << "[plugin] (invalid priority) " << text;
        break;
    }
}

} // extern "C"

namespace Plugin
{

const void *const *exported()
{
    // taking every address makes the linker keep this file, and with it the functions, in any program that
    // calls this; the export list then puts them into the dynamic symbol table
    static const void *const table[] = {reinterpret_cast<const void *>(&KS_email),
                                        reinterpret_cast<const void *>(&KS_local),
                                        reinterpret_cast<const void *>(&KS_setLocal),
                                        reinterpret_cast<const void *>(&KS_messageID),
                                        reinterpret_cast<const void *>(&KS_setMessageID),
                                        reinterpret_cast<const void *>(&KS_envelope),
                                        reinterpret_cast<const void *>(&KS_setEnvelope),
                                        reinterpret_cast<const void *>(&KS_recipient),
                                        reinterpret_cast<const void *>(&KS_setRecipient),
                                        reinterpret_cast<const void *>(&KS_mime),
                                        reinterpret_cast<const void *>(&KS_setMime),
                                        reinterpret_cast<const void *>(&KS_json),
                                        reinterpret_cast<const void *>(&KS_fileDescriptor),
                                        reinterpret_cast<const void *>(&KS_secure),
                                        reinterpret_cast<const void *>(&KS_authenticated),
                                        reinterpret_cast<const void *>(&KS_setAuthenticated),
                                        reinterpret_cast<const void *>(&KS_send),
                                        reinterpret_cast<const void *>(&KS_connectionData),
                                        reinterpret_cast<const void *>(&KS_setConnectionData),
                                        reinterpret_cast<const void *>(&KS_complete),
                                        reinterpret_cast<const void *>(&KS_continue),
                                        reinterpret_cast<const void *>(&KS_retry),
                                        reinterpret_cast<const void *>(&KS_ev),
                                        reinterpret_cast<const void *>(&KS_contextData),
                                        reinterpret_cast<const void *>(&KS_setContextData),
                                        reinterpret_cast<const void *>(&KS_ioWatch),
                                        reinterpret_cast<const void *>(&KS_ioUnwatch),
                                        reinterpret_cast<const void *>(&KS_startTimer),
                                        reinterpret_cast<const void *>(&KS_stopTimer),
                                        reinterpret_cast<const void *>(&KS_resetTimer),
                                        reinterpret_cast<const void *>(&KS_log),
                                        nullptr};
    return table;
}

} // namespace Plugin
