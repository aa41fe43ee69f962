#pragma once

namespace DNS
{

/// The file status flags of a descriptor, read when built.
class FcntlFlags
{
public:
    /// Throws "failed to retrieve fcntl flags".
    explicit FcntlFlags(int fd);
    virtual ~FcntlFlags() = default;

    bool add(int flags);
    bool remove(int flags);

private:
    int _fd;
    int _flags;
};

/// Switches a descriptor to blocking mode for the life of the object.
class Blocking
{
public:
    explicit Blocking(int fd) : _flags(fd) { _flags.remove(04000 /* O_NONBLOCK */); }
    virtual ~Blocking() { _flags.add(04000); }

private:
    FcntlFlags _flags;
};

} // namespace DNS
