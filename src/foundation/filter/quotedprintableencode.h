#pragma once
#include "foundation/filter/newlineconverter.h"

namespace Norvander::Filter
{

/**
 * Quoted-printable body encoding: line endings are reduced to LF and written as
 * CR LF, no output line is longer than 76 bytes including a soft break's "=", and
 * whitespace before a line end is protected by a soft break. Whitespace at the very
 * end is protected at flush() and, if the chain is destroyed without one, at
 * destruction too.
 */
class QuotedPrintableEncode : public Filter
{
public:
    class Worker : public Filter
    {
    public:
        explicit Worker(Result *next) : Filter(next) {}
        ~Worker() override;

        using Filter::process;
        size_t process(const char *data, size_t size, bool stable) override;
        size_t flush() override;

        /// TAB and 0x20 to 0x7E except "=".
        static bool isPrintable(char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E && c != '='); }

    private:
        size_t softBreak();

        int _maximum = 76;
        int _column = 0;
        bool _trailingWhitespace = false;
    };

    explicit QuotedPrintableEncode(Result *next);

private:
    Worker _worker;
    NewlineConverter _converter;
};

} // namespace Norvander::Filter
