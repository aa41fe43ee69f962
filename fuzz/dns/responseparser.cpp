// libFuzzer target over the parser of received DNS messages: everything a
// lookup does with an answer from the network, on arbitrary bytes.
#include "dns/aaaarecords.h"
#include "dns/arecords.h"
#include "dns/caarecords.h"
#include "dns/cnamerecords.h"
#include "dns/dkimrecords.h"
#include "dns/dmarcrecords.h"
#include "dns/hostname.h"
#include "dns/mxrecords.h"
#include "dns/nsrecords.h"
#include "dns/ptrrecords.h"
#include "dns/publicsuffixes.h"
#include "dns/resolver/decompressed.h"
#include "dns/resolver/extractor.h"
#include "dns/resolver/message.h"
#include "dns/resolver/query.h"
#include "dns/resolver/record.h"
#include "dns/resolver/reverse.h"
#include "dns/soarecords.h"
#include "dns/spf2/record.h"
#include "dns/spfrecord.h"
#include "dns/tlsarecord.h"
#include "dns/txtrecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace
{

// The organisational domain of a name from an answer, in the form given and in the name's other form; what it finds
// lies inside the name.
void organizations(const char *name)
{
    const auto &list = Norvander::Dns::PublicSuffixes::instance();
    // A null result is accepted, and so is a pointer to the terminating NUL: for a name of 13
    // characters, offsets 0 to 13 pass and 14 aborts.
    if (const char *found = list.organization(name); found != nullptr && (found < name || found > name + strlen(name)))
        abort();
    // Caught here so that a name Hostname rejects does not cost the caller its remaining step for
    // the same record.
    try
    {
        // Either form may be null. The results are not range-checked, as the test above compares
        // against name and not against these strings.
        const Norvander::Dns::Hostname host(name);
        for (const char *form : {host.utf8(), host.ascii()})
            if (form != nullptr) (void)list.organization(form);
    }
    catch (const std::runtime_error &)
    {
    }
}

// The typed answer lists of the lookup layer read every record's data the way a lookup does.
template <typename... Lists> void typed(const DNS::Response &response)
{
    (Lists().fill(response), ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const DNS::Query query(0, "mail.example.org", DNS::TYPE_MX, DNS::Bits());
    // A std::runtime_error that reaches this level ends the input quietly and skips whatever has
    // not run yet. An exception of another type escapes and counts as a finding.
    try
    {
        DNS::Response response(data, size);
        (void)response.rcode();
        (void)response.truncated();
        (void)query.matches(response);
        // The lists and the section walk below read the copy, so copying is exercised along with
        // parsing.
        DNS::Response copy(response);
        namespace Dns = Norvander::Dns;
        // The fold fills one temporary list per type, from left to right. TLSA and SPF stand
        // apart: the first is built from the handle, the second is iterated afterwards.
        typed<Dns::ARecords, Dns::AaaaRecords, Dns::CaaRecords, Dns::CnameRecords, Dns::DkimRecords, Dns::DmarcRecords,
              Dns::MxRecords, Dns::NsRecords, Dns::PtrRecords, Dns::SoaRecords, Dns::TxtRecords>(copy);
        Norvander::Dns::TlsaRecords tlsa(copy.handle());
        Norvander::Dns::SpfRecords spf;
        spf.fill(copy);
        for (const Norvander::Dns::SpfRecord &record : spf)
            try
            {
                // Each policy has its own try, so one that fails to parse does not stop the next.
                Norvander::Dns::Spf2::Record::Terms terms(record.policy(), record.length());
                (void)terms.redirect();
            }
            catch (const std::runtime_error &)
            {
            }
        for (ns_sect section : {ns_s_qd, ns_s_an, ns_s_ns, ns_s_ar})
        {
            (void)copy.records(section, DNS::TYPE_A, 1);
            // The header can claim up to 65535 records per section. The cap of 64 keeps an input
            // quick and the cast to int lossless.
            for (size_t i = 0, count = copy.records(section); i < count && i < 64; ++i)
            {
                try
                {
                    DNS::Record record(copy, section, static_cast<int>(i));
                    switch (record.type())
                    {
                    case DNS::TYPE_A:
                        (void)DNS::A(record).ip();
                        break;
                    case DNS::TYPE_AAAA:
                        (void)DNS::AAAA(record).ip();
                        break;
                    case DNS::TYPE_MX:
                        (void)DNS::MX(record).preference();
                        break;
                    case DNS::TYPE_PTR:
                        (void)DNS::PTR(record).hostname();
                        break;
                    case DNS::TYPE_OPT:
                        (void)DNS::OPT(record).rcode();
                        break;
                    default:
                        (void)DNS::extract(record);
                        break;
                    }
                    // Reached only when the extraction above did not throw.
                    organizations(record.name());
                    if (section == ns_s_qd) DNS::Reverse(record.name()).ip();
                }
                catch (const std::runtime_error &)
                {
                }
            }
        }
        // Names are tried from every offset after the 12-byte header, whether or not one starts
        // there: 20 bytes of input give offsets 12 to 19, and 12 bytes give none.
        for (size_t at = 12; at < size && at < 64; ++at)
        {
            try
            {
                // Compression pointers count from the start of the message, so the whole buffer is
                // passed along with the position.
                DNS::Decompressed name(data, data + size, data + at);
                (void)name.consumed();
            }
            catch (const std::runtime_error &)
            {
            }
        }
    }
    catch (const std::runtime_error &)
    {
    }
    return 0;
}
