/*
 * Accepts a listener's pending connection into its own socket and closes it according to its
 * state.
 */
#include "httpd/premature.h"

namespace Norvander::Httpd
{

Premature::Premature(Event::Loop *loop, Network::TcpSocket *listener)
    : _socket(loop, listener, this), _local(&_socket), _peer(&_socket)
{
}

bool Premature::close()
{
    if (_state == closed) return true;
    if (_state == lost)
    {
        // No member may be touched after this.
        delete this;
        return true;
    }
    bool result = _socket.close();
    if (result) _state = closed;
    return result;
}

} // namespace Norvander::Httpd
