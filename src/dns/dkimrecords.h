#pragma once
#include "dns/txtrecords.h"

#include <string>

namespace Norvander::Dns
{

/**
 * A DKIM key record (RFC 6376 section 3.6.1), as published: the key stays
 * base64 text with its inner whitespace. A tag is known by its first letter.
 * A version other than "DKIM1" is no key record; none at all is accepted, and
 * so is a record without a key (its users decide what that means).
 */
class DkimRecord : public TxtRecord
{
public:
    DkimRecord(ns_msg *message, int index);

    const std::string &version() const { return _version; }
    const std::string &keytype() const { return _keytype; }
    const std::string &services() const { return _services; }
    const std::string &hashes() const { return _hashes; }
    const std::string &key() const { return _key; }
    const std::string &flags() const { return _flags; }

private:
    std::string _version;
    std::string _keytype;
    std::string _services;
    std::string _hashes;
    std::string _key;
    std::string _flags;
};

class DkimRecords : public Resources<DkimRecord, ns_t_txt>
{
public:
    using Resources::Resources;
};

/// Calls visit(tag, value) for every "tag=value" of a tag list, tags and values without surrounding whitespace.
template <typename Visit> void tags(const std::string &text, Visit &&visit)
{
    static const char *space = " \t\r\n";
    size_t position = text.find_first_not_of(space);
    while (position != std::string::npos && position < text.size())
    {
        size_t equals = text.find('=', position);
        if (equals == std::string::npos) return;
        size_t end = text.find(';', equals + 1);
        if (end == std::string::npos) end = text.size();
        std::string tag = text.substr(position, equals - position);
        tag.erase(tag.find_last_not_of(space) + 1);
        std::string value = text.substr(equals + 1, end - equals - 1);
        value.erase(0, value.find_first_not_of(space));
        value.erase(value.find_last_not_of(space) + 1);
        visit(tag, value);
        position = end >= text.size() ? std::string::npos : text.find_first_not_of(space, end + 1);
    }
}

} // namespace Norvander::Dns
