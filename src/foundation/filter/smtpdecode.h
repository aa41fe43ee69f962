#pragma once
#include "foundation/filter/filter.h"

#include <functional>

namespace Norvander::Filter
{

/**
 * Removes SMTP dot-stuffing from a DATA section and finds its end.
 *
 * Only CR LF "." CR LF ends the data, and "." CR LF when it stands at the very
 * start of the data. A leading dot is removed only at the start of a line that
 * follows CR LF (or at the start of the data). A bare LF neither starts a line
 * for this purpose nor helps to end the data: LF "." LF, LF "." CR LF and
 * CR LF "." LF are message bytes (the dot after CR LF in the last one is still
 * removed, as the line it starts has more than the dot). So a sender cannot end
 * the data early with a form that a relay behind us would read differently.
 *
 * The CR LF before the final dot belongs to the message. When the marker is
 * complete, `ready` receives the number of bytes of the current piece up to and
 * including the marker's LF; the bytes after the marker stay with the owner (the
 * next SMTP commands) and are not passed on, nor is any later piece until
 * reset(). `ready` is the decoder's last act in that call, so it may destroy the
 * decoder. With no `ready` set the marker raises std::bad_function_call.
 *
 * Local input (a message piped in from a program, a text file) ends its lines
 * with LF alone. A decoder built with `bareLf` treats a bare LF as a line end
 * everywhere: a dot after it is removed, and "." LF ends the data as "." CR LF
 * does. Never for a peer's DATA, for the reason above.
 */
class SmtpDecode : public Filter
{
public:
    SmtpDecode(Result *next, std::function<void(size_t)> ready, bool bareLf = false)
        : Filter(next), _ready(std::move(ready)), _bareLf(bareLf)
    {
    }

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

    /// Starts the next message: the following byte is at the start of the data.
    void reset() { _state = LineStart; }
    /// Whether the end marker of the current message was seen.
    bool done() const { return _state == Done; }

private:
    enum State
    {
        Text = 0,
        LineStart = 1,
        Dot = 2,
        DotCR = 3,
        Done = 4,
        TextCR = 5, // inside a line, the last byte passed was CR
    };

    std::function<void(size_t)> _ready;
    bool _bareLf;
    State _state = LineStart;
};

} // namespace Norvander::Filter
