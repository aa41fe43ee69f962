#pragma once

namespace DNS
{

/// The domain of the machine's host name: the text after its first dot, or "".
class LocalDomain
{
public:
    /// Throws the strerror text when gethostname fails.
    LocalDomain();
    virtual ~LocalDomain() = default;

    operator const char *() const { return _dot == nullptr ? "" : _dot + 1; }

private:
    char _buffer[64];
    const char *_dot = nullptr;
};

} // namespace DNS
