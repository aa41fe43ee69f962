#pragma once
/*
 * AMQP 0-9-1 client library: framing, field tables, the connection and its channels, deferred results,
 * message reception and publisher confirms with throttling.
 *
 * A `Connection` owns no socket and no timer: its transport feeds it received octets through `parse`
 * and sends what it produces through `ConnectionHandler::onData`. The connection owns its registry of
 * channels and the frames that wait for the handshake; a `Channel` owns a share of its implementation,
 * which owns every pending result object. Received octets are decoded in place and never copied, except
 * a body that arrives in several frames, which is copied once.
 *
 * Thread: a connection, its channels, their result objects and the confirm wrappers belong to the one
 * thread whose loop drives the transport; nothing here locks.
 *
 * `TcpConnection` brings the transport: it resolves and connects on a short-lived thread of its own and
 * tells its `TcpHandler` which descriptors to watch; `LibEvHandler` is that handler for a libev loop. For
 * amqps:// the application hands over its libssl first (`AMQP::openssl`).
 *
 * Users must not keep a received `Message`, a result reference of a finished operation or a pointer into
 * received octets beyond the callback that handed it over. Every callback may destroy the connection,
 * a channel or a publisher wrapper; the library then stops without touching them again. Decoding
 * failures never leave the library: they close the connection through `onError`.
 */
#include "amqp/address.h"
#include "amqp/array.h"
#include "amqp/booleanset.h"
#include "amqp/channel.h"
#include "amqp/connection.h"
#include "amqp/connectionhandler.h"
#include "amqp/decimalfield.h"
#include "amqp/deferred.h"
#include "amqp/deferredcancel.h"
#include "amqp/deferredconfirm.h"
#include "amqp/deferredconsumer.h"
#include "amqp/deferreddelete.h"
#include "amqp/deferredget.h"
#include "amqp/deferredpublish.h"
#include "amqp/deferredqueue.h"
#include "amqp/deferredrecall.h"
#include "amqp/envelope.h"
#include "amqp/exchangetype.h"
#include "amqp/flags.h"
#include "amqp/libevhandler.h"
#include "amqp/login.h"
#include "amqp/message.h"
#include "amqp/metadata.h"
#include "amqp/numericfield.h"
#include "amqp/openssl.h"
#include "amqp/reliable.h"
#include "amqp/stringfield.h"
#include "amqp/table.h"
#include "amqp/tcpchannel.h"
#include "amqp/tcpconnection.h"
#include "amqp/tcphandler.h"
#include "amqp/throttle.h"
#include "amqp/voidfield.h"
