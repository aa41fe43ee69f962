#pragma once
/*
 * SPF checks (RFC 7208) for incoming mail: `SpfRecord`/`SpfRecords` (the "v=spf1" TXT records), policies parsed
 * once into `Spf2::Record::Terms` that point into their own copy of the text, evaluation in `Spf2::Lookup` steps on
 * the resolver's loop (include and redirect nested, each decision without DNS deferred to the next idle pass, at
 * most 10 DNS-querying terms and 2 void lookups per check, at most 10 MX or PTR names per term), macro expansion
 * and forward-confirmed client names (`Spf2::ValidatedDomains`); the outcome `SpfStatus` from
 * `Resolver::spfstatus`/`spfcheck` on the SMTP worker's loop, or blocking on a private loop of the calling thread.
 *
 * It links: dns_resolver, foundation_event.
 */
#include "dns/txtrecords.h"

#include <cstddef>

namespace Norvander::Dns
{

/**
 * A TXT record that holds an SPF policy: its text begins with "v=spf1" in any
 * case (the version is a literal of the grammar, and those ignore case),
 * followed by a space or nothing. The policy (spf2/record.h parses it) is the
 * text behind that and behind the white space that follows.
 */
class SpfRecord : public TxtRecord
{
public:
    /// Throws Mismatch for another type or a TXT text that is no SPF policy.
    SpfRecord(ns_msg *message, int index);
    virtual ~SpfRecord() = default;

    /// The policy text, not NUL-terminated; valid while the record lives.
    const char *policy() const { return _text.data() + _offset; }
    size_t length() const { return _text.size() - _offset; }

private:
    size_t _offset = 6;
};

/// The SPF records of one TXT answer, in answer order.
class SpfRecords : public Resources<SpfRecord, ns_t_txt>
{
public:
    using Resources::Resources;
};

} // namespace Norvander::Dns
