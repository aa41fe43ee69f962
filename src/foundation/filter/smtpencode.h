#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/**
 * Adds SMTP dot-stuffing: a dot at the start of the data or after any LF (bare or
 * not) is doubled. Line endings are not changed. When destroyed it writes the end
 * marker, ".\r\n" after a final CR LF (or for empty data) and "\r\n.\r\n"
 * otherwise: receivers end the data only at CR LF "." CR LF, so a final bare LF
 * gets a CR LF of its own.
 */
class SMTPEncode : public Filter
{
public:
    explicit SMTPEncode(Result *next) : Filter(next) {}
    ~SMTPEncode() override;

    using Filter::process;
    /// Returns the count for the caller's bytes; the added dots are not counted.
    size_t process(const char *data, size_t size, bool stable) override;

private:
    bool _lineStart = true;
    bool _crlf = true; // the data so far is empty or ends with CR LF
    bool _lastCR = false;
};

} // namespace Norvander::Filter
