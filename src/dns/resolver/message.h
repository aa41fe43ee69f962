#pragma once
#include <arpa/nameser.h>

#include <cstddef>
#include <cstdint>

namespace DNS
{

/**
 * Read access to one DNS message. Built from bytes it only views them (they must
 * outlive it); a copy owns its bytes.
 */
class Message
{
public:
    /// Throws "failed to parse dns message".
    Message(const unsigned char *data, size_t size);
    Message(const Message &other);
    Message(Message &&other) noexcept;
    Message &operator=(const Message &) = delete;
    virtual ~Message();

    const unsigned char *data() const { return ns_msg_base(_handle); }
    size_t size() const { return static_cast<size_t>(ns_msg_size(_handle)); }
    /// The parse state; ns_parserr moves its cursor, so record reads go through a mutable copy.
    ns_msg *handle() const { return &_handle; }

    uint16_t id() const { return ns_msg_id(_handle); }
    bool flag(ns_flag flag) const { return ns_msg_getflag(_handle, flag) != 0; }
    bool truncated() const { return flag(ns_f_tc); }
    bool recursiondesired() const { return flag(ns_f_rd); }
    int opcode() const { return ns_msg_getflag(_handle, ns_f_opcode); }
    /// The header code, with the extended code of an OPT record as the upper bits.
    int rcode() const;

    size_t records(ns_sect section) const { return ns_msg_count(_handle, section); }
    size_t questions() const { return records(ns_s_qd); }
    size_t additional() const { return records(ns_s_ar); }
    /// Records of the section with this type and class; records that do not parse are skipped.
    size_t records(ns_sect section, int type, int dnsclass) const;

private:
    unsigned char *_owned = nullptr;
    mutable ns_msg _handle;
};

/// A received message.
class Response : public Message
{
public:
    using Message::Message;
};

class Query;
class Operation;

/// The view of an outgoing query, so its question can be read like any message's.
class Request : public Message
{
public:
    explicit Request(const Query &query);
    /// Views the operation's query; throws "failed to parse dns message".
    explicit Request(const Operation *operation);
};

} // namespace DNS
