/*
 * The command-line submission, each run in a child with a pipe (or a file) as
 * its standard input, publishing to the private broker (tests/fixtures/rabbitmq);
 * the records are read back from a fresh inbox queue per run. Nothing listens
 * on 127.0.115.1, the address of the unreachable broker.
 */
#include "application/interface.h"
#include "config/file.h"
#include "foundation/json/value.h"
#include "foundation/toolbox/tempdir.h"
#include "rabbitmq/check.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/topology/broker.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Norvander::JSON::Value;

const char *const recipient = "rcpt@example.org";

struct Published
{
    /// "0" for run()'s result, or "exception: " and the text.
    std::string outcome;
    /// The bodies on the inbox queue, parsed.
    std::vector<Value> records;
};

enum class Input
{
    pipe,
    /// Stays open after the input: the run must end at the end line.
    openPipe,
    /// A regular file, as "kestrom rcpt@example.org < message.txt" gives.
    file,
};

class Submission : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }

    /**
     * Runs the submission with these options and arguments on `input`, on the
     * shared broker (under `address` when given), and reads what it published
     * to its own inbox queue.
     */
    Published submit(const std::vector<std::string> &arguments, const std::string &input, Input how = Input::pipe,
                     const std::string &address = "")
    {
        const std::string queue = "inbox-" + std::to_string(++_runs);
        std::vector<std::string> options = {"--rabbitmq-inbox=" + queue,
                                            "--rabbitmq-address=" +
                                                (address.empty() ? RabbitMQTest::node().url(false) : address)};
        options.insert(options.end(), arguments.begin(), arguments.end());
        Published run;
        run.outcome = child(options, input, how, true);
        RabbitMQTest::Client client(RabbitMQTest::node().url(false));
        client.consume(queue);
        // behind everything the run published, as the broker confirmed it all before the run ended
        client.publish("", queue, "end");
        for (auto body = client.next(30); body && *body != "end"; body = client.next(30))
            run.records.push_back(Norvander::JSON::parse(body->data(), body->size()));
        return run;
    }

    /// What a run that cannot reach the broker, or fails before it would, ends with.
    std::string fail(const std::vector<std::string> &options, const std::string &input, Input how = Input::pipe)
    {
        return child(options, input, how, false);
    }

private:
    std::string child(const std::vector<std::string> &options, const std::string &input, Input how, bool declare)
    {
        int in[2] = {-1, -1};
        if (how == Input::file)
        {
            const std::string path = _dir.path("message.txt");
            FILE *file = fopen(path.c_str(), "w");
            if (file == nullptr || fwrite(input.data(), 1, input.size(), file) != input.size() || fclose(file) != 0)
                return "cannot write the message file";
            in[0] = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        }
        else if (pipe2(in, O_CLOEXEC) != 0)
            return "pipe failed";
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return "pipe failed";
        pid_t pid = fork();
        if (pid == 0)
        {
            alarm(60);
            close(out[0]);
            // the writing end stays the test's alone, so that closing it is the end of the input
            if (in[1] >= 0) close(in[1]);
            if (dup2(in[0], STDIN_FILENO) < 0) _exit(2);
            std::string result;
            try
            {
                // the configuration keeps main's arguments, which live as long as the process
                std::vector<std::string> all = {"kestrom", "--ignore-global-config", "--application-log=stderr",
                                                "--database=sqlite://" + _dir.path("settings.sqlite")};
                for (const char *log : {"send", "received", "download", "www"})
                {
                    all.push_back("--" + std::string(log) + "-log=" + _dir.path(std::string(log) + ".log"));
                    all.push_back("--" + std::string(log) + "-bin-log=" + _dir.path(std::string(log) + ".bin"));
                }
                all.insert(all.end(), options.begin(), options.end());
                std::vector<const char *> argv;
                for (const auto &argument : all)
                    argv.push_back(argument.c_str());
                argv.push_back(nullptr);
                auto config = std::make_unique<Config::File>(int(all.size()), argv.data());
                if (declare)
                {
                    RabbitMQ::Check check(config->rabbit().addresses(), true);
                    if (!check.run(RabbitMQ::Initialize(config->rabbit(), config->delayed(), config->temporary())))
                        throw std::runtime_error("inbox not declared");
                }
                result = std::to_string(Cli::Interface(*config).run());
            }
            catch (const std::exception &error)
            {
                result = std::string("exception: ") + error.what();
            }
            if (write(out[1], result.data(), result.size()) != ssize_t(result.size())) _exit(3);
            _exit(0);
        }
        close(in[0]);
        close(out[1]);
        if (how != Input::file)
        {
            // a run that has read its end line reads no further: the rest may bounce
            for (size_t done = 0; done < input.size();)
            {
                ssize_t wrote = write(in[1], input.data() + done, input.size() - done);
                if (wrote <= 0) break;
                done += size_t(wrote);
            }
            if (how == Input::pipe) close(in[1]);
        }
        std::string result;
        char buffer[4096];
        for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
            result.append(buffer, size_t(got));
        close(out[0]);
        if (how == Input::openPipe) close(in[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) result += " [signal " + std::to_string(WTERMSIG(status)) + "]";
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            result += " [exit " + std::to_string(WEXITSTATUS(status)) + "]";
        return result;
    }

    TempDir _dir;
    int _runs = 0;
};

