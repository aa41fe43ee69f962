/*
 * Turns the text of a TXT record into DMARC policy settings. The constructor strips whitespace,
 * checks the version prefix, then lets the tag splitter shared with the DKIM records feed the tags
 * to its branches. Absent or unknown tags leave the class defaults in place, except that a missing
 * policy ends in malformed().
 */
#include "dns/dmarcrecords.h"

#include "dns/dkimrecords.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Norvander::Dns
{

namespace
{
// 0 means no known policy: the constructor calls malformed() on it for p, but stores it for sp,
// where it reads as not set.
int32_t policyvalue(const std::string &value)
{
    if (value == "none") return 1;
    if (value == "quarantine") return 2;
    if (value == "reject") return 3;
    return 0;
}

// A value other than r or s leaves the field as it was.
void alignment(const std::string &value, DmarcRecord::Type &field)
{
    if (value == "r") field = DmarcRecord::relaxed;
    if (value == "s") field = DmarcRecord::strict;
}
} // namespace

DmarcRecord::DmarcRecord(ns_msg *message, int index) : TxtRecord(message, index)
{
    // isspace is undefined for most negative values, hence the unsigned char parameter.
    _text.erase(std::remove_if(_text.begin(), _text.end(), [](unsigned char c) { return isspace(c); }), _text.end());
    // RFC 7489 section 6.6.3: a record that does not begin with the version tag is
    // no DMARC record, whatever else it holds.
    if (_text.compare(0, 8, "v=DMARC1") != 0 || (_text.size() > 8 && _text[8] != ';')) malformed();
    tags(_text,
         [this](const std::string &tag, const std::string &value)
         {
             if (tag == "adkim")
                 alignment(value, _adkim);
             else if (tag == "aspf")
                 alignment(value, _aspf);
             else if (tag == "fo")
             {
                 // The position is the number stored, so the order must not change.
                 static const std::string options[] = {"0", "1", "d", "s"};
                 for (int32_t i = 0; i < 4; ++i)
                 {
                     if (value == options[i]) _fo = i;
                 }
             }
             else if (tag == "p")
             {
                 _p = policyvalue(value);
                 if (_p == 0) malformed();
             }
             else if (tag == "pct")
             {
                 long pct = strtol(value.c_str(), nullptr, 10);
                 // Out of range falls back to 100: 150 and -5 both give 100.
                 _pct = pct < 0 || pct > 100 ? 100 : static_cast<int32_t>(pct);
             }
             else if (tag == "rf")
             {
                 if (value == "afrf") _rf = 0;
             }
             else if (tag == "ri")
                 _ri = static_cast<int32_t>(strtol(value.c_str(), nullptr, 10));
             else if (tag == "rua")
                 _rua = value;
             else if (tag == "ruf")
                 _ruf = value;
             else if (tag == "sp")
                 _sp = policyvalue(value);
         });
    // Still 0 here when there was no p tag, since its branch never ran.
    if (_p == 0) malformed();
}

} // namespace Norvander::Dns
