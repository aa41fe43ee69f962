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
 *
 * AMQP 0-9-1 client protocol over a transport it does not own (`AMQP::Connection` fed by `parse`, output through
 * `ConnectionHandler::onData`): frames and field tables (`Table`, `Field`, `Array`), the handshake, `Channel` with
 * its deferred results, message reception (`DeferredConsumer`, `Message`), publisher confirms with throttling
 * (`Reliable<Throttle>`); and its own transport: broker URLs (`Address`, with the default login as a setting and
 * `safe()` as the text without the password for logs), `TcpConnection` with its states (resolving on a detached
 * short-lived thread that a connection going away abandons, plain TCP, TLS handshake, TLS records, close_notify,
 * closed), `TcpChannel`, libssl bound by name at run time from the handle the application hands over
 * (`AMQP::openssl`; brokers are verified against the trust store and the URL's host unless the owner's `onSecured`
 * decides otherwise), and `LibEvHandler`, which turns the connections' descriptors into libev watchers and keeps
 * one timer per connection for the 60-second set-up bound and the heartbeats; all on the thread of the loop that
 * drives the transport.
 *
 * It links: libev, threads, libdl (OpenSSL's headers for constants only).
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
