// libFuzzer target: arbitrary bytes through a bare token loop and a declaration
// list. Nothing may fail: every token is a known code or a single non-NUL byte
// with its text terminated in place, strings decode, and a list always prints.
#include "css/declarations.h"
#include "css/string.h"
#include "css/tokens.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

class Tokens : public Norvander::CSS::Block
{
public:
    Block *process(int token, const char *text, size_t length) override
    {
        if (text[length] != '\0' || length == 0) abort();
        if (token >= Norvander::CSS::S && token <= Norvander::CSS::ANGLE)
        {
            if (token == Norvander::CSS::STRING) Norvander::CSS::String decoded(text, length);
        }
        else if (length != 1 || token == 0 || token != static_cast<signed char>(text[0]))
            abort();
        return this;
    }
    std::string toString() const override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    Tokens tokens;
    tokens.append(text, size);
    Norvander::CSS::Declarations list(std::string(text, size));
    std::string css = list.toString();
    if (!list.empty() && css.empty()) abort();
    return 0;
}
