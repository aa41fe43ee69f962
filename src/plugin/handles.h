#pragma once
/*
 * The abstract handles that plugins hold for an address and a message. A
 * plugin sees only pointers to them and reaches them through the exported C
 * functions, which forward to these virtual operations; the order of the
 * operations is part of the interface and must not change. Every handle is
 * used on the SMTP worker that owns it, from inside a hook or a callback of
 * that worker, and none locks anything.
 *
 * The plugin interface's abstract handles, declared in their slot order (`KS_Address`: `email`, `local`,
 * `setLocal`; `KS_Message`: `identifier` … `internal`), and the outgoing client's message handles over them on the
 * client's worker: `Plugin::Outgoing` (the deliverable, its envelope and recipient as address views in UTF-8 form,
 * "message-id", the record; the setters do nothing), `Plugin::WrappedEmail` (the client's current message and a
 * plugin's MIME replacement, parsed over text it keeps; text that does not parse leaves none) and
 * `Plugin::WrappedMime` (the sent message, rendered with the capabilities it went with on the first `mime()` only);
 * the loader: `Plugin::List` (every "*.so" regular file of `plugin-directory` in byte order, dot-files and other
 * names skipped; the first failure unloads those before it and stops the start; per-hook counters) of
 * `Plugin::Object`s (opened with the project's dlopen flags, `ks_version` must be 8, `ks_initialize` at load,
 * `ks_cleanup` at unload, the twelve optional hooks bound to the shared library handle), built by the SMTP pool
 * before its workers and freed after them; the interface plugins call: the C header `plugin/api.h` and its 31
 * `KS_*` functions with C linkage (exports.cpp; the pool references them so that a program keeps them, and a binary
 * that loads plugins links with `plugin/exported.list` as its `--dynamic-list`), the handles `KS_Context` (one per
 * plugin per worker, `Threads::Plugins` of the worker, whose context hooks run around its loop), `KS_Connection`
 * with its `Owner`, `Plugin::SmtpConnection`, `KS_IOWatcher`, `KS_Timer`, and `Plugin::WrappedJson`, the incoming
 * message hook's handle over the shared record.
 *
 * It links: status, email, mail, mime, dynamic, config, foundation_json, foundation_filter.
 */
#include "foundation/json/value.h"

/// An address: its text (null when there is none) and, for recipients of incoming mail, whether it is local.
class KS_Address
{
public:
    /// Owned by the address; valid while the address lives and is not changed.
    virtual const char *email() const = 0;
    /// Kinds without a local flag are never local and ignore a change.
    virtual bool local() const { return false; }
    virtual void setLocal(bool local) { (void)local; }
    virtual ~KS_Address() = default;
};

/// A message with its envelope, recipient, MIME text and JSON record; texts are owned by the message.
class KS_Message
{
public:
    virtual const char *identifier() = 0;
    virtual void setIdentifier(const char *identifier) = 0;
    virtual KS_Address *envelope() = 0;
    virtual void setEnvelope(const char *envelope) = 0;
    virtual KS_Address *recipient() = 0;
    virtual void setRecipient(const char *recipient) = 0;
    /// Null when the message has no MIME text.
    virtual const char *mime() = 0;
    virtual void setMime(const char *mime) = 0;
    /// The message's JSON record, owned by the message.
    virtual const Norvander::JSON::Value &internal() = 0;
    virtual ~KS_Message() = default;
};
