#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Norvander::Auth::Ldap
{

/// The start of an LDAPMessage: its SEQUENCE tag and length, and the messageID.
class MessageHeader
{
public:
    /// Throws std::runtime_error when the bytes are too few or not an LDAPMessage.
    explicit MessageHeader(std::string_view data);
    virtual ~MessageHeader() = default;

    uint32_t id() const { return _id; }
    /// Where the protocol operation starts.
    size_t offset() const { return _offset; }
    /// The bytes the whole message takes as its length declares them.
    size_t total() const { return _total; }

private:
    uint32_t _id;
    size_t _offset;
    size_t _total;
};

/**
 * The resultCode of a BindResponse at the start of a range. The matched DN and
 * the diagnostic message are not read, so a response counts as complete once
 * its resultCode is in. Anything else throws std::runtime_error, which the
 * reader takes as "not yet, or never".
 */
class BindResponse
{
public:
    explicit BindResponse(std::string_view data);
    virtual ~BindResponse() = default;

    const MessageHeader &header() const { return _header; }
    uint32_t resultCode() const { return _resultCode; }
    bool success() const { return _resultCode == 0; }

private:
    MessageHeader _header;
    uint32_t _resultCode;
};

} // namespace Norvander::Auth::Ldap
