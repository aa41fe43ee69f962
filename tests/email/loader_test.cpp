// The message loader and the delivery reporter on a real SMTP worker, over the
// key-value library's directory engine.
#include "email/deliveryreporter.h"
#include "email/loader.h"

#include "../foundation/toolbox/tempdir.h"
#include "config/rabbit.h"
#include "database/lines.h"
#include "database/snapshot.h"
#include "dns/ipaddress.h"
#include "email/fifo.h"
#include "email/message.h"
#include "email/personalized.h"
#include "fixtures/resourceserver.h"
#include "fixtures/systemfiles.h"
#include "foundation/event/loop.h"
#include "log/files.h"
#include "mail/message.h"
#include "message.h"
#include "nosql/core.h"
#include "responsive/mime.h"
#include "smtp/context.h"
#include "smtp/pool.h"
#include "status/mtas/mtainfo.h"
#include "storage/client.h"
#include "storage/connection.h"
#include "storage/parent.h"
#include "storage/storehandler.h"
#include "threads/function.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ev.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using EmailTest::Fifo;
using EmailTest::Recorder;

namespace
{

// The workers' resolvers read the system's setup: the binary has its own, naming a server where nothing listens.
class SystemFiles : public ::testing::Environment
{
public:
    // The test framework runs this before the first test, so the files are in place before a
    // Worker starts its threads.
    void SetUp() override { Fixtures::SystemFiles::install("nameserver 127.0.0.98\n", "127.0.0.1 localhost\n"); }
};
// Registered during static initialisation, ahead of the test run. The framework takes over the
// object and deletes it, so nothing here may.
const auto *const systemFiles = ::testing::AddGlobalTestEnvironment(new SystemFiles);

const Status::MtaData &noMtas()
{
    alignas(std::max_align_t) static char storage[64];
    return *reinterpret_cast<const Status::MtaData *>(storage);
}

// Turns an error on the store's connection into a failure of the running test, where it would
// otherwise go unnoticed.
struct Parent : Storage::Parent
{
    void onError(Storage::Connection *, const char *message) override { ADD_FAILURE() << message; }
};

/// Runs `work` on the worker and waits for it.
void call(Threads::Context *context, const std::function<void()> &work)
{
    // The job refers to this promise and to `work` by reference, so this frame must stay until the
    // job has set the value.
    std::promise<void> done;
    auto finished = done.get_future();
    // The job belongs to the context once it is handed over; nothing here deletes it.
    context->transfer(new Threads::Function(
        [&]
        {
            work();
            done.set_value();
        }));
    // The limit turns a hung worker into a reported failure instead of a test run that never ends.
    if (finished.wait_for(20s) != std::future_status::ready)
    {
        ADD_FAILURE() << "the worker did not run the job";
        std::abort(); // the job still refers to this frame
    }
}

/// One worker over a directory store, or over no store.
struct Worker
{
    /// With `documents` the pool makes its document thread, so the worker renders responsive documents.
    explicit Worker(const std::vector<std::string> &options = {}, bool store = true, bool documents = false)
    {
        // With a single thread, context(0) is the only SMTP worker, so whatever the tests transfer
        // runs on one thread and can be waited for with an empty call().
        std::vector<std::string> all{"--smtp-port=", "--smtp-threads=1"};
        if (store) all.push_back("--storage-address=dir://" + scratch.path("store"));
        // The test's own options come after the basic ones, and the configuration is built from
        // the complete list.
        all.insert(all.end(), options.begin(), options.end());
        config = EmailTest::configuration(all);
        // Built only now because it needs the storage settings from the configuration. Without a
        // store the pointer stays null, and the pool is given that null.
        if (store) connection = std::make_unique<Storage::Connection>(loop(), config->storage(), &parent);
        // The pool receives raw pointers to `files` and `connection` and a reference to the
        // configuration, so all three must outlive it.
        pool =
            std::make_unique<Smtp::Pool>(loop(), nullptr, documents ? &files : nullptr, connection.get(), nullptr,
                                         *config, std::make_shared<Database::Snapshot>(Database::Records{}), noMtas());
    }
    // Ends the pool before any of the members it refers to, independently of the order in which
    // they are declared.
    ~Worker() { pool.reset(); }

    static Norvander::Event::MainLoop *loop() { return Norvander::Event::MainLoop::instance(); }
    Threads::Context *context() const { return pool->context(0); }

