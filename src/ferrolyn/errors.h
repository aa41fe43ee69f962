#pragma once
/*
 * The exceptions of the record-file layer. ReadError and its kinds mean missing
 * or bad data and may be caught together; SystemError carries the strerror text
 * of a failed system call; Eof is the normal end of the records, not a fault.
 */
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Ferrolyn
{

class ReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class EofError : public ReadError
{
public:
    EofError() : ReadError("unexpected EOF") {}
};

class InvalidError : public ReadError
{
public:
    InvalidError() : ReadError("invalid input data") {}
};

class OpenError : public ReadError
{
public:
    using ReadError::ReadError;
};

/// "failed to open file <path> in <mode> mode: <strerror of error>".
inline OpenError openError(int error, const char *path, const char *mode)
{
    return OpenError(std::string("failed to open file ") + path + " in " + mode + " mode: " + strerror(error));
}

class HeaderError : public ReadError
{
public:
    HeaderError() : ReadError("invalid or malformed ferrolyn header") {}
};

class Eof : public std::runtime_error
{
public:
    Eof() : std::runtime_error("EOF") {}
};

class SystemError : public std::runtime_error
{
public:
    /// The text of errno as it is now.
    SystemError() : SystemError(errno) {}
    explicit SystemError(int error) : std::runtime_error(strerror(error)), _error(error) {}

    int error() const { return _error; }

private:
    int _error;
};

class SizeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace Ferrolyn
