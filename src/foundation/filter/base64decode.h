#pragma once
#include "foundation/filter/filter.h"
#include "openssl/base64.h"

#include <string>

namespace Norvander::Filter
{

/**
 * Base64 decoding through OpenSSL's base64 BIO. In one-line mode (`lines` false,
 * what every user passes after stripping whitespace) the input is one unbroken
 * text. An incomplete group waits for more input and is dropped at the end; bad
 * input decodes to whatever the BIO makes of it, without an error. The output
 * does not depend on where the input is cut. In line mode the BIO decodes a line
 * only once its line break has come, so the text must end with one.
 */
class Base64Decode : public Filter
{
public:
    Base64Decode(bool lines, Result *next);
    ~Base64Decode() override;

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    size_t write(const char *data, size_t size);
    size_t read();

    OpenSSL::Bio _memory;
    OpenSSL::Bio _base64;
    bool _lines;
    // One-line mode: the start of a group of four that has not come whole yet. The
    // BIO itself drops such a start when a write ends inside a group.
    std::string _group;
};

} // namespace Norvander::Filter