    /// Keeps `data` in the store; its key.
    std::string store(const std::string &data)
    {
        // Carries the store's answer out of the worker thread. An error becomes an empty key, so
        // the wait below ends in either case and the caller can tell the two apart.
        struct Stored : Storage::StoreHandler
        {
            std::promise<std::string> key;
            void onStored(const std::string &stored) override { key.set_value(stored); }
            void onError() override { key.set_value(""); }
        } handler;
        auto key = handler.key.get_future();
        // The request is made on the worker thread, through that worker's own storage. call()
        // returns when the request is placed, not when it is answered, hence the second wait on
        // the key. The data goes in as a C string, so it is kept only up to its first zero byte.
        call(context(), [&] { EXPECT_TRUE(context()->storage()->store(data.c_str(), 0, &handler)); });
        EXPECT_EQ(key.wait_for(20s), std::future_status::ready);
        return key.get();
    }

    // Members are destroyed in reverse order: the connection goes before the Parent it reports to,
    // and the scratch directory that holds the store goes last.
    TempDir scratch;
    Log::Files files;
    Parent parent;
    std::unique_ptr<Config::File> config;
    std::unique_ptr<Storage::Connection> connection;
    std::unique_ptr<Smtp::Pool> pool;
};

/// What a loader told its client, on which thread.
struct Client : Email::Loader::Client
{
    void onSuccess(const Email::Loader *loader) override { heard(loader, "success"); }
    // State and code are written as numbers and a null text as "(null)", so a missing text differs
    // from an empty one. failure() builds the same form for the expected side.
    void onFailure(const Email::Loader *loader, Result::State state, Result::Internal code, const char *text) override
    {
        heard(loader, "failure " + std::to_string(static_cast<int>(state)) + " " +
                          std::to_string(static_cast<int>(code)) + " " + (text == nullptr ? "(null)" : text));
    }
    void onReschedule(const Email::Loader *loader, long seconds) override
    {
        heard(loader, "reschedule " + std::to_string(seconds));
    }
    void heard(const Email::Loader *loader, const std::string &what)
    {
        // Thread and context must be written before the promise is set, since the test thread
        // reads them as soon as the future is ready. A promise takes one value, so a second report
        // by the same loader would throw.
        thread = std::this_thread::get_id();
        context = loader->context();
        outcome.set_value(what);
    }

    std::promise<std::string> outcome;
    std::thread::id thread;
    Threads::Context *context = nullptr;
};

// The expected outcome in the form that Client writes; a row that expects a null text passes
// "(null)" here.
std::string failure(Result::State state, Result::Internal code, const char *text)
{
    return "failure " + std::to_string(static_cast<int>(state)) + " " + std::to_string(static_cast<int>(code)) + " " +
           text;
}

/// Loads `record` on the worker; what the client heard.
std::string load(Worker &worker, Recorder &recorder, std::shared_ptr<Email::Message> &message,
                 const std::string &record)
{
    // The message goes into the caller's variable, so the test can still look at its parsed body
    // after the loader is gone.
    message = EmailTest::message(recorder, *worker.config, record.c_str());
    Client client;
    auto outcome = client.outcome.get_future();
    std::thread::id thread;
    call(worker.context(),
         [&]
         {
             // Remembers the worker's thread, to check below that the client heard its outcome
             // there and not on a storage or document thread.
             thread = std::this_thread::get_id();
             // Nobody keeps the pointer: the loader looks after its own end, and all the test sees
             // of it is the report to the client.
             new Email::Loader(worker.context(), message, &client);
         });
    if (outcome.wait_for(20s) != std::future_status::ready) return "nothing";
    // the loader is gone once this round trip is back
    call(worker.context(), [] {});
    EXPECT_EQ(client.thread, thread);
    EXPECT_EQ(client.context, worker.context());
    return outcome.get();
}

// A message without a body gets a text of its own, because a loaded message may have an empty
// subject, as the row with the stored array does.
std::string subject(const std::shared_ptr<Email::Message> &message)
{
    return message->parsed == nullptr ? "(not loaded)" : message->parsed->subject();
}

using Result::Internal;
using Result::State;

} // namespace

