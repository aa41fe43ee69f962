#pragma once
// Attempt record files laid out split by split, as the reverse reader and the downloads meet them.
#include "ferrolyn/input.h"
#include "ferrolyn/metadata.h"
#include "ferrolyn/output.h"
#include "ferrolyn/record.h"
#include "log/attemptrecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace LogTest
{

/// An attempt record as the writer makes it, with its description and result; the other scalars are fixed.
inline Ferrolyn::Record attempt(const std::string &description, const std::string &result = "accepted")
{
    Ferrolyn::Record record(Log::AttemptRecord::identifier);
    record.add("2024-05-01 10:00:00").add("data").add(result).add(int64_t(1)).add("a@example.org");
    record.add("b@example.net").add("10.0.0.1").add("192.0.2.25").add("[ \"news\" ]").add(int64_t(250));
    record.add("2.0.0").add(description).add(int64_t(1)).add(int64_t(1234));
    return record;
}

/**
 * A record file with small splits, written record by record; split() fills the current split with records that
 * no test asks for ("bounced", with text that does not compress) until the next split has begun.
 */
class SplitFile
{
public:
    explicit SplitFile(std::string path)
        : _path(std::move(path)),
          _output(std::make_unique<Ferrolyn::Output>(_path.c_str(), Ferrolyn::Settings(2048, 1024)))
    {
    }

    SplitFile &operator<<(const Ferrolyn::Record &record)
    {
        *_output << record;
        return *this;
    }
    SplitFile &operator<<(const std::string &description) { return *this << attempt(description); }

    void split()
    {
        const uint64_t before = splits();
        while (splits() == before)
            *_output << attempt(noise(), "bounced");
    }
    uint64_t splits()
    {
        _output->flush();
        return Ferrolyn::Metadata(_path.c_str()).splits();
    }
    /// Commits and closes the file.
    void close() { _output.reset(); }

private:
    std::string noise()
    {
        std::string text(300, ' ');
        for (char &c : text)
        {
            _seed = _seed * 6364136223846793005ULL + 1442695040888963407ULL;
            c = static_cast<char>('!' + (_seed >> 33) % 94);
        }
        return text;
    }

    std::string _path;
    std::unique_ptr<Ferrolyn::Output> _output;
    uint64_t _seed = 1;
};

/// The descriptions of the "accepted" records of each split, as a reader of one split at a time finds them.
inline std::vector<std::vector<std::string>> layout(const std::string &path)
{
    std::vector<std::vector<std::string>> splits;
    const uint64_t count = Ferrolyn::Metadata(path.c_str()).splits();
    for (uint64_t split = 0; split < count; ++split)
    {
        splits.emplace_back();
        Ferrolyn::Input input(path, int64_t(split), 1);
        for (const Ferrolyn::Record &record : input)
            if (record.count() > 11 && record.scalar(2).data() != nullptr &&
                std::string(record.scalar(2).data()) == "accepted")
                splits.back().emplace_back(record.scalar(11).data());
            else if (record.identifier() != Log::AttemptRecord::identifier)
                splits.back().emplace_back("#" + std::to_string(record.identifier()));
    }
    return splits;
}

} // namespace LogTest
