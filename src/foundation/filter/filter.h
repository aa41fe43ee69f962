#pragma once
/*
 * Push-style stream filters: transfer encodings, compression, SMTP dot-stuffing,
 * line-ending conversion, header folding and encoded words, UTF-8 checks.
 *
 * A producer hands bytes to a `Result` with `append`; a `Filter` is a `Result`
 * that transforms what it receives and appends the outcome to its `next` sink.
 * Chains are built from the sink outwards and destroyed head first: the end of the
 * data is marked only by destroying the chain, and stages that hold bytes or owe a
 * trailer write them from their destructor into the stages behind them. `flush()`
 * hands on what a stage holds without ending the stream.
 *
 * The `stable` flag of every call: true promises that the bytes stay valid and
 * unchanged for as long as the chain and its output live, so a receiver may keep a
 * pointer to them; false means they are valid only during the call and a receiver
 * that keeps them must copy them.
 *
 * Ownership: a filter never owns its next sink. A chain belongs to one thread at
 * a time; nothing here locks. Filters do not report malformed input; they decode
 * what they can. Users must not destroy a stage while a later-built one still
 * points at it, and must not feed a chain from two threads.
 *
 * Push-style stream filters on one thread per chain: `Result`/`Filter` with the `stable` flag, the sinks `String`,
 * `Stream`, `Memory` and the plumbing stages; base64 (over OpenSSL BIOs), quoted-printable, percent, URL and xtext
 * encodings; SMTP dot-stuffing (`SMTPEncode`) and un-stuffing that ends only at CR LF "." CR LF (`SmtpDecode`;
 * built with `bareLf` for local input, a bare LF also ends a line, for the dots and for the end); line-ending,
 * trim, replace and word-wrap filters (`LineEnds`: the vector scan for lone line ends and blank runs that lets
 * `NewlineConverter` and body canonicalisation pass ordinary text on in whole runs); gzip and raw deflate over zlib
 * opened at run time (`Norvander::Zlib`, `Gzip`, `Gunzip` with `complete()`); RFC 2047 encoded words and header
 * folding, iconv conversion (`Charset`), UTF-8 validation and RFC 6533 address escapes.
 *
 * It links: dynamic, openssl, libc iconv.
 */
#include <cstddef>
#include <cstring>
#include <istream>
#include <string>

namespace Norvander::Filter
{

/// A line position or limit; characters count UTF-8 sequences, not bytes.
class BufferSize
{
public:
    BufferSize() = default;
    BufferSize(size_t bytes, size_t characters) : bytes(bytes), characters(characters) {}
    BufferSize(const BufferSize &) = default;
    BufferSize &operator=(const BufferSize &) = default;
    virtual ~BufferSize() = default;

    bool operator==(const BufferSize &other) const { return bytes == other.bytes && characters == other.characters; }

    size_t bytes = 0;
    size_t characters = 0;
};

/// Whether `c` starts a UTF-8 sequence (an ASCII byte or 11xxxxxx).
inline bool startsCharacter(char c)
{
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 || byte >= 0xC0;
}

/// The sink interface. Every call returns how many bytes the end of the chain accepted.
class Result
{
public:
    virtual ~Result() = default;

    virtual size_t append(const char *data, size_t size, bool stable) = 0;
    virtual size_t append(const std::string &text) { return append(text.data(), text.size(), false); }
    /// Reads the stream to its end in 4096-byte pieces (not stable); 0 when it is not good to begin with.
    virtual size_t append(std::istream &stream);
    virtual size_t append(char c) { return append(&c, 1, false); }
    virtual size_t flush() { return 0; }
};

class Filter : public Result
{
public:
    explicit Filter(Result *next) : next(next) {}
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    using Result::append;
    size_t append(const char *data, size_t size, bool stable) final { return process(data, size, stable); }
    size_t flush() override { return next->flush(); }

    /// The transformation; the default passes the bytes on unchanged.
    virtual size_t process(const char *data, size_t size, bool stable) { return next->append(data, size, stable); }
    virtual size_t process(const char *text, bool stable) { return process(text, strlen(text), stable); }
    virtual size_t process(const std::string &text) { return process(text.data(), text.size(), false); }
    virtual size_t process(std::istream &stream);

protected:
    Result *next;
};

} // namespace Norvander::Filter
