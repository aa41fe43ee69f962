/*
 * Parses one address list entry and writes it back. The constructor tries a group name and colon
 * first and falls back to a single mailbox, so afterwards `group.present` tells which of the two
 * `members` holds. The three encode overloads share one template, and the line-length one wraps
 * its output first.
 */
#include "mime/target.h"

#include "mime/addresslist.h"

#include <stdexcept>

namespace Norvander::Mime
{

// `group` starts where the name ended, so `name` must stay declared before it in the class:
// members are initialised in that order.
Target::Target(const char *data, size_t size, bool strict)
    : name(data, size), group(data + name.size, size - name.size, ':')
{
    if (!group.present || name.empty())
    {
        // A colon without a group name is no group: the text must then be one mailbox.
        group.present = false;
        // Drops whatever was read as a name; the mailbox is then parsed again from the first byte.
        name = DisplayName();
        members.push_back(std::make_shared<Mailbox>(data, size, strict));
        this->size = members.back()->consumed();
    }
    else
    {
        // Steps over the name and the colon. For "a:;" this gives 2, the semicolon is found there,
        // and the final size is 3.
        this->size = name.size + 1;
        // An empty group ends at once at its semicolon.
        if (this->size < size && data[this->size] != ';')
            this->size += AddressList::parse(members, data + this->size, size - this->size, strict, ",;", ",;");
        // A group that runs to the end of the text without its semicolon is accepted, even in
        // strict mode.
        if (this->size < size)
        {
            if (data[this->size] != ';') throw std::runtime_error("semicolon expected after group");
            ++this->size;
        }
    }
    if (strict && this->size < size) throw std::runtime_error("Did not manage to process everything");
}

bool Target::contains(const Address &address) const
{
    for (const auto &member : members)
        if (member->contains(address)) return true;
    return false;
}

template <class Output> uint64_t Target::write(const Capabilities &capabilities, Output *result, bool persistent) const
{
    // A mailbox entry is written without any group syntax, and one whose members were removed
    // writes nothing.
    if (!group.present) return members.empty() ? 0 : members.front()->encode(capabilities, result, persistent);
    uint64_t total = name.encode(capabilities, result, persistent);
    total += result->append(": ", 2, true);
    total += AddressList::write(members, capabilities, result, persistent);
    return total + result->append(";", 1, true);
}

uint64_t Target::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    return write(capabilities, result, persistent);
}

uint64_t Target::encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const
{
    return write(capabilities, result, persistent);
}

uint64_t Target::encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const
{
    // The total is read only after the inner scope has destroyed the wrapper, so text it still
    // held is counted. What write() returns is ignored, as it does not include the breaks that
    // wrapping adds.
    LineCounter counter(result);
    {
        Filter::WordWrap wrap(&counter, capabilities.lengths);
        write(capabilities, &wrap, persistent);
    }
    return counter.total;
}

bool Target::encodable(const Capabilities &capabilities) const
{
    return AddressList::encodable(members, capabilities);
}

} // namespace Norvander::Mime
