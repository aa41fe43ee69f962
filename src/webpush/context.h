#pragma once
/*
 * The web-push client (namespace Norvander::WebPush): browser notifications
 * for the management console. Context::push encrypts one message for one
 * Subscription in the aes128gcm content coding (RFC 8291 over RFC 8188),
 * signs a VAPID token (RFC 8292) with the application server's key pair and
 * posts both to the subscription's endpoint through the HTTP client.
 *
 * A Context owns nothing: the HTTP client context and the Vapid identity are
 * the owner's. Each push is a Call that owns itself until it has reported to
 * its Handler, exactly once, on the loop of the HTTP client context, never
 * from inside push(). Tokens and payloads go only to an https endpoint whose
 * certificate the client verified for the endpoint's host name.
 *
 * Everything runs on the thread of the HTTP client context's loop. Users must
 * not push from another thread, must keep handlers alive until they are
 * called, and must not use a push's Operation after its handler was called.
 * The VAPID private key never reaches a log or an error text.
 *
 * Browser notifications for the console (namespace `Norvander::WebPush`): `Subscription` read from a browser's JSON
 * (endpoint, P-256 public key, authentication secret), `Subject` (empty, "mailto:" address or https URL) and the
 * `Vapid` key pair with its stored base64url forms; `Context::push` on the HTTP client context's loop, where each
 * `Call` owns itself until its one report to the `Handler` (also when the connection closes without a response or
 * building the request fails); the aes128gcm body in `StringResult` steps (`Salt`, `EcdhSecret`, `HmacSha256`,
 * `InputKeyingMaterial`, `ContentEncryptionKey`, `Nonce`, `Encrypted` with its `Header` and `Body`: one record, at
 * most 3993 payload bytes, a fresh salt and one-time key per connection) and the VAPID `Authorization`
 * (`JsonWebToken` signed ES256, `JsonWebSignature` with R and S as 32 bytes each); tokens and messages go only to
 * https endpoints whose certificate the client verified for the host, and the private key never reaches an error
 * text.
 *
 * It links: browse, openssl, mime, foundation_json, foundation_event.
 */
#include <memory>
#include <string>

namespace Norvander::Browse
{
class Context;
class Operation;
} // namespace Norvander::Browse

namespace Norvander::WebPush
{

class Handler;
class Subscription;
class Vapid;

class Context
{
public:
    /// Neither is owned; both must outlive the context and its calls.
    Context(Browse::Context *client, const Vapid *vapid) : _client(client), _vapid(vapid) {}
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    virtual ~Context() = default;

    /**
     * Starts one push of `payload` (at most 3993 bytes); the outcome goes to
     * `handler`. The result aborts the push (the handler then hears nothing)
     * until the handler was called.
     */
    Browse::Operation *push(const std::shared_ptr<Subscription> &subscription, const std::string &payload,
                            Handler *handler);

    /// Seconds a token stays valid.
    static constexpr unsigned long validity = 86400;

private:
    Browse::Context *_client;
    const Vapid *_vapid;
};

} // namespace Norvander::WebPush
