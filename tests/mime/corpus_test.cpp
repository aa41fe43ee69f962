#include "corpus.h"
#include "foundation/filter/child.h"
#include "foundation/filter/string.h"
#include "mime/capabilities.h"
#include "mime/object.h"

#include "written.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Norvander::Mime;

namespace
{

std::string written(const std::string &text, const Capabilities &capabilities)
{
    return ::written<Object>(Object(text.data(), text.size()), capabilities);
}

// Names and unfolded values, one per line as "name\0value\n"; values without line breaks or trailing blanks.
std::string unfold(std::string value)
{
    std::string out;
    for (char c : value)
        if (c != '\r' && c != '\n') out += c;
    while (!out.empty() && isspace(static_cast<unsigned char>(out.back())))
        out.pop_back();
    return out;
}

std::string fields(const Header &header)
{
    std::string out;
    for (const Line &line : header.lines)
        out += line.key.string() + '\0' + unfold(line.value.string()) + '\n';
    return out;
}

const char *python = R"(
import sys, email, re
from email import policy
message = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.compat32)
out = sys.stdout.buffer
for name, value in message._headers:
    raw = lambda s: s.encode('ascii', 'surrogateescape')
    value = re.sub(rb'[\r\n]', b'', raw(value)).rstrip()
    out.write(raw(name) + b'\0' + value + b'\n')
)";

// Where two texts first differ, for messages too long to print.
std::string difference(const std::string &a, const std::string &b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "first difference at " + std::to_string(i) + ": \"" + a.substr(i, 40) + "\" against \"" + b.substr(i, 40) +
           "\"";
}

#define EXPECT_SAME(a, b, name)                                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        const std::string &left = (a), &right = (b);                                                                   \
        EXPECT_TRUE(left == right) << (name) << ": " << difference(left, right);                                       \
    } while (false)

// Lines without a name are dropped: the header block then is longer than its lines.
bool droppedLines(const Object &object)
{
    uint64_t taken = object.header.separator != nullptr ? 2 : 0;
    for (const Line &line : object.header.lines)
        taken += line.size;
    return taken != object.header.length;
}

class Corpus : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { messages = new std::vector<::Corpus::Message>(::Corpus::load(KESTROM_VECTORS_DIR)); }
    static void TearDownTestSuite() { delete messages; }
    static std::vector<::Corpus::Message> *messages;
};

std::vector<::Corpus::Message> *Corpus::messages = nullptr;

TEST_F(Corpus, RoundTripsByteExact)
{
    ASSERT_GT(messages->size(), 30u);
    for (const auto &message : *messages)
    {
        std::string canonical = ::Corpus::crlf(message.text);
        Object object(canonical.data(), canonical.size());
        bool eightbit = object.header.eightbit();
        // A header-only text gets the empty line, and a line without a name is dropped:
        // neither text is canonical yet, but what they are written as is.
        if (canonical.find("\r\n\r\n") == std::string::npos || droppedLines(object))
            canonical = written(canonical, Capabilities::utf8());
        EXPECT_SAME(written(canonical, Capabilities::utf8()), canonical, message.name);
        EXPECT_SAME(written(message.text, Capabilities::utf8()), canonical, message.name + " with LF");
        if (!eightbit)
            EXPECT_SAME(written(canonical, Capabilities::standard()), canonical, message.name);
        else
        {
            // Encoded for a plain peer, the header is 7-bit and stays that way when written again.
            std::string encoded = written(canonical, Capabilities::standard());
            Object again(encoded.data(), encoded.size());
            EXPECT_FALSE(again.header.eightbit()) << message.name;
            EXPECT_SAME(written(encoded, Capabilities::standard()), encoded, message.name);
        }
    }
}

TEST_F(Corpus, HeadersAgreeWithPython)
{
    for (const auto &message : *messages)
    {
        Object object(message.text.data(), message.text.size());
        auto output = Child::run({"/usr/bin/python3", "-c", python}, message.text);
        ASSERT_EQ(output.status, 0) << "python3 failed on " << message.name;
        std::string ours = fields(object.header);
        // Python ends the header at a line without a name; this model drops the line and reads on.
        if (droppedLines(object)) ours = ours.substr(0, output.text.size());
        EXPECT_SAME(ours, output.text, message.name);
    }
}

} // namespace
