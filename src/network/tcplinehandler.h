#pragma once
#include "network/tcphandler.h"

#include <cstddef>
#include <string>

namespace Norvander::Network
{

/**
 * A TcpHandler that cuts the input into lines (line feed, with any CR/LF/NUL
 * run before it removed). Stops handing out lines when the connection is
 * moved to another owner or loop, or detached, inside onLine, or when onLine
 * calls hold().
 */
class TcpLineHandler : public TcpHandler
{
public:
    explicit TcpLineHandler(size_t maximum) : _maximum(maximum) {}

    /**
     * One complete line without its line end, NUL-terminated in place. Returns
     * the bytes consumed: the line's size takes the line with its end; fewer
     * leaves the rest (with its line end restored) for a later call.
     */
    virtual size_t onLine(TcpSocket *socket, const char *line, size_t size);
    virtual size_t onLine(TcpSocket *socket, std::string &line)
    {
        (void)socket;
        (void)line;
        return 0;
    }
    /// More than the maximum bytes wait without a line feed.
    virtual void onOverflow(TcpSocket *socket, Buffer *buffer)
    {
        (void)socket;
        (void)buffer;
    }

    void onData(TcpSocket *socket, Buffer *buffer) override;
    void onMoved(TcpSocket *from, TcpSocket *to) override;

    size_t maximum() const { return _maximum; }

protected:
    /**
     * Called inside onLine: no further line of this input is handed out, and the
     * rest stays in the buffer as it came, for a reader of raw bytes (the text
     * after an SMTP DATA command, whose first line may be empty).
     */
    void hold() { _hold = true; }
    /// Inside onLine: the bytes that came behind the line and wait in the buffer, complete lines or not.
    size_t following() const { return _following; }

private:
    size_t _maximum;
    unsigned long _moves = 0;
    size_t _following = 0;
    bool _hold = false;
};

} // namespace Norvander::Network
