#pragma once
/*
 * The entries of a received message's "checks" list: one small JSON object per
 * finished check, built from the check's own status, in the order the checks
 * report. Plain values on the worker that checks the message.
 */
#include "foundation/json/value.h"

#include <string>

namespace Norvander::Dns
{
class SpfStatus;
}

namespace Norvander::Mime
{
class ArcStatus;
class DkimStatus;
class DmarcStatus;
} // namespace Norvander::Mime

namespace Email
{

/// "spf", "reason" when there is one, and "smtp.mailfrom" for a sender with an at sign, else "smtp.helo".
class SpfResult : public Norvander::JSON::Value
{
public:
    explicit SpfResult(const Norvander::Dns::SpfStatus &status);
};

/// "dkim", "domain" (UTF-8), "selector", "reason" unless it passed, "header.i" and the whole "header.b".
class DkimResult : public Norvander::JSON::Value
{
public:
    explicit DkimResult(const Norvander::Mime::DkimStatus &status);
};

/// "arc", "i" (the number of sets, 0 when they cannot be ordered) and "reason" when it failed.
class ArcResult : public Norvander::JSON::Value
{
public:
    explicit ArcResult(const Norvander::Mime::ArcStatus &status);
};

/// "dmarc", "header.from" (UTF-8) and "reason" unless it passed.
class DmarcResult : public Norvander::JSON::Value
{
public:
    explicit DmarcResult(const Norvander::Mime::DmarcStatus &status);
};

/// spamd's verdict with its score and threshold, or "failed" with the error text (null when there is none).
class SpamResult : public Norvander::JSON::Value
{
public:
    SpamResult(bool spam, float score, float limit);
    explicit SpamResult(const char *error);
};

} // namespace Email
