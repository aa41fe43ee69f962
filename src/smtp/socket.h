#pragma once
#include "foundation/filter/filter.h"

#include <sys/uio.h>

#include <cstdint>
#include <string>

namespace Norvander::Network
{
class TcpSocket;
}

namespace Web
{
class Spies;
}

namespace Smtp
{

/**
 * The end of the chain that writes a message's data, and the data's wire form in one pass: every bare CR or LF
 * becomes CR LF (a receiver that takes a bare CR as a line end must never see a line with a lone dot that we did
 * not mean), a dot that starts a line is doubled, and the end of the data gets its "." line. What comes out is
 * gathered and leaves in one writev() when the data ends, or earlier once much is gathered: pieces under the
 * threshold, and the bytes the encoding adds, are copied into the connection's buffer (which keeps its room for
 * the next message); longer pieces that stay valid are handed to the kernel where they lie, so a large body is
 * not copied once more. Lives on the stack of one write, on the socket's thread. With spies that asked for message
 * contents it also keeps a copy of what went out, which goes to them at the end.
 */
class Socket : public Norvander::Filter::Result
{
public:
    static constexpr size_t threshold = 4096;

    /// `buffer` is the connection's, empty between writes; it must outlive the write.
    Socket(Norvander::Network::TcpSocket *socket, std::string &buffer, Web::Spies *spies = nullptr);
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    /// Ends the data unless end() did.
    ~Socket() override;

    using Result::append;
    size_t append(const char *data, size_t size, bool stable) override;
    /// Writes what is gathered.
    size_t flush() override;
    /// The "." line behind the data, everything still gathered written, and the copy to the spies.
    void end();

    /// Every byte of the wire form so far: the data as encoded, and the end line once written.
    uint64_t bytes() const { return _bytes; }

private:
    /// One run of the wire form; `stable` runs of the threshold or more are kept where they lie.
    void emit(const char *data, size_t size, bool stable);

    /// Pieces gathered for one writev(); a piece without base lies in the buffer, at its offset.
    struct Piece
    {
        const char *base;
        size_t offset;
        size_t size;
    };
    static constexpr size_t pieces = 64;
    /// The buffer is written once it would grow beyond this, so its room stays small.
    static constexpr size_t room = 4 * threshold;

    Norvander::Network::TcpSocket *_socket;
    std::string &_buffer;
    Piece _pieces[pieces];
    size_t _count = 0;
    uint64_t _bytes = 0;
    /// At the start of a line of the wire form (the data so far is empty or ends with CR LF).
    bool _lineStart = true;
    /// The last piece ended with a CR, sent as CR LF: an LF that starts the next piece is its own and goes.
    bool _lastCR = false;
    bool _ended = false;
    /// Null unless a spy wants the contents.
    Web::Spies *_spies = nullptr;
    std::string _copy;
};

} // namespace Smtp
