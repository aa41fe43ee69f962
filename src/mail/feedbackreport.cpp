#include "mail/feedbackreport.h"

#include "mime/contenttype.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace Norvander::Mail
{

uint32_t NormalFeedbackReport::incidents() const
{
    // read as the standard string-to-int conversion reads it: a count it would refuse is no count, and so is a
    // negative one, which would otherwise come out as some four thousand million incidents
    std::string text = get("incidents").string();
    const char *start = text.c_str();
    char *end = nullptr;
    errno = 0;
    long value = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || value < 0 || value > INT_MAX) return 0;
    return static_cast<uint32_t>(value);
}

HotmailFeedbackReport::HotmailFeedbackReport(const Mime::Object &complaint)
{
    for (const Mime::Object &part : complaint.body)
    {
        try
        {
            const Mime::Value &value = part.header.get("content-type");
            Mime::ContentType type(value.data, value.size, true);
            if (!type.type.equals("message/rfc822") && !type.type.equals("message/global")) continue;
            _embedded = std::make_unique<Mime::Object>(part.body.data, part.body.size);
            _header = &_embedded->header;
            return;
        }
        catch (const std::exception &)
        {
            // a part we cannot read is no embedded message; the next may be
        }
    }
}

Mime::Value HotmailFeedbackReport::feedbackType() const
{
    static const Mime::Value value("spam");
    return value;
}

Mime::Value HotmailFeedbackReport::userAgent() const
{
    static const Mime::Value value("Hotmail");
    return value;
}

Mime::Value HotmailFeedbackReport::version() const
{
    static const Mime::Value value("0");
    return value;
}

} // namespace Norvander::Mail
