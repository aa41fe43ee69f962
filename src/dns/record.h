#pragma once
/*
 * The typed answers of the lookup layer (Norvander::Dns).
 *
 * A `Record` is one answer record read out of a response while the response
 * still exists; the record classes (arecords.h, mxrecords.h, txtrecords.h, ...)
 * copy what they parse, so records and their lists are plain values that
 * outlive the message. Lists (`Resources`, resources.h) keep only the records
 * that parse; a record that does not (another type, malformed data) is left
 * out silently. Values are built and read on one thread; a list handed to a
 * handler belongs to it.
 */
#include "dns/resolver/record.h"

#include <arpa/nameser.h>

#include <cstddef>
#include <cstdint>

namespace Norvander::Dns
{

/**
 * An answer record of another type than asked for, or with data its class
 * cannot read (then both types are the record's own). Not a std::exception:
 * lists catch it to skip the record, nobody else sees it.
 */
class Mismatch
{
public:
    Mismatch(uint16_t expected, uint16_t found) : _expected(expected), _found(found) {}
    virtual ~Mismatch() = default;

    uint16_t expected() const { return _expected; }
    uint16_t found() const { return _found; }

private:
    uint16_t _expected;
    uint16_t _found;
};

class Record
{
public:
    /// Answer number `index`; throws "failed to parse record", or Mismatch for another type.
    Record(ns_msg *message, int index, uint16_t type);
    virtual ~Record() = default;

    /// Without a trailing dot, "." for the root.
    const char *name() const { return _record.name(); }
    int type() const { return _record.type(); }
    int dnsclass() const { return _record.dnsclass(); }
    uint32_t ttl() const { return _record.ttl(); }

protected:
    /// The data points into the message: derived constructors read it, nothing later does.
    const DNS::Record &record() const { return _record; }
    const unsigned char *data() const { return _record.data(); }
    size_t size() const { return _record.size(); }

    /// Throws Mismatch with the record's own type.
    [[noreturn]] void malformed() const;

    /// The host name at `offset` of the data, in the text form of name decompression; Mismatch when it cannot be read.
    void uncompress(size_t offset, char (&buffer)[1025]) const;

private:
    DNS::Record _record;
};

} // namespace Norvander::Dns