/// A message of exactly `size` bytes: a header and lines of "x" ended by CR LF.
std::string message(size_t size)
{
    std::string text = "Subject: large\r\n\r\n";
    while (text.size() < size)
    {
        const size_t line = std::min<size_t>(78, size - text.size() - 2);
        text.append(line, 'x');
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> strings(const Value &array)
{
    std::vector<std::string> result;
    for (int i = 0; i < int(array.size()); ++i)
        result.push_back(array.get(i).str());
    return result;
}

} // namespace

// What becomes the message, and when nothing does.
TEST_F(Submission, TheEndOfTheMessage)
{
    const std::string dotted = "Subject: dots\r\n\r\n..two dots\r\n.one\r\n";
    struct Row
    {
        const char *name;
        std::vector<std::string> options;
        std::string input;
        Input how;
        /// Null: nothing published.
        const char *mime;
    } rows[] = {
        {"a dot is removed, the dot line ends",
         {},
         dotted + ".\r\n",
         Input::pipe,
         "Subject: dots\r\n\r\n.two dots\r\none\r\n"},
        {"ignore-dot takes every byte, then one line end",
         {"--ignore-dot"},
         dotted + ".\r\n",
         Input::pipe,
         "Subject: dots\r\n\r\n..two dots\r\n.one\r\n.\r\n\r\n"},
        {"ignore-dot without a last line end",
         {"--ignore-dot"},
         "Subject: x\r\n\r\nend",
         Input::pipe,
         "Subject: x\r\n\r\nend\r\n"},
        {"no dot line: nothing", {}, dotted, Input::pipe, nullptr},
        {"lines ended by LF alone",
         {},
         "Subject: lf\n\n..two\nthree\n.\n",
         Input::pipe,
         "Subject: lf\n\n.two\nthree\n"},
        {"what follows the dot line is not read",
         {},
         "Subject: x\r\n\r\nbody\r\n.\r\nSubject: y\r\n",
         Input::openPipe,
         "Subject: x\r\n\r\nbody\r\n"},
        {"LF dot line on an open pipe", {}, "Subject: x\n\nbody\n.\nmore\n", Input::openPipe, "Subject: x\n\nbody\n"},
        {"a file as standard input", {}, "Subject: file\n\nbody\n.\n", Input::file, "Subject: file\n\nbody\n"},
        {"a file with ignore-dot", {"--ignore-dot"}, "Subject: file\n\n.\n", Input::file, "Subject: file\n\n.\n\r\n"},
    };
    for (const Row &row : rows)
    {
        std::vector<std::string> arguments = row.options;
        arguments.push_back(recipient);
        Published run = submit(arguments, row.input, row.how);
        EXPECT_EQ(run.outcome, "0") << row.name;
        if (row.mime == nullptr)
        {
            EXPECT_EQ(run.records.size(), 0u) << row.name;
            continue;
        }
        ASSERT_EQ(run.records.size(), 1u) << row.name;
        EXPECT_EQ(run.records[0]["mime"].str(), row.mime) << row.name;
        EXPECT_EQ(run.records[0]["recipient"].str(), recipient) << row.name;
    }
}

// 10485760 bytes is the largest message; with ignore-dot the line end added counts.
TEST_F(Submission, TheLargestMessage)
{
    const size_t largest = 10485760;
    struct Row
    {
        const char *name;
        bool ignoreDot;
        std::string input;
        /// 0: too large.
        size_t size;
    } rows[] = {
        {"exactly the largest", false, message(largest) + ".\r\n", largest},
        {"one byte more", false, message(largest + 1) + ".\r\n", 0},
        {"ignore-dot: the largest with its line end", true, message(largest - 2), largest},
        {"ignore-dot: one byte more with its line end", true, message(largest - 1), 0},
    };
    for (const Row &row : rows)
    {
        std::vector<std::string> arguments = {recipient};
        if (row.ignoreDot) arguments.push_back("--ignore-dot");
        Published run = submit(arguments, row.input);
        if (row.size == 0)
        {
            EXPECT_EQ(run.outcome, "exception: Input error: Email is too large") << row.name;
            EXPECT_EQ(run.records.size(), 0u) << row.name;
            continue;
        }
        EXPECT_EQ(run.outcome, "0") << row.name;
        ASSERT_EQ(run.records.size(), 1u) << row.name;
        EXPECT_EQ(run.records[0]["mime"].size(), row.size) << row.name;
    }
    // without an end line a message too large is no message either
    Published unended = submit({recipient}, message(largest + 4096));
    EXPECT_EQ(unended.outcome, "0");
    EXPECT_EQ(unended.records.size(), 0u);
}

// A record per recipient: the arguments in order, then To, Cc and Bcc of the message, duplicates kept.
TEST_F(Submission, RecipientsAndTheirOrder)
{
    const std::string headers = "Bcc: hidden@example.com\r\n"
                                "To: first@example.com, \"Second\" <second@example.com>\r\n"
                                "From: from@example.net\r\n";
    Published five = submit({"one@example.org", "second@example.com", "--extract-recipients"},
                            headers + "Subject: x\r\n\r\nhello\r\n.\r\n");
    EXPECT_EQ(five.outcome, "0");
    std::vector<std::string> recipients;
    for (const Value &record : five.records)
        recipients.push_back(record["recipient"].str());
    EXPECT_EQ(recipients, (std::vector<std::string>{"one@example.org", "second@example.com", "first@example.com",
                                                    "second@example.com", "hidden@example.com"}));
    for (const Value &record : five.records)
        EXPECT_EQ(record["mime"].str(), five.records[0]["mime"].str());

    // a header of lines ended by LF alone, as a shell's printf writes it
    Published lf = submit({"--extract-recipients"}, "To: lf@example.com\nCc: cc@example.com\nSubject: x\n\nhello\n.\n");
    EXPECT_EQ(lf.outcome, "0");
    ASSERT_EQ(lf.records.size(), 2u);
    EXPECT_EQ(lf.records[0]["recipient"].str(), "lf@example.com");
    EXPECT_EQ(lf.records[1]["recipient"].str(), "cc@example.com");

    Published none = submit({"--extract-recipients"}, "From: from@example.net\r\nSubject: x\r\n\r\nhello\r\n.\r\n");
    EXPECT_EQ(none.outcome, "0");
    EXPECT_EQ(none.records.size(), 0u);
}

TEST_F(Submission, Envelope)
{
    struct Row
    {
        const char *name;
        std::vector<std::string> options;
        std::string headers;
        /// Null: a JSON null.
        const char *envelope;
    } rows[] = {
        {"the option",
         {"--envelope=bounces@example.org"},
         "Return-Path: <path@example.org>\r\n",
         "bounces@example.org"},
        {"Return-Path before From",
         {},
         "From: from@example.org\r\nReturn-Path: <path@example.org>\r\n",
         "path@example.org"},
        {"From before Sender",
         {},
         "Sender: sender@example.org\r\nFrom: Someone <from@example.org>\r\n",
         "from@example.org"},
        {"Sender", {}, "Sender: sender@example.org\r\n", "sender@example.org"},
        {"none of them", {}, "To: rcpt@example.org\r\n", nullptr},
        {"an x-ks-envelope line of the local user",
         {},
         "X-KS-Envelope: ks@example.org\r\nFrom: from@example.org\r\n",
         "ks@example.org"},
    };
    for (const Row &row : rows)
    {
        std::vector<std::string> arguments = row.options;
        arguments.push_back(recipient);
        Published run = submit(arguments, row.headers + "Subject: x\r\n\r\nhello\r\n.\r\n");
        EXPECT_EQ(run.outcome, "0") << row.name;
        ASSERT_EQ(run.records.size(), 1u) << row.name;
        if (row.envelope == nullptr)
            EXPECT_EQ(run.records[0]["envelope"].type(), fjson_type_null) << row.name;
        else
            EXPECT_EQ(run.records[0]["envelope"].str(), row.envelope) << row.name;
    }
}

// The record of a received message, with "x-ks-" lines taken as properties, and how the program was called.
TEST_F(Submission, TheRecord)
{
    const std::string broker = "amqp://guest:guest@127.0.0.1:" + std::to_string(RabbitMQTest::node().port) + "/";
    Published run = submit({"-smtp-password", "secret", "--www-pass=secret", recipient},
                           "X-KS-Tag: one\r\nSubject: x\r\n\r\nhello\r\n.\r\n", Input::pipe, broker);
    EXPECT_EQ(run.outcome, "0");
    ASSERT_EQ(run.records.size(), 1u);
    const Value &record = run.records[0];
    std::vector<std::string> members;
    record.members([&](const char *name, const Value &) { members.emplace_back(name); });
    EXPECT_EQ(members, (std::vector<std::string>{"hostname", "received", "tags", "extracted", "mime", "cli", "envelope",
                                                 "recipient"}));
    EXPECT_EQ(strings(record["tags"]), std::vector<std::string>{"one"});
    EXPECT_EQ(record["mime"].str(), "Subject: x\r\n\r\nhello\r\n");

    const Value cli = record["cli"];
    EXPECT_EQ(cli["command"].str(), "kestrom");
    std::vector<std::string> shown = strings(cli["arguments"]);
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(shown.end() - 5, shown.end()),
              (std::vector<std::string>{
                  "--rabbitmq-address=amqp://xxxx:xxxx@127.0.0.1:" + std::to_string(RabbitMQTest::node().port) + "/",
                  "-smtp-password", "xxxxxxxx", "--www-pass=xxxxxxxx", recipient}));
    for (const std::string &argument : shown)
        EXPECT_EQ(argument.find("secret"), std::string::npos) << argument;
    const passwd *user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(cli["user"].str(), user->pw_name);
}

