// libFuzzer target over what an SMTP client sends the server: a whole
// conversation cut into lines by the session's line handler, each line split
// into a command (strict and loose address parsing, ESMTP parameters, the
// xtext of ENVID and ORCPT), AUTH PLAIN and LOGIN credentials, and the text
// after DATA un-stuffed until its end marker, with pipelined commands after
// it. The same bytes arrive once as one packet and once in packets of sizes
// taken from the first input byte: what the server reads must not depend on
// how the peer's bytes were cut, unless a line grew past the limit unfinished.
#include "network/buffer.h"
#include "network/tcplinehandler.h"
#include "network/tcpsocket.h"
#include "openssl/base64.h"
#include "smtp/command.h"
#include "smtp/messagedata.h"
#include "smtp/plaincredentials.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The server's line limit and a message cap small enough that overflow is reached.
constexpr size_t lineLimit = 10240;
constexpr uint64_t messageLimit = 64 * 1024;

class Conversation : public Norvander::Network::TcpLineHandler
{
public:
    explicit Conversation(bool strict) : TcpLineHandler(lineLimit), _strict(strict) {}

    // What was read: one entry per command, credential and message, for comparing two deliveries of the same bytes.
    std::vector<std::string> read;
    bool overflowed = false;

    // One packet from the peer, handled the way the session does: lines, then the text of a message after DATA.
    void receive(Norvander::Network::TcpSocket *socket, Norvander::Network::Buffer *buffer)
    {
        while (!overflowed)
        {
            if (_state != body)
            {
                onData(socket, buffer);
                if (_state != body) return;
            }
            while (!buffer->empty() && !_data.done())
            {
                iovec chunk{};
                if (buffer->copyto(&chunk, 1, 0, buffer->size()) == 0) break;
                buffer->shrink(_data.feed(static_cast<const char *>(chunk.iov_base), chunk.iov_len));
            }
            if (!_data.done()) return;
            read.push_back((_data.overflow() ? "overflow " : "message ") + std::string(_data.text()));
            _data.clear();
            _state = commands;
        }
    }

private:
    enum State
    {
        commands,
        username,
        password,
        credentials,
        body
    };

    size_t onLine(Norvander::Network::TcpSocket *socket, const char *line, size_t size) override
    {
        (void)socket;
        if (_state == body) return 0;
        if (_state == username || _state == password)
        {
            read.push_back("login " + Norvander::OpenSSL::Base64::decode(line, size));
            _state = _state == username ? password : commands;
            return size;
        }
        if (_state == credentials)
        {
            plain(line, size);
            _state = commands;
            return size;
        }
        Smtp::Command command(const_cast<char *>(line), size, _strict);
        std::string entry = std::string("command ") + command.verb() + (command.invalid ? " invalid" : "");
        if (command.address) entry += " address";
        for (const auto &[name, value] : command.parameters)
        {
            entry += " " + name + "=" + value;
            if (name == "ENVID" || name == "ORCPT") entry += " " + Smtp::Command::xtext(value.data(), value.size());
        }
        read.push_back(entry);
        if (strcasecmp(command.verb(), "DATA") == 0)
        {
            _state = body;
            hold();
        }
        else if (strcasecmp(command.verb(), "AUTH") == 0 && command.arguments != nullptr)
        {
            const char *mechanism = command.arguments;
            const char *initial = strchr(mechanism, ' ');
            if (strncasecmp(mechanism, "PLAIN", 5) == 0)
            {
                if (initial != nullptr)
                    plain(initial + 1, strlen(initial + 1));
                else
                    _state = credentials;
            }
            else if (strncasecmp(mechanism, "LOGIN", 5) == 0)
                _state = username;
        }
        return size;
    }

    void onOverflow(Norvander::Network::TcpSocket *socket, Norvander::Network::Buffer *buffer) override
    {
        (void)socket;
        (void)buffer;
        // the session closes the connection
        overflowed = true;
    }

    void plain(const char *text, size_t size)
    {
        Smtp::PlainCredentials given(text, size);
        std::string entry = "plain";
        if (given.valid())
            entry += " " + std::string(given.user(), given.userSize()) + " " +
                     std::string(given.password(), given.passwordSize());
        read.push_back(entry);
    }

    bool _strict;
    State _state = commands;
    Smtp::Data _data{messageLimit};
};

struct Delivery
{
    std::vector<std::string> read;
    bool overflowed;
};

Delivery deliver(const char *data, size_t size, bool strict, unsigned pieces)
{
    Conversation conversation(strict);
    Norvander::Network::TcpSocket socket(&conversation);
    Norvander::Network::Buffer buffer;
    uint32_t state = pieces;
    for (size_t at = 0; at < size && !conversation.overflowed;)
    {
        // packet sizes from a small generator: runs of single bytes as well as larger pieces
        state = state * 1103515245u + 12345u;
        size_t piece = pieces == 0 ? size : 1 + (state >> 16) % (pieces % 2 == 0 ? 7 : 600);
        piece = std::min(piece, size - at);
        buffer.append(data + at, piece);
        at += piece;
        conversation.receive(&socket, &buffer);
    }
    return {conversation.read, conversation.overflowed};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    const unsigned pieces = data[0] | 1u << 8;
    const char *text = reinterpret_cast<const char *>(data + 1);
    for (bool strict : {false, true})
    {
        Delivery whole = deliver(text, size - 1, strict, 0);
        Delivery cut = deliver(text, size - 1, strict, pieces);
        if (!whole.overflowed && !cut.overflowed && whole.read != cut.read) abort();
    }
    return 0;
}
