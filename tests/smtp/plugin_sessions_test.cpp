// Plugins in whole sessions, with the C test plugin tests/smtp/plugins/session.c: the outgoing client against
// smtp-sink -d on 127.0.62.2.
#include "../foundation/toolbox/tempdir.h"
#include "fixtures/command.h"
#include "fixtures/smtpsinks.h"
#include "plugin/exports.h"
#include "plugin/list.h"
#include "smtp/clientharness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

const char sinkAddress[] = "127.0.62.2";
constexpr uint16_t sinkPort = 2622;

const auto *const sinks = static_cast<Fixtures::SmtpSinks *>(
    ::testing::AddGlobalTestEnvironment(new Fixtures::SmtpSinks(sinkAddress, {{sinkPort, {}}})));

/// One copy of the session plugin in a directory of its own, logging into another.
struct Plugins
{
    Plugins()
    {
        (void)Plugin::exported();
        setenv("KESTROM_PLUGIN_LOG", logs.path("log").c_str(), 1);
        std::filesystem::copy_file(std::string(SMTP_PLUGIN_MODULES) + "/session.so", dir.path("a.so"));
    }
    ~Plugins() { unsetenv("KESTROM_PLUGIN_LOG"); }
    std::string directory() const { return dir.path("").substr(0, dir.path("").size() - 1); }
    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        const std::string text = Fixtures::readFile(logs.path("log"));
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }

    TempDir dir;
    TempDir logs;
};

/// The sink's dump of the one message since the directory was emptied, read once it holds `tail`.
std::string dumped(const std::string &tail)
{
    std::string text;
    for (int attempt = 0; attempt < 200 && text.find(tail) == std::string::npos; ++attempt)
    {
        if (attempt > 0) usleep(10000);
        for (const auto &entry : std::filesystem::directory_iterator(sinks->dumpDirectory(sinkPort)))
            text = Fixtures::readFile(entry.path());
    }
    return text;
}

class OutgoingPlugins : public SmtpTest::SmtpClient
{
};

TEST_F(OutgoingPlugins, OutDataReplacesTheMessageAndOutSentSeesWhatWent)
{
    Plugins loaded;
    Plugin::List list(loaded.directory());
    plugins = &list;
    text = "From: s@example.org\r\nTo: r@example.org\r\nSubject: original\r\n\r\nold body\r\n";
    for (const auto &entry : std::filesystem::directory_iterator(sinks->dumpDirectory(sinkPort)))
        std::filesystem::remove(entry.path());
    setenv("KESTROM_PLUGIN_OUT_MIME", "Subject: replaced\r\nFrom: s@example.org\r\n\r\nnew body\r\n", 1);
    const std::vector<std::string> options{"--smtp-sink-ip=" + std::string(sinkAddress),
                                           "--smtp-sink-port=" + std::to_string(sinkPort)};
    EXPECT_EQ(run(options), "connected | delivered 250 | reusable | closed");
    unsetenv("KESTROM_PLUGIN_OUT_MIME");
    const std::string sent = dumped("new body");
    EXPECT_NE(sent.find("Subject: replaced"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("old body"), std::string::npos) << sent;
    EXPECT_EQ(loaded.log(), std::vector<std::string>{"a.so sent Subject: replaced"});
    plugins = nullptr;
}

} // namespace
