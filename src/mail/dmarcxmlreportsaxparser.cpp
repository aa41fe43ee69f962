#include "mail/dmarcxmlreportsaxparser.h"

#include "xml/sax.h"

#include <cstring>

namespace Norvander::Mail::DMARC
{

XML::SaxHandler *DateRange::startElement(const char *name, const XML::Attributes &)
{
    if (std::strcmp(name, "begin") == 0) return &begin;
    if (std::strcmp(name, "end") == 0) return &end;
    return this;
}

XML::SaxHandler *MetaData::startElement(const char *name, const XML::Attributes &)
{
    if (std::strcmp(name, "org_name") == 0) return &orgName;
    if (std::strcmp(name, "email") == 0) return &email;
    if (std::strcmp(name, "report_id") == 0) return &reportId;
    if (std::strcmp(name, "date_range") == 0) return &dateRange;
    return this;
}

XML::SaxHandler *Record::startElement(const char *name, const XML::Attributes &)
{
    if (std::strcmp(name, "source_ip") == 0) return &sourceIp;
    if (std::strcmp(name, "count") == 0) return &count;
    if (std::strcmp(name, "policy_evaluated") == 0) return &policyEvaluated;
    if (std::strcmp(name, "envelope_to") == 0) return &envelopeTo;
    if (std::strcmp(name, "envelope_from") == 0) return &envelopeFrom;
    if (std::strcmp(name, "header_from") == 0) return &headerFrom;
    if (std::strcmp(name, "auth_results") == 0) return &authResults;
    return this;
}

XML::SaxHandler *Report::startElement(const char *name, const XML::Attributes &)
{
    if (std::strcmp(name, "report_metadata") == 0 && !_metadata)
    {
        _metadata = std::make_unique<MetaData>();
        return _metadata.get();
    }
    if (std::strcmp(name, "policy_published") == 0 && !_published)
    {
        _published = std::make_unique<PolicyPublished>();
        return _published.get();
    }
    if (std::strcmp(name, "record") == 0) return &_records.emplace_back(ReportFriend());
    return this;
}

void Report::endElement(const char *, XML::SaxHandler *child)
{
    if (_records.empty() || child != &_records.back()) return;
    const Record &record = _records.back();
    const bool dkim = record.policyEvaluated.dkim.value() == PolicyResult::fail;
    const bool spf = record.policyEvaluated.spf.value() == PolicyResult::fail;
    _messages += record.count.value();
    if (dkim || spf) _failed += record.count.value();
    if (dkim) _dkimFailed += record.count.value();
    if (spf) _spfFailed += record.count.value();
}

bool XMLReportSaxParser::parseData(const char *data, size_t size)
{
    return XML::Sax::parseData(_report, data, size);
}

bool XMLReportSaxParser::parseFile(const char *path)
{
    return XML::Sax::parseFile(_report, path);
}

} // namespace Norvander::Mail::DMARC
