// The private keys of message records, read once by their text: what is kept, what goes, and what failed.
#include "dkim/privatekeys.h"
#include "openssl/exception.h"
#include "openssl/publickey.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using DKIM::PrivateKeys;

namespace
{

/// Distinct PEM texts of small keys, made once for the binary (the size does not matter to what is kept).
const std::vector<std::string> &texts()
{
    static const std::vector<std::string> made = []
    {
        std::vector<std::string> pems;
        for (int i = 0; i < 4; ++i)
            pems.push_back(Norvander::OpenSSL::PrivateKey(1024).pem());
        return pems;
    }();
    return made;
}

/// Whether this call read the text, for a text that gives a key.
bool reads(PrivateKeys &keys, const std::string &text, const std::string &algorithm = "rsa-sha256")
{
    bool read = false;
    if (!keys.get(text, algorithm, &read)) throw std::logic_error("no key");
    return read;
}

/// The error of a text that gives no key, and whether this call read it.
std::string refusal(PrivateKeys &keys, const std::string &text, bool &read)
{
    try
    {
        keys.get(text, "rsa-sha256", &read);
    }
    catch (const Norvander::OpenSSL::Exception &error)
    {
        return error.what();
    }
    return "";
}

} // namespace

TEST(PrivateKeys, AKeyIsReadOnceAndSharedByItsTextAndAlgorithm)
{
    PrivateKeys keys;
    const std::string &text = texts()[0];
    EXPECT_TRUE(reads(keys, text));
    EXPECT_FALSE(reads(keys, text));
    bool read = true;
    auto first = keys.get(text, "rsa-sha256", &read);
    EXPECT_FALSE(read);
    EXPECT_EQ(first, keys.get(text, "rsa-sha256"));
    // a key is proven for the digest it signs with: the other algorithm is a reading of its own
    EXPECT_TRUE(reads(keys, text, "rsa-sha1"));
    EXPECT_FALSE(reads(keys, text, "rsa-sha1"));
    // the same key in other white space is another text
    std::string spaced = text;
    spaced.insert(spaced.find('\n') + 1, "\n");
    EXPECT_TRUE(reads(keys, spaced));
    EXPECT_EQ(keys.size(), 3u);
}

TEST(PrivateKeys, AKeyThatFailsIsRememberedWithItsError)
{
    PrivateKeys keys;
    // one character of the body changed: the text no longer reads, or its check fails
    std::string broken = texts()[1];
    const size_t middle = broken.size() / 2;
    broken[middle] = broken[middle] == 'A' ? 'B' : 'A';
    const std::vector<std::string> bad = {broken, "", "not a key at all"};
    for (const std::string &text : bad)
    {
        bool read = false;
        const std::string first = refusal(keys, text, read);
        EXPECT_FALSE(first.empty()) << text;
        EXPECT_TRUE(read) << text;
        const std::string second = refusal(keys, text, read);
        EXPECT_EQ(second, first) << text;
        EXPECT_FALSE(read) << text;
    }
    EXPECT_EQ(keys.size(), bad.size());
}

TEST(PrivateKeys, TheLeastRecentlyUsedGoesBeyondTheBound)
{
    PrivateKeys keys(2);
    const auto &all = texts();
    EXPECT_TRUE(reads(keys, all[0]));
    EXPECT_TRUE(reads(keys, all[1]));
    // the first one is used again, so the second is the one to go for a third
    EXPECT_FALSE(reads(keys, all[0]));
    EXPECT_TRUE(reads(keys, all[2]));
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_FALSE(reads(keys, all[0]));
    EXPECT_FALSE(reads(keys, all[2]));
    EXPECT_TRUE(reads(keys, all[1]));
    // a failure takes a place like a key
    bool read = false;
    EXPECT_FALSE(refusal(keys, "broken", read).empty());
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_TRUE(reads(keys, all[2]));
    // the process's own keeps the documented number
    EXPECT_EQ(PrivateKeys::defaultBound, 1000u);
}

TEST(PrivateKeys, WorkersMeetingTheSameKeysShareThem)
{
    PrivateKeys keys;
    const auto &all = texts();
    std::atomic<size_t> readings{0};
    std::vector<std::thread> workers;
    // by worker, the key each got for each text in every round
    std::vector<std::vector<const Norvander::OpenSSL::PrivateKey *>> seen(4);
    for (size_t worker = 0; worker < seen.size(); ++worker)
        workers.emplace_back(
            [&, worker]
            {
                for (size_t round = 0; round < 40; ++round)
                {
                    bool read = false;
                    seen[worker].push_back(keys.get(all[round % all.size()], "rsa-sha256", &read).get());
                    if (read) ++readings;
                }
            });
    for (auto &worker : workers)
        worker.join();
    EXPECT_EQ(keys.size(), all.size());
    // two workers may read a new text at once, but only one key of it is kept and handed out
    EXPECT_GE(readings.load(), all.size());
    EXPECT_LE(readings.load(), all.size() * seen.size());
    for (size_t round = 0; round < seen[0].size(); ++round)
        for (const auto &worker : seen)
            EXPECT_EQ(worker[round], keys.get(all[round % all.size()], "rsa-sha256").get()) << round;
}
