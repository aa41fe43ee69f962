#pragma once
/*
 * The model of one DMARC aggregate report (RFC 7489, appendix C) and its
 * streaming reader. The XML is read once by the SAX reader; every element
 * that matters has a small handler object that is also the storage of what it
 * reads, so values land in their final place without a tree. Names are
 * compared exactly, prefix included; unknown elements are transparent (their
 * children are read by the enclosing handler). A report and its reader are
 * used by one thread at a time.
 */
#include "mail/dmarcauthresultssaxparser.h"
#include "mail/dmarcpolicyevaluatedsaxparser.h"
#include "mail/dmarcpolicypublished.h"
#include "mail/dmarcsaxparsers.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace Norvander::Mail::DMARC
{

class DateRange : public XML::SaxBufferedHandler
{
public:
    XML::SaxHandler *startElement(const char *name, const XML::Attributes &attributes) override;

    /// Seconds since the epoch, as the report writes them.
    NumSaxParser<unsigned long> begin;
    NumSaxParser<unsigned long> end;
};

class MetaData : public XML::SaxBufferedHandler
{
public:
    XML::SaxHandler *startElement(const char *name, const XML::Attributes &attributes) override;

    StringSaxParser orgName;
    StringSaxParser email;
    StringSaxParser reportId;
    DateRange dateRange;
};

class Report;

/// The tag that only a Report can make, so that only a report makes records.
class ReportFriend
{
    friend class Report;
    ReportFriend() = default;
};

/// One reported source.
class Record : public XML::SaxBufferedHandler
{
public:
    explicit Record(ReportFriend) {}
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    XML::SaxHandler *startElement(const char *name, const XML::Attributes &attributes) override;

    StringSaxParser sourceIp;
    NumSaxParser<unsigned long> count;
    PolicyEvaluatedSaxParser policyEvaluated;
    StringSaxParser envelopeTo;
    StringSaxParser envelopeFrom;
    StringSaxParser headerFrom;
    AuthResultsSaxParser authResults;
};

/// The root handler of a reading. A second reading appends its records and adds to the totals; the metadata and
/// the published policy of the first stay.
class Report : public XML::SaxBufferedHandler
{
public:
    Report() = default;
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    XML::SaxHandler *startElement(const char *name, const XML::Attributes &attributes) override;
    void endElement(const char *name, XML::SaxHandler *child) override;

    /// Null until the report named one.
    const PolicyPublished *published() const { return _published.get(); }
    const MetaData *metadata() const { return _metadata.get(); }
    /// In document order; records are only appended, so their addresses stay.
    const std::deque<Record> &records() const { return _records; }
    /// Sum of all record counts.
    uint64_t messages() const { return _messages; }
    /// Counts of records whose evaluated DKIM or SPF result is fail.
    uint64_t failed() const { return _failed; }
    uint64_t dkimFailed() const { return _dkimFailed; }
    uint64_t spfFailed() const { return _spfFailed; }

private:
    std::unique_ptr<PolicyPublished> _published;
    std::unique_ptr<MetaData> _metadata;
    std::deque<Record> _records;
    uint64_t _messages = 0;
    uint64_t _failed = 0;
    uint64_t _dkimFailed = 0;
    uint64_t _spfFailed = 0;
};

/// Binds one reading to a report (not owned).
class XMLReportSaxParser
{
public:
    explicit XMLReportSaxParser(Report *report) : _report(report) {}
    virtual ~XMLReportSaxParser() = default;

    /// True when the whole text was well-formed XML; what was read before an error stays in the report.
    bool parseData(const char *data, size_t size);
    bool parseFile(const char *path);

private:
    Report *_report;
};

} // namespace Norvander::Mail::DMARC
