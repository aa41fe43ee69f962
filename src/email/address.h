#pragma once
/*
 * The message record (namespace `Email`): what an outgoing message reads from
 * its JSON record and carries with it through delivery.
 *
 * `Address` is an e-mail address in the two forms a peer may need: UTF-8 for
 * peers that speak SMTPUTF8 and ASCII (IDNA host, encoded-word local part) for
 * the others; the ASCII form is written for peers only, and no reader decodes an
 * encoded word in an address again, so no sender can name a mailbox by that form.
 * Three kinds: `StrictAddress` (parsed by the MIME layer),
 * `LooseAddress` (anything with an at sign and a host) and the address that a
 * `JsonAddress` read from a record member. Plain values, one thread at a time.
 */
#include "dns/hostname.h"

#include <cstdint>

#include <memory>
#include <string>
#include <string_view>

namespace Email
{

class Address
{
public:
    virtual ~Address() = default;

    /// The ASCII form when international, else the UTF-8 form.
    virtual const std::string &ascii() const = 0;
    virtual const std::string &utf8() const = 0;
    /// Only a peer that takes UTF-8 addresses can take it as it is.
    virtual bool international() const = 0;
    virtual const Norvander::Dns::Hostname &domain() const = 0;
    virtual std::string_view local() const = 0;
    /// The address type of DSN fields: "utf-8" when international, else "rfc822".
    virtual const char *prefix() const = 0;
};

/**
 * The forms of an address as a message holds it: one text, the UTF-8 form, of which the local part is the start
 * when it is written as it is (a dot-atom); the ASCII form only for an internationalised address.
 */
class HeldAddress : public Address
{
public:
    ~HeldAddress() override = default;

    const std::string &ascii() const override { return _rare != nullptr && _international ? _rare->ascii : _utf8; }
    const std::string &utf8() const override { return _utf8; }
    bool international() const override { return _international; }
    const Norvander::Dns::Hostname &domain() const override { return _domain; }
    std::string_view local() const override
    {
        return _rare == nullptr || _rare->quoted.empty() ? std::string_view(_utf8).substr(0, _at)
                                                         : std::string_view(_rare->quoted);
    }
    const char *prefix() const override { return _international ? "utf-8" : "rfc822"; }

    /// No address yet.
    HeldAddress() = default;
    /// Takes the forms of a strict or lenient address, which add none of their own.
    HeldAddress(HeldAddress &&other) noexcept = default;
    HeldAddress &operator=(HeldAddress &&other) noexcept = default;

protected:
    /// What few addresses need besides.
    struct Rare
    {
        /// The ASCII form of an internationalised address.
        std::string ascii;
        /// The local part when the UTF-8 form does not begin with it (it had to be quoted there).
        std::string quoted;
    };
    Rare &rare()
    {
        if (_rare == nullptr) _rare = std::make_unique<Rare>();
        return *_rare;
    }

    Norvander::Dns::Hostname _domain;
    std::string _utf8;
    std::unique_ptr<Rare> _rare;
    /// The length of the local part at the start of the UTF-8 form.
    uint32_t _at = 0;
    bool _international = false;
};

} // namespace Email
