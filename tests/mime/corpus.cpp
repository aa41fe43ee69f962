/*
 * Builds a list of named mail texts for tests: load reads the entries of one directory in path
 * order and then adds the texts from synthetic, so the order stays the same from run to run. The
 * texts keep their stored bytes, and crlf is a separate step for callers that need CR LF line
 * ends. No state is kept, so a second load reads the directory again.
 */
#include "corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace Corpus
{

namespace
{
std::string read(const std::filesystem::path &path)
{
    // Binary mode keeps CR and LF as stored. A file that cannot be opened gives an empty string
    // and no error.
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

std::vector<Message> synthetic()
{
    std::string longWords;
    // Adds up to 270 characters, from word0 to word39, so the header lines built from it are far
    // longer than usual ones.
    for (int i = 0; i < 40; ++i)
        longWords += " word" + std::to_string(i);
    return {
        {"folded and tabbed", "From: a@example.com\nSubject: one\n\ttwo\n   three\nX-Empty:\nX-Blank:   \t\n"
                              "To: \"Doe, John\" <john@example.com>,\n (comment) jane@example.com\n\nbody\n"},
        {"encoded words", "Subject: =?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\n"
                          "    =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=\n"
                          "From: =?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>\n"
                          "Comments: (=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)\n\ntext\n"},
        {"RFC 2231 parameters", "Content-Type: application/x-stuff;\n"
                                " title*0*=us-ascii'en'This%20is%20even%20more%20\n"
                                " title*1*=%2A%2A%2Afun%2A%2A%2A%20\n title*2=\"isn't it!\"\n"
                                "Content-Disposition: attachment; filename*=iso-8859-1''K%F6ln.txt\n\ndata\n"},
        {"raw UTF-8 header", "Subject: Gr\xc3\xbc\xc3\x9f"
                             "e aus K\xc3\xb6ln\nX-Long:" +
                                 longWords + "\n\nK\xc3\xb6ln\n"},
        {"header only", "Subject: no body\nDate: Fri, 01 Jan 2021 00:00:00 +0000\n"},
        {"long unfolded line",
         "Subject: " + std::string(900, 'x') + "\nReceived: from a by b;" + longWords + "\n\nbody\n"},
    };
}
} // namespace

std::vector<Message> load(const std::string &vectors)
{
    std::vector<Message> messages;
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(vectors + "/mimekit-testdata/messages"))
        files.push_back(entry.path());
    // directory_iterator gives the entries in an unspecified order.
    std::sort(files.begin(), files.end());
    for (const auto &path : files)
        messages.push_back({path.filename().string(), read(path)});
    for (Message &message : synthetic())
        messages.push_back(std::move(message));
    return messages;
}

std::string crlf(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (size_t i = 0; i < text.size(); ++i)
    {
        char c = text[i];
        // The CR of a pair is skipped and its LF then writes both bytes, so "a\r\nb\rc" becomes
        // "a\r\nb\r\nc\r\n".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\r' || c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    // An empty text becomes a single CR LF.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

} // namespace Corpus
