#pragma once
// What the report readers' tests share: received messages parsed as the intake parses them, and readings of the
// same texts by python3's email package.
#include "foundation/filter/child.h"
#include "mail/report.h"
#include "mime/object.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ReportTest
{

inline std::string slurp(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline const std::string vectors = KESTROM_VECTORS_DIR "/mimekit-testdata/messages/";

/// A received message: its text and the tree over it, which a report may wrap.
struct Received
{
    explicit Received(std::string message) : text(std::move(message)), tree(text.data(), text.size()) {}
    Received(const Received &) = delete;

    std::string text;
    Norvander::Mime::Object tree;
};

/// Classifies the message; the report keeps views into `received`.
struct Classified
{
    explicit Classified(const std::string &message) : received(message), report(&received.tree)
    {
        answer = report.process(&received.tree);
    }

    Received received;
    Norvander::Mail::Report report;
    bool answer;
};

inline std::string str(const Norvander::Mime::Value &value)
{
    std::string text = value.string();
    // folded values compare line by line, whatever the line ends
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

/// Lines "block<TAB>field<TAB>value" (block 0: the per-message fields, then one per recipient), newlines written \n,
/// as python3's email package reads the last message/delivery-status part.
inline std::string pythonDeliveryStatus(const std::string &path)
{
    static const char *const script = R"(
import email, sys
message = email.message_from_binary_file(open(sys.argv[1], 'rb'))
status = None
for part in [message] + (message.get_payload() if message.is_multipart() else []):
    if part.get_content_type() == 'message/delivery-status':
        status = part
per_message = ['original-envelope-id', 'reporting-mta', 'dsn-gateway', 'received-from-mta', 'arrival-date']
per_recipient = ['original-recipient', 'final-recipient', 'action', 'status', 'remote-mta', 'diagnostic-code',
                 'last-attempt-date', 'final-log-id', 'will-retry-until']
# blank lines at the end read as a block without fields, which is no recipient
blocks = [block for index, block in enumerate(status.get_payload()) if index == 0 or len(block.keys()) > 0]
for index, block in enumerate(blocks):
    for name in (per_message if index == 0 else per_recipient):
        value = block.get(name)
        value = '' if value is None else str(value)
        print('%d\t%s\t%s' % (index, name, value.replace('\r\n', '\n').replace('\n', '\\n')))
)";
    Child::Output output = Child::run({"/usr/bin/python3", "-c", script, path});
    return output.status == 0 ? output.text : "python failed on " + path;
}

/// The same lines from our reading.
inline std::string ourDeliveryStatus(const Norvander::Mail::DeliveryStatus &status)
{
    std::string lines;
    auto line = [&lines](size_t block, const char *name, const Norvander::Mime::Value &value)
    {
        std::string text = str(value);
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
            text.replace(at, 1, "\\n");
        lines += std::to_string(block) + "\t" + name + "\t" + text + "\n";
    };
    line(0, "original-envelope-id", status.originalEnvelopeID());
    line(0, "reporting-mta", status.reportingMta());
    line(0, "dsn-gateway", status.dsnGateway());
    line(0, "received-from-mta", status.receivedFromMta());
    line(0, "arrival-date", status.arrivalDate());
    size_t block = 0;
    for (size_t i = 0; i < status.recipients(); ++i)
    {
        const Norvander::Mail::DeliveryRecipient &r = status.recipient(i);
        const Norvander::Mime::Value values[] = {
            r.originalRecipient(), r.finalRecipient(),  r.action(),     r.status(),        r.remoteMta(),
            r.diagnosticCode(),    r.lastAttemptDate(), r.finalLogID(), r.willRetryUntil()};
        const char *const names[] = {
            "original-recipient", "final-recipient",   "action",       "status",          "remote-mta",
            "diagnostic-code",    "last-attempt-date", "final-log-id", "will-retry-until"};
        // a block of text without a single field (python3 leaves it out) is no recipient to compare
        bool any = false;
        for (const auto &value : values)
            any = any || !value.empty();
        if (!any) continue;
        ++block;
        for (size_t f = 0; f < 9; ++f)
            line(block, names[f], values[f]);
    }
    return lines;
}

} // namespace ReportTest
