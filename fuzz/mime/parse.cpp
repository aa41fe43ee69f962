// libFuzzer target: parse a message and its structured fields, write them back,
// and check that writing reaches a fixed point. Malformed input may only throw
// std::runtime_error; anything else escapes and counts as a crash.
#include "foundation/filter/memory.h"
#include "foundation/filter/string.h"
#include "mime/arcsignatures.h"
#include "mime/capabilities.h"
#include "mime/contentdisposition.h"
#include "mime/contenttype.h"
#include "mime/mailboxes.h"
#include "mime/object.h"
#include "mime/params.h"
#include "mime/targets.h"

#include <cstdlib>
#include <string>

using namespace Norvander::Mime;

namespace
{

std::string written(const std::string &text, const Capabilities &capabilities)
{
    Object object(text.data(), text.size());
    for (const Line &line : object.header.lines)
        line.valid();
    object.header.multipart();
    // a chain of crafted ARC fields ends up in its error text, never in an exception
    ArcSignatures chain(object);
    std::string out;
    Norvander::Filter::String result(&out);
    if (object.encode(capabilities, &result, true) != out.size()) abort();
    // A memory result keeps references to what is passed as persistent: read it back only after writing ended.
    Norvander::Filter::Memory memory;
    object.encode(capabilities, &memory, true);
    memory.collapse();
    if (std::string(memory.size() == 0 ? "" : memory.data(), memory.size()) != out) abort();
    return out;
}

void fields(const char *data, size_t size)
{
    try
    {
        ContentType type(data, size, false);
        type.str(false);
        type.defaultName();
    }
    catch (const std::runtime_error &)
    {
    }
    try
    {
        ContentDisposition(data, size).str(true);
    }
    catch (const std::runtime_error &)
    {
    }
    Params(data, size, false).str(false);
    // Tolerant lists never throw; what they keep writes and parses again.
    for (bool strict : {false, true})
        try
        {
            std::string targets = Targets(data, size, strict).str(false);
            Targets(targets.data(), targets.size(), false);
            Mailboxes(data, size, strict).str(true);
        }
        catch (const std::runtime_error &)
        {
            if (!strict) abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    fields(text.data(), text.size());
    try
    {
        written(text, Capabilities::standard());
        std::string first = written(text, Capabilities::utf8());
        std::string second = written(first, Capabilities::utf8());
        // The first pass drops nameless lines and completes line ends; from then on nothing changes.
        if (written(second, Capabilities::utf8()) != second) abort();
    }
    catch (const std::runtime_error &)
    {
    }
    return 0;
}
