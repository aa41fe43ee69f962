#pragma once
#include <arpa/nameser.h>

#include <cstddef>
#include <cstdint>

namespace DNS
{

class Message;

/// One resource record of a message; it refers into the message, which must outlive it.
class Record
{
public:
    /// Throws "failed to parse record".
    Record(const ns_msg *handle, ns_sect section, int index);
    Record(const Message &message, ns_sect section, int index);
    virtual ~Record() = default;

    /// "." for the root.
    const char *name() const { return _name[0] == '\0' ? "." : _name; }
    int type() const { return _type; }
    int dnsclass() const { return _class; }
    uint32_t ttl() const { return _ttl; }
    size_t size() const { return _size; }
    const unsigned char *data() const { return _data; }

    /// The bounds of the message, for names compressed inside the data.
    const unsigned char *messageStart() const { return _start; }
    const unsigned char *messageEnd() const { return _end; }

private:
    void parse(ns_msg *handle, ns_sect section, int index);

    char _name[1025];
    int _type = 0;
    int _class = 0;
    uint32_t _ttl = 0;
    size_t _size = 0;
    const unsigned char *_data = nullptr;
    const unsigned char *_start = nullptr;
    const unsigned char *_end = nullptr;
};

class Question : public Record
{
public:
    Question(const Message &message, size_t index) : Record(message, ns_s_qd, static_cast<int>(index)) {}
};

class Answer : public Record
{
public:
    Answer(const Message &message, size_t index) : Record(message, ns_s_an, static_cast<int>(index)) {}
};

class Additional : public Record
{
public:
    Additional(const Message &message, size_t index) : Record(message, ns_s_ar, static_cast<int>(index)) {}
};

} // namespace DNS
