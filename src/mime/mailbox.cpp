/*
 * Reads a display name, an optional '<', an address and the matching '>' from left to right, and
 * writes them back for a peer. Each parsing step starts at an offset taken from the earlier ones,
 * so the declaration order of the members is part of the logic. The encode overloads share write()
 * and differ in how the output is wrapped.
 */
#include "mime/mailbox.h"

#include "foundation/filter/wordwrap.h"
#include "mime/capabilities.h"
#include "mime/counter.h"

#include <stdexcept>

namespace Norvander::Mime
{

namespace
{
const char *unmatched = "unmatched '<' and '>' brackets";

/// Where the address starts: after the name and "<", or at the very start for a bare address.
size_t start(const DisplayName &name, const Optional &open)
{
    return open.present ? name.size + 1 : 0;
}

Optional closing(const char *data, size_t size, size_t end, const Optional &open)
{
    if (!open.present) return Optional("", 0, '>');
    // With no byte left there can be no '>'; the test also keeps size - end from wrapping around.
    if (end >= size) throw std::runtime_error(unmatched);
    return Optional(data + end, size - end, '>');
}
} // namespace

Mailbox::Mailbox(const char *data, size_t size, bool strict)
    : name(data, size), open(data + name.size, size - name.size, '<'),
      address(data + start(name, open), size - start(name, open), false),
      close(closing(data, size, start(name, open) + address.consumed(), open))
{
    if (open.present != close.present) throw std::runtime_error(unmatched);
    // Without '<' the address was read again from offset 0, so bytes the name took would be
    // counted twice by consumed().
    if (!open.present) name = DisplayName();
    if (strict && consumed() < size) throw std::runtime_error("Did not manage to process all the input");
}

Mailbox::Mailbox(const char *name, size_t namesize, const char *address, size_t addresssize)
    : name(Internal(name, namesize)), open("", 0, '<'), address(address, addresssize, true), close("", 0, '>')
{
}

template <class Output> uint64_t Mailbox::write(const Capabilities &capabilities, Output *result, bool persistent) const
{
    // The name decides on the brackets, not open: "<a@b>" parsed without a name is written as a
    // bare address.
    if (name.empty()) return address.encode(capabilities, static_cast<Filter::Result *>(result), persistent);
    uint64_t total = name.encode(capabilities, result, persistent);
    total += result->append(" <", 2, true);
    total += address.encode(capabilities, static_cast<Filter::Result *>(result), persistent);
    return total + result->append(">", 1, true);
}

uint64_t Mailbox::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    return write(capabilities, result, persistent);
}

uint64_t Mailbox::encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const
{
    return write(capabilities, result, persistent);
}

uint64_t Mailbox::encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const
{
    if (name.empty()) return address.encode(capabilities, static_cast<Filter::Result *>(result), persistent);
    LineCounter counter(result);
    {
        // The inner block destroys the wrap filter before total is read, so anything it writes on
        // the way out is counted.
        Filter::WordWrap wrap(&counter, capabilities.lengths);
        write(capabilities, &wrap, persistent);
    }
    return counter.total;
}

bool Mailbox::encodable(const Capabilities &capabilities) const
{
    // Only the local part is checked; 8-bit text in the display name does not count here.
    return capabilities.eightbit || !address.local.eightbit;
}

} // namespace Norvander::Mime
