// The request heads of the shared HTTP parser cases: where the reference parser
// completed a head of one of our methods, ours must find the same method,
// target, version and header lines.
#include "httpd/header.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace Norvander::Httpd;

namespace
{

// One case from the shared files: where it stands, the request it sends and the log the reference
// parser wrote for it. File and title serve only the failure messages.
struct Vector
{
    std::string file, title, input, log;
};

// Reads the Markdown files line by line with two flags: `in` while inside a fenced block, `meta`
// when the latest meta comment describes a plain request without lenient or noScan modes. An
// "http" block becomes the pending input, and a "log" block that follows completes a vector. A
// file that cannot be opened simply adds none.
std::vector<Vector> load()
{
    std::vector<Vector> vectors;
    std::string dir = std::string(KESTROM_VECTORS_DIR) + "/llhttp-tests/request";
    const char *files[] = {"method.md",     "sample.md",         "uri.md",
                           "connection.md", "content-length.md", "transfer-encoding.md"};
    for (const char *name : files)
    {
        std::ifstream stream(dir + "/" + name);
        std::string line, title, block, kind;
        std::string input;
        bool in = false, meta = false;
        while (std::getline(stream, line))
        {
            // The comma operator puts all three assignments under the one condition. Clearing the
            // input keeps a request from being paired with the log of a later heading.
            if (!in && line.rfind("### ", 0) == 0) title = line.substr(4), input.clear(), meta = false;
            if (!in && line.rfind("<!-- meta=", 0) == 0)
                meta = line.find("\"request\"") != std::string::npos && line.find("lenient") == std::string::npos &&
                       line.find("noScan") == std::string::npos;
            if (!in && line.rfind("```", 0) == 0)
            {
                in = true;
                kind = line.substr(3);
                block.clear();
                continue;
            }
            if (in && line == "```")
            {
                in = false;
                if (kind == "http") input = block;
                if (kind == "log" && meta && !input.empty()) vectors.push_back({name, title, input, block});
                continue;
            }
            // `getline` removes the line end, so it is put back. `unquote` relies on it, as it
            // looks for a quote followed by a newline.
            if (in) block += line + "\n";
        }
    }
    return vectors;
}

// Returns the next span of the given name at or after `from` and moves `from` to its closing
// quote, so repeated calls walk through the log. A log line with span[method]="GET" yields GET.
// When there is none it returns "\x01", which differs from an empty span, and leaves `from` alone.
std::string unquote(const std::string &log, const std::string &span, size_t &from)
{
    std::string key = "span[" + span + "]=\"";
    size_t at = log.find(key, from);
    if (at == std::string::npos) return "\x01";
    at += key.size();
    size_t end = log.find("\"\n", at);
    from = end;
    return log.substr(at, end - at);
}

TEST(Vectors, RequestHeadsMatchTheReference)
{
    auto vectors = load();
    ASSERT_FALSE(vectors.empty()) << "the shared HTTP parser cases are missing";
    size_t compared = 0;
    for (const auto &v : vectors)
    {
        size_t complete = v.log.find("headers complete");
        size_t error = v.log.find("error code=");
        // An error logged after the head was completed concerns the body, so the case still
        // counts; one logged before it rules the case out.
        if (complete == std::string::npos || (error != std::string::npos && error < complete)) continue;
        // Folded values and bare line feeds are outside what this server reads.
        std::string text;
        // The case files have bare line feeds where a request has CR LF, so each one is expanded
        // before parsing.
        for (char c : v.input)
        {
            if (c == '\n')
                text += "\r\n";
            else
                text += c;
        }
        size_t end = text.find("\r\n\r\n");
        // Escaped bytes in the case text are outside the plain form compared here.
        if (end == std::string::npos || v.input.find('\\') != std::string::npos) continue;
        // Keeps the head with its closing empty line and cuts off any body.
        text.resize(end + 4);
        size_t from = 0;
        std::string method = unquote(v.log, "method", from);
        bool ours = false;
        for (int m = 0; m < 9; ++m)
            ours = ours || method == Method::name(m);
        if (!ours) continue;
        std::string url = unquote(v.log, "url", from);
        std::string version = unquote(v.log, "version", from);
        // A request line without a version is refused here by design ("invalid header").
        if (version == "\x01" || from > complete) continue;
        std::vector<std::pair<std::string, std::string>> lines;
        for (;;)
        {
            // The search runs on a copy of the position. A name found beyond "headers complete" is
            // a trailer field, and the loop ends there without having moved `from`.
            size_t mark = from;
            std::string name = unquote(v.log, "header_field", mark);
            if (name == "\x01" || mark > complete) break;
            std::string value = unquote(v.log, "header_value", mark);
            // A value found past the head is not this field's own, so the field is taken as empty.
            if (mark > complete) value = "";
            from = mark;
            lines.emplace_back(name, value);
        }
        bool folded = false;
        for (size_t i = 0; i + 2 < text.size(); ++i)
            if (text[i] == '\n' && (text[i + 1] == ' ' || text[i + 1] == '\t')) folded = true;
        if (folded) continue;
        // `Header` takes a pointer to writable characters, so it gets a copy that outlives it, and
        // `text` stays intact for the failure message.
        std::string copy = text;
        try
        {
            Header header(copy.data(), copy.size());
            ++compared;
            EXPECT_STREQ(Method::name(header.method().method), method.c_str()) << v.title;
            EXPECT_EQ(std::string(header.resource().target), url) << v.title;
            EXPECT_EQ(std::to_string(header.version().major) + "." + std::to_string(header.version().minor), version)
                << v.title;
            // Fatal on a mismatch, because the loop below uses one index for both lists.
            ASSERT_EQ(header.lines().size(), lines.size()) << v.file << ": " << v.title;
            for (size_t i = 0; i < lines.size(); ++i)
            {
                EXPECT_EQ(std::string(header.lines()[i].name), lines[i].first) << v.title;
                // The reference keeps trailing blanks in its spans; ours keeps them in the value.
                auto trim = [](std::string value)
                {
                    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                        value.pop_back();
                    return value;
                };
                EXPECT_EQ(trim(header.lines()[i].value), trim(lines[i].second)) << v.title;
            }
        }
        catch (const std::runtime_error &failure)
        {
            // The reference completed this head, so a refusal by our parser is a failure and not a
            // skip.
            ADD_FAILURE() << v.file << ": " << v.title << ": " << failure.what() << "\n" << text;
        }
    }
    // The skips above are silent. This floor keeps the test from passing when nearly all cases
    // were left out.
    EXPECT_GE(compared, 20u);
}

} // namespace
