#pragma once
// Messages that the round-trip tests, the fuzz seeds and the benchmark share: the
// example messages of the vectors directory and synthetic ones.
#include <string>
#include <vector>

namespace Corpus
{

struct Message
{
    std::string name;
    std::string text; // as stored: LF line ends for the files
};

/// Every message of `vectors`/mimekit-testdata/messages and the synthetic ones.
std::vector<Message> load(const std::string &vectors);

/// The message with every line break made CR LF and a CR LF at the end.
std::string crlf(const std::string &text);

} // namespace Corpus
