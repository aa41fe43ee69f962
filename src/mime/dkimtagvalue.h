#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Mime
{

/// The lexers of a DKIM tag list. Each reads from a byte range, writes what it recognised into the caller's string
/// and records how many bytes it took; errors are std::runtime_error with fixed texts.

/// A letter, then letters, digits and "_"; empty (nothing taken) when the first byte is no letter. Any such name is
/// taken, known or not: signers add tags of their own, which verifiers must pass over (RFC 6376 3.2).
class DkimTagName
{
public:
    DkimTagName(std::string &output, const char *data, size_t size);
    virtual ~DkimTagName() = default;
    uint64_t size = 0;
};

/// "=" and two hexadecimal digits, each digit optionally after white space; appends the byte.
class DkimQuotedCharacter
{
public:
    DkimQuotedCharacter(std::string &output, const char *data, size_t size);
    virtual ~DkimQuotedCharacter() = default;
    uint64_t size = 0;
};

class DkimBase64String
{
public:
    /// The raw text, inner white space included.
    DkimBase64String(std::string &output, const char *data, size_t size);
    virtual ~DkimBase64String() = default;
    uint64_t size = 0;
};

/// A letter followed by letters, digits and hyphens; trailing hyphens are not part of it.
class DkimHypenatedWord
{
public:
    DkimHypenatedWord(std::string &output, const char *data, size_t size);
    virtual ~DkimHypenatedWord() = default;
    uint64_t size = 0;
};

/// One query method: a word, optionally "/" and a quoted-printable argument (white space dropped).
class DkimTagMethod
{
public:
    DkimTagMethod(std::string &output, const char *data, size_t size);
    virtual ~DkimTagMethod() = default;
    uint64_t size = 0;
};

/// Bytes 33 to 126 other than ":" and ";", at least one.
class DkimFieldname
{
public:
    DkimFieldname(std::string &output, const char *data, size_t size);
    virtual ~DkimFieldname() = default;
    uint64_t size = 0;
};

/// A tag value read by the grammar of its tag name (strict), or by the generic grammar (lenient).
class DkimTagValue
{
public:
    DkimTagValue(std::string name, std::string &output, const char *data, size_t size, bool strict);
    virtual ~DkimTagValue() = default;
    uint64_t size = 0;

private:
    void parseVersion(std::string &output, const char *data, size_t size);
    void parseAlgorithm(std::string &output, const char *data, size_t size);
    void parseSignatureData(std::string &output, const char *data, size_t size);
    void parseHash(std::string &output, const char *data, size_t size);
    void parseCanonicalization(std::string &output, const char *data, size_t size);
    void parseSDID(std::string &output, const char *data, size_t size);
    void parseAUID(std::string &output, const char *data, size_t size);
    void parseLengthCount(std::string &output, const char *data, size_t size);
    void parseQueryMethods(std::string &output, const char *data, size_t size);
    void parseSelector(std::string &output, const char *data, size_t size);
    void parseTimestamp(std::string &output, const char *data, size_t size);
    void parseExpiration(std::string &output, const char *data, size_t size);
    void parseGeneric(std::string &output, const char *data, size_t size);
    /// A run of digits as a 32-bit number written back in decimal; throws `message` beyond `limit` digits.
    void parseNumber(std::string &output, const char *data, size_t size, size_t limit, const char *message);
};

/// The position of the first byte at or after `position` that is no white space (isspace).
size_t dkimSkip(const char *data, size_t size, size_t position);

/// Letters, digits, hyphens and dots with at least one dot, neither first nor last; the bytes taken.
size_t dkimDomain(const char *data, size_t size);

} // namespace Norvander::Mime
