// libFuzzer target over the XML of a DMARC aggregate report, read into the
// report model by the SAX reader; a report that does not read is refused by
// the return value, never by an exception.
#include "mail/dmarcxmlreportsaxparser.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Norvander::Mail::DMARC::Report report;
    if (Norvander::Mail::DMARC::XMLReportSaxParser(&report).parseData(reinterpret_cast<const char *>(data), size))
        (void)report.records().size();
    return 0;
}