// Runs one loader for each place a body can come from (inline, as a document, from the store) and
// for the ways each can fail. One worker and one store serve all rows.
TEST(EmailLoader, Outcomes)
{
    Worker worker;
    // The subject holds a placeholder, so "Hi Ann" in a success row proves that the body was both
    // loaded and personalised with the record's data.
    const std::string mime = "From: a@example.com\r\nSubject: Hi {$name}\r\nMessage-ID: <m@example.com>\r\n\r\nBody";
    const std::string text = worker.store(mime);
    // Only a stored JSON object is taken as a responsive document. The array stored next is JSON
    // too, but it is treated as MIME text and loads with an empty subject.
    const std::string object = worker.store(R"({"version": "1", "content": []})");
    const std::string array = worker.store(R"([1, 2])");
    ASSERT_FALSE(text.empty());
    const std::string data = R"("data": {"name": "Ann"})";
    // This worker was made without a document thread, so this failure is the sign that a record
    // took the document path.
    const std::string responsive =
        failure(State::Personalize, Internal::PersonalizationError, "responsive documents are not available");
    const std::string invalid = failure(State::Personalize, Internal::InvalidMime, "(null)");
    struct Case
    {
        const char *what;
        std::string record;
        std::string outcome;
        const char *subject;
    };
    // The rows also fix which member wins. A "mime" of the wrong type fails even with a good
    // "body" beside it, and a body object wins over a key. An empty "mime" string counts as
    // present: it reaches the parser and fails with "Empty header", not as a missing body.
    const Case cases[] = {
        {"inline text", R"({"mime": "From: a@example.com\r\nSubject: Hi {$name}\r\n\r\nx", )" + data + "}", "success",
         "Hi Ann"},
        // no MIME text: as their JSON text they would go out as an empty message
        {"a number body", R"({"body": 12345})", invalid, "(not loaded)"},
        {"a number mime", R"({"mime": 12345, "body": "From: a@example.com\r\n\r\nx"})", invalid, "(not loaded)"},
        {"a true mime", R"({"mime": true})", invalid, "(not loaded)"},
        {"a false mime", R"({"mime": false})", invalid, "(not loaded)"},
        {"an array mime", R"({"mime": ["From: a@example.com\r\n\r\nx"]})", invalid, "(not loaded)"},
        {"no body", "{}", failure(State::Personalize, Internal::MissingBodyJson, "(null)"), "(not loaded)"},
        {"stored MIME text", R"({"key": ")" + text + R"(", )" + data + "}", "success", "Hi Ann"},
        {"a stored object is a document", R"({"key": ")" + object + R"("})", responsive, "(not loaded)"},
        {"a stored array is MIME text", R"({"key": ")" + array + R"("})", "success", ""},
        {"a body object is a document, even with a key", R"({"body": {"a": 1}, "key": ")" + text + R"("})", responsive,
         "(not loaded)"},
        {"a missing key", R"({"key": "nosuch"})",
         failure(State::Storage, Internal::MissingBodyStorage, "no mime data available in storage"), "(not loaded)"},
        {"an empty key", R"({"key": ""})", failure(State::Storage, Internal::MissingBodyStorage, "key is empty"),
         "(not loaded)"},
        {"a null key", R"({"key": null})", failure(State::Storage, Internal::MissingBodyStorage, "key is empty"),
         "(not loaded)"},
        {"a parse error", R"({"mime": ""})",
         failure(State::Personalize, Internal::PersonalizationError, "Empty header"), "(not loaded)"},
        {"a personalisation error", R"({"mime": "From: {if}\r\n\r\nx", "data": {}})",
         failure(State::Personalize, Internal::PersonalizationError, "Personalization of from address failed"),
         "(not loaded)"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        std::shared_ptr<Email::Message> message;
        EXPECT_EQ(load(worker, recorder, message, c.record), c.outcome);
        EXPECT_EQ(subject(message), c.subject);
        if (message->parsed != nullptr)
        {
            EXPECT_TRUE(message->validated());
        }
        // Both holders let go of the message while the recorder still lives, because a message
        // reports to its handler when it is destroyed.
        message.reset();
        recorder.release();
    }
}

// Covers what Outcomes cannot: rendering with the document thread on. No store is set up, as each
// record carries its document inline.
TEST(EmailLoader, ResponsiveDocumentsOnTheDocumentThread)
{
    TempDir served;
    std::ofstream(served.path("a.txt")) << "attached";
    Fixtures::ResourceServer::ensure(served.path(""));
    Worker worker({"--download-whitelist=127.0.96.1"}, false, true);
    // The attachment's name is a template as well: with "Ann" as name, "{$name}.txt" must come out
    // as "filename=Ann.txt".
    const std::string attachment =
        R"("attachments": [{"url": "http://127.0.96.1:8096/files/a.txt", "name": "{$name}.txt"}])";
    struct Case
    {
        const char *what;
        std::string record;
        std::string outcome;
        const char *subject;
        const char *part;
    };
    const std::string refused = R"("attachments": [{"url": "http://127.0.96.2:8096/a.txt"}])";
    // The last two rows differ in "force" alone: the same failed download stops the first message
    // and lets the second load without its attachment.
    const Case cases[] = {
        {"an online attachment through the document thread",
         R"({"body": {"subject": "Hi {$name}", "from": "a@example.com", "content": "<p>x</p>", )" + attachment +
             R"(}, "data": {"name": "Ann"}})",
         "success", "Hi Ann", "filename=Ann.txt"},
        {"a template that does not compile", R"({"body": {"subject": "{if}", "content": {}}, "data": {}})",
         failure(State::Personalize, Internal::PersonalizationError,
                 "Personalization: Compile error at line 1: Unknown token"),
         "(not loaded)", nullptr},
        {"a failed download", R"({"body": {"subject": "s", "content": {}, )" + refused + "}}",
         failure(State::Personalize, Internal::PersonalizationError,
                 "Attachment: Unable to retrieve attachment http://127.0.96.2:8096/a.txt"),
         "(not loaded)", nullptr},
        {"a failed download, sending forced",
         R"({"force": true, "body": {"subject": "s", "content": {}, )" + refused + "}}", "success", "", nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        std::shared_ptr<Email::Message> message;
        EXPECT_EQ(load(worker, recorder, message, c.record), c.outcome);
        EXPECT_EQ(subject(message), c.subject);
        // A failed load has been reported by the checks above; testing `parsed` keeps the row from
        // going on to dereference a null pointer.
        if (c.part != nullptr && message->parsed != nullptr)
        {
            std::string text;
            // The message was loaded on the worker, so it is also turned into text there. call()
            // waits, which makes the reference to `text` valid for the whole job.
            call(worker.context(), [&] { text = Norvander::Responsive::serialise(*message->parsed); });
            EXPECT_NE(text.find(c.part), std::string::npos) << text;
            EXPECT_NE(text.find("YXR0YWNoZWQ="), std::string::npos) << "the served bytes, base64";
        }
        message.reset();
        recorder.release();
    }
}

// Two store troubles with different ends: a fetch that takes too long asks for a later try, while
// a worker that has no store at all fails at once.
TEST(EmailLoader, TimeOutAndNoStore)
{
    {
        // With a time-out of 0 the fetch is given up immediately, and the 7 seconds set here must
        // come back in the client's "reschedule 7".
        Worker worker({"--storage-timeout=0", "--storage-reschedule=7"});
        // The key names a FIFO inside the store's directory, so reading it cannot finish before
        // the time-out strikes.
        Fifo stalled(worker.scratch.path("store"), "stalled");
        Recorder recorder;
        std::shared_ptr<Email::Message> message;
        EXPECT_EQ(load(worker, recorder, message, R"({"key": "stalled"})"), "reschedule 7");
        EXPECT_EQ(message->parsed, nullptr);
        // Lets the held read go on before the worker and its store are torn down at the end of the
        // block.
        stalled.release();
    }
    // Without a store the pool was given a null connection, so the key cannot even be asked for.
    Worker none({}, false);
    Recorder recorder;
    std::shared_ptr<Email::Message> message;
    EXPECT_EQ(load(none, recorder, message, R"({"key": "k"})"),
              failure(State::Storage, Internal::MissingBodyStorage, "No connection to message body storage"));
}

// Three loaders that have nobody to tell: one that succeeds, one that fails for want of a body,
// and one whose client is withdrawn by forget() right after the start. A body that can be loaded
// must reach its message all the same.
TEST(EmailLoader, WithoutClientTheBodyIsStillAssigned)
{
    Worker worker;
    Recorder recorder;
    auto loaded = EmailTest::message(recorder, *worker.config, R"({"mime": "Subject: kept\r\n\r\nx"})");
    auto failing = EmailTest::message(recorder, *worker.config, "{}");
    auto forgotten = EmailTest::message(recorder, *worker.config, R"({"mime": "Subject: forgotten\r\n\r\nx"})");
    Client client;
    call(worker.context(),
         [&]
         {
             new Email::Loader(worker.context(), loaded, nullptr);
             // A failure without a client must neither crash nor leave a body behind; the check
             // below finds the message unloaded.
             new Email::Loader(worker.context(), failing, nullptr);
             (new Email::Loader(worker.context(), forgotten, &client))->forget();
         });
    // two round trips: the loaders' timers fired and every loader is gone (the leak checker sees it)
    call(worker.context(), [] {});
    call(worker.context(), [] {});
    EXPECT_EQ(subject(loaded), "kept");
    EXPECT_EQ(subject(failing), "(not loaded)");
    EXPECT_EQ(subject(forgotten), "forgotten");
    // A wait of zero only looks at the state: time-out means the promise was never set, so the
    // forgotten loader did not report to this client.
    EXPECT_EQ(client.outcome.get_future().wait_for(0s), std::future_status::timeout);
}

namespace
{

/// A handler whose final record tells the test that the reporter is done.
struct Waiting : Recorder
{
    // The base class records first and the promise is set last, so the test thread wakes only when
    // the publication is in place. The promise can be set once, hence a new handler for each
    // report.
    void toFailures(const std::shared_ptr<Email::Message> &message) override
    {
        Recorder::toFailures(message);
        done.set_value();
    }
    void toSuccess(const std::shared_ptr<Email::Message> &message) override
    {
        Recorder::toSuccess(message);
        done.set_value();
    }
    std::promise<void> done;
};

std::shared_ptr<Status::MtaInfo> info()
{
    return std::make_shared<Status::MtaInfo>(Norvander::Dns::IpAddress("192.0.2.7"),
                                             Norvander::Dns::Hostname("mx.sender.example"), true);
}

/// Reports on `record`, which ended with `result`, on the worker; the notification's text ("" without one).
std::string report(Worker &worker, Waiting &handler, const std::string &record, const char *result, bool success,
                   bool preload = false)
{
    auto message = EmailTest::message(handler, *worker.config, record.c_str());
    auto json = Norvander::JSON::parse(result);
    // The same result is entered in the message here and passed to the reporter below.
    if (success)
        message->results.succeed(json, false);
    else
        message->results.add(json);
    // A message that already holds a body saves the reporter its load; "Subject: held" in the
    // notification shows that this body was used.
    if (preload) message->assign(std::make_unique<Email::Personalized>(std::string("Subject: held\r\n\r\nx")));
    auto done = handler.done.get_future();
    worker.context()->transfer(new Email::DeliveryReporter(message, info(), json));
    // Gives up the test's own reference, so from here on only the reporter and the handler's
    // publication can keep the message alive.
    message.reset();
    EXPECT_EQ(done.wait_for(20s), std::future_status::ready);
    // The final record wakes the test while the reporter may still be at work; this round trip
    // lets the worker finish with the handler before it is read.
    call(worker.context(), [] {});
    return handler.notices.empty() ? "" : Norvander::JSON::parse(handler.notices[0].second.c_str())["mime"].str();
}

// Sender and recipient that with() puts in front of each row's own members; the comma between them
// is added there, so a row must not start with one.
const char *const addresses = R"("envelope": "sender@example.com", "recipient": "ann@example.net")";

std::string with(const std::string &members)
{
    return std::string("{") + addresses + ", " + members + "}";
}

bool has(const std::string &text, const char *piece)
{
    return text.find(piece) != std::string::npos;
}

} // namespace

// Each row ends a delivery in another way and looks at three things: what the notification quotes
// of the message, that it comes before the final record, and what that record still holds.
TEST(EmailDeliveryReporter, Paths)
{
    // every fetch of this store times out at once; the bodies the reporter loads are in the records
    Worker worker({"--storage-timeout=0"});
    Fifo stalled(worker.scratch.path("store"), "stalled");
    const char *const failed = R"({"state": "rcptto", "code": 550, "description": "gone"})";
    struct Case
    {
        const char *what;
        std::string record;
        const char *result;
        bool success;
        bool preload;
        std::vector<const char *> present, absent;
        const char *subject; // of the message afterwards
    };
    // "FULL" quotes the whole message as message/rfc822, "HDRS" its headers only, so "body" must
    // be absent there. The third row has a body that could be loaded, but after a storage failure
    // it is not. The fourth asks for the stalled key, and the notification goes out without
    // waiting for it.
    const Case cases[] = {
        {"loaded before: nothing is loaded",
         with(R"("dsn": {"notify": "SUCCESS", "ret": "FULL"}, "key": "nosuch")"),
         R"({"state": "data"})",
         true,
         true,
         {"Action: relayed", "message/rfc822", "Subject: held"},
         {},
         "held"},
        {"loaded now",
         with(R"("dsn": {"notify": "FAILURE", "ret": "HDRS"}, "mime": "Subject: stored\r\n\r\nbody")"),
         failed,
         false,
         false,
         {"Action: failed", "text/rfc822-headers", "Subject: stored"},
         {"body"},
         "stored"},
        {"none after a storage failure",
         with(R"("dsn": {"notify": "FAILURE", "ret": "FULL"}, "mime": "Subject: stored\r\n\r\nbody")"),
         R"({"state": "Storage", "description": "no mime data available in storage"})",
         false,
         false,
         {"Action: failed"},
         {"message/rfc822", "Subject: stored"},
         "(not loaded)"},
        {"a reschedule sends without the message",
         with(R"("dsn": {"notify": "FAILURE"}, "key": "stalled")"),
         failed,
         false,
         false,
         {"Action: failed"},
         {"text/rfc822-headers", "message/rfc822"},
         "(not loaded)"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Waiting handler;
        std::string mime = report(worker, handler, c.record, c.result, c.success, c.preload);
        // The notification has to be out before the final record is published.
        EXPECT_EQ(handler.order, (std::vector<std::string>{"dsn", c.success ? "success" : "failure"}));
        // Must stop the test when it fails, because the next line reads the first notice.
        ASSERT_EQ(handler.notices.size(), 1U);
        EXPECT_EQ(handler.notices[0].first, worker.config->rabbit().dsn()) << "the message's dsn routing key";
        for (const char *piece : c.present)
            EXPECT_TRUE(has(mime, piece)) << piece << " in\n" << mime;
        for (const char *piece : c.absent)
            EXPECT_FALSE(has(mime, piece)) << piece << " in\n" << mime;
        ASSERT_EQ(handler.publications.size(), 1U);
        auto &published = handler.publications[0];
        // what the report needed of the body is in its text above; the final message lets its body go on the
        // thread that reported it, not with whichever holder is last
        EXPECT_EQ(subject(published.message), "(not loaded)") << "loaded as " << c.subject;
        // the final record is cleaned up after the notification was made from it
        EXPECT_FALSE(Norvander::JSON::parse(published.record.c_str()).contains("mime"));
        // The publications hold the messages, and the messages call this handler when they end, so
        // they are let go while it is whole.
        handler.release();
    }
    // Only after the last row, which relies on the fetch still being stuck.
    stalled.release();
}

// The name has bytes outside ASCII and an empty label between its two dots. Only the field made
// from it may be missing, not the notification.
TEST(EmailDeliveryReporter, ARemoteNameThatIsNoHostNameStillGivesTheNotificationThenTheResult)
{
    Worker worker;
    // Set up before the report, so a warning logged while it is composed can be found afterwards.
    DatabaseTest::Lines lines;
    Waiting handler;
    // the name the receiving server greeted with is no host name: the report leaves out its Remote-MTA
    std::string mime = report(worker, handler, with(R"("dsn": {"notify": "FAILURE"}, "mime": "Subject: x\r\n\r\ny")"),
                              R"({"state": "rcptto", "mta": "bad\u00ff\u00fe..name"})", false);
    EXPECT_TRUE(has(mime, "Action: failed")) << mime;
    EXPECT_FALSE(has(mime, "Remote-MTA")) << mime;
    EXPECT_EQ(handler.order, (std::vector<std::string>{"dsn", "failure"}));
    // An empty result means that no such warning was logged: the bad name was left out on purpose
    // and did not make the composing fail.
    EXPECT_TRUE(
        lines.starting("delivery status notification could not be composed: ", Norvander::Logging::warning).empty());
    handler.release();
}
