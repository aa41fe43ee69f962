#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/**
 * Makes line endings uniform. Mode 0 targets CR LF: CR LF pairs stay, a lone CR
 * and a lone LF each become the newline. Mode 1 targets a lone LF: CR LF pairs and
 * lone CRs become the newline, a lone LF stays. A CR that ends a piece is converted
 * at once and an LF that starts the next piece is then dropped; flush() forgets
 * that CR.
 */
class NewlineConverter : public Filter
{
public:
    /// `newline` is not copied and must outlive the filter.
    NewlineConverter(Result *next, const char *newline, size_t length, int mode)
        : Filter(next), _newline(newline), _length(length), _mode(mode)
    {
    }

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;
    size_t flush() override
    {
        _lastCR = false;
        return next->flush();
    }

private:
    const char *_newline;
    size_t _length;
    int _mode;
    bool _lastCR = false;
};

} // namespace Norvander::Filter