TEST_F(Submission, Failures)
{
    const std::string input = "Subject: x\r\n\r\nhello\r\n.\r\n";
    const std::string shared = "--rabbitmq-address=" + RabbitMQTest::node().url(false);
    EXPECT_EQ(fail({shared, "--rabbitmq-inbox=", recipient}, input), "exception: No inbox message queue is set");
    // the broker cannot take the record: no quiet success
    const std::string outcome = fail({"--rabbitmq-address=amqp://127.0.115.1:5672/", recipient}, input);
    EXPECT_EQ(outcome, "exception: Could not publish 1 of 1 records to the inbox queue: Connection refused");
    // the store fails while the input is still being read: no waiting for an end that may never come
    EXPECT_EQ(fail({shared, "--storage-address=dir:///dev/null/store", recipient}, "Subject: x\r\n", Input::openPipe),
              "exception: NoSQL error: cannot make directory /dev/null/store: Not a directory");
    // a message must have a header
    EXPECT_EQ(submit({recipient}, ".\r\n").outcome, "exception: Input error: Empty header");
}

// Arguments as the record shows them: no secret of the command line in the clear.
TEST(SubmissionArguments, SecretsAreMasked)
{
    struct Row
    {
        const char *name;
        std::vector<const char *> given;
        std::vector<std::string> shown;
    } rows[] = {
        {"user and password of an address",
         {"--rabbitmq-address=amqp://user:pass@host/"},
         {"--rabbitmq-address=amqp://xxxx:xxxx@host/"}},
        {"a password holding an at sign, two addresses",
         {"amqps://u:p@ss@h1/,amqp://name@h2:5672/"},
         {"amqps://xxxx:xxxx@h1/,amqp://xxxx:xxxx@h2:5672/"}},
        {"an address without user-info",
         {"--storage-address=http://host:8080/path"},
         {"--storage-address=http://host:8080/path"}},
        {"a password option with its value", {"--www-password=secret"}, {"--www-password=xxxxxxxx"}},
        {"a password option and the next argument",
         {"-smtp-password", "secret", "rcpt@example.org"},
         {"-smtp-password", "xxxxxxxx", "rcpt@example.org"}},
        {"an abbreviated password option", {"--smarthost-pass=secret"}, {"--smarthost-pass=xxxxxxxx"}},
        {"an empty password", {"--www-password="}, {"--www-password="}},
        {"a fixed login list",
         {"--www-auth=hardcoded://kestrom:secret,ops:p@ss"},
         {"--www-auth=hardcoded://xxxx:xxxx"}},
        {"a fixed login list as the next argument",
         {"--www-auth", "HARDCODED://kestrom:secret"},
         {"--www-auth", "HARDCODED://xxxx:xxxx"}},
        {"another option's value is no option",
         {"--envelope", "-www-password", "x@example.org"},
         {"--envelope", "-www-password", "x@example.org"}},
        {"a switch takes no value", {"--ignore-dot", "secret@example.org"}, {"--ignore-dot", "secret@example.org"}},
        {"no options after --", {"--", "--www-password=literal"}, {"--", "--www-password=literal"}},
    };
    for (const Row &row : rows)
    {
        std::vector<const char *> argv = {"kestrom"};
        argv.insert(argv.end(), row.given.begin(), row.given.end());
        EXPECT_EQ(strings(Cli::Arguments(int(argv.size()), argv.data())), row.shown) << row.name;
    }
}
