#include "application/interface.h"

#include "config/file.h"
#include "config/keys.h"
#include "config/masking.h"
#include "email/received.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "mime/address.h"
#include "rabbitmq/outboxes.h"
#include "rabbitmq/publisher.h"
#include "rabbitmq/watchers.h"
#include "smtp/messagedata.h"
#include "storage/connection.h"

#include <ev.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace Cli
{

namespace
{

/// The largest message: 10 MiB.
const uint64_t largest = 10485760;

/// What the option reader makes of an option's name: whether it takes a value and whether that value is secret.
struct Option
{
    bool value = false;
    bool secret = false;
};

Option option(const std::string &name)
{
    for (const char **key = Config::variables; *key != nullptr; ++key)
        if (name == *key) return {true, Config::secret(*key)};
    for (const char **key = Config::booleans; *key != nullptr; ++key)
        if (name == *key) return {};
    // The reader also takes an abbreviation of a key: hidden when any key it may stand for is secret.
    Option result;
    for (const char **key = Config::variables; *key != nullptr && !name.empty(); ++key)
    {
        if (std::strncmp(*key, name.data(), name.size()) != 0) continue;
        result.value = true;
        result.secret = result.secret || Config::secret(*key);
    }
    return result;
}

std::string user(uid_t uid)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry = {};
    struct passwd *found = nullptr;
    while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return found != nullptr ? found->pw_name : "";
}

} // namespace

Arguments::Arguments(int argc, const char *const *argv) : Value(fjson_type_array)
{
    bool options = true; // until "--"
    bool value = false;  // the argument is the value of the option before it
    bool hidden = false; // ... and that value is secret
    for (int i = 1; i < argc; ++i)
    {
        std::string text = argv[i] != nullptr ? argv[i] : "";
        if (value)
        {
            value = false;
            append(Value(hidden ? std::string("xxxxxxxx") : Config::masked(text)));
            continue;
        }
        if (options && text == "--")
            options = false;
        else if (options && text.size() > 1 && text[0] == '-')
        {
            const size_t dashes = text[1] == '-' ? 2 : 1;
            const size_t equals = text.find('=', dashes);
            const Option found =
                option(text.substr(dashes, equals == std::string::npos ? std::string::npos : equals - dashes));
            if (equals == std::string::npos)
            {
                value = found.value;
                hidden = found.secret;
            }
            else if (found.secret && equals + 1 < text.size())
                text.replace(equals + 1, std::string::npos, "xxxxxxxx");
        }
        append(Value(Config::masked(text)));
    }
}

MetaData::MetaData(const Config::Cli &cli) : Value(fjson_type_object)
{
    set("command", cli.argc() > 0 ? Value(cli.argv()[0]) : Value());
    set("arguments", Arguments(cli.argc(), cli.argv()));
    const std::string name = user(getuid());
    if (!name.empty()) set("user", Value(name));
}

Interface::Interface(const Config::File &config)
    : _loop(Norvander::Event::MainLoop::instance()),
      _input(std::make_unique<Norvander::Event::IoWatcher>(nullptr, STDIN_FILENO, EV_READ,
                                                           static_cast<Norvander::Event::IoHandler *>(this))),
      _storage(std::make_unique<Storage::Connection>(_loop, config.storage(), static_cast<Storage::Parent *>(this))),
      _outboxes(std::make_unique<RabbitMQ::Outboxes>(config.rabbit(), config.delayed())),
      _watchers(std::make_unique<RabbitMQ::Watchers>(_loop)),
      _publisher(std::make_unique<RabbitMQ::Publisher>(static_cast<RabbitMQ::Parent *>(this), *_outboxes, nullptr,
                                                       *_watchers, _storage.get(), nullptr, nullptr, config.rabbit(),
                                                       config.temporary(), config.email(), nullptr)),
      // the collector refuses a text beyond its maximum; the largest message itself is allowed
      _collector(std::make_unique<Smtp::Data>(largest, true)), _cli(config.cli())
{
    // The configuration refused bad addresses already; these checks keep the submission from relying on it.
    if (const auto &envelope = _cli.envelope())
    {
        try
        {
            Norvander::Mime::Address(envelope->utf8.data(), envelope->utf8.size(), true);
        }
        catch (const std::exception &)
        {
            throw std::runtime_error("Invalid envelope address: " + envelope->utf8);
        }
    }
    if (config.rabbit().inbox().empty()) throw std::runtime_error("No inbox message queue is set");
    for (const auto &recipient : _cli.recipients())
    {
        try
        {
            Norvander::Mime::Address(recipient.utf8.data(), recipient.utf8.size(), false);
        }
        catch (const std::exception &)
        {
            throw std::runtime_error("Invalid recipient address: " + recipient.utf8);
        }
    }
    _input->start(_loop->loop());
}

Interface::~Interface() = default;

int Interface::run()
{
    ev_run(_loop->loop(), 0);
    if (_failure) std::rethrow_exception(_failure);
    if (_handed == 0) return 0;
    // Gone only once the broker confirmed or lost every record handed over.
    _publisher.reset();
    const size_t lost = _lost.load();
    if (lost == 0) return 0;
    std::lock_guard lock(_mutex);
    throw std::runtime_error("Could not publish " + std::to_string(lost) + " of " + std::to_string(_handed) +
                             " records to the inbox queue" + (_reason.empty() ? "" : ": " + _reason));
}

void Interface::onReadable(int fd)
{
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    try
    {
        if (got > 0 && _cli.ignoreDot()) return _collector->keep(buffer, static_cast<size_t>(got));
        if (got > 0)
        {
            // what follows the end line in this read is not the message's, and nothing more is read
            _collector->feed(buffer, static_cast<size_t>(got));
            if (!_collector->done()) return;
        }
        else if (_cli.ignoreDot())
            // the whole input is the message, with one line end after it
            _collector->feed("\r\n.\r\n", 5);
        stop();
        send();
    }
    catch (...)
    {
        _failure = std::current_exception();
        stop();
    }
}

void Interface::stop()
{
    _input->stop();
    // nobody subscribes to the broker threads' console events here, and their wake-up would keep the loop running
    _watchers->stop();
}

void Interface::send()
{
    // input that ended without an end line is no message
    if (!_collector->done()) return;
    if (_collector->overflow()) throw std::runtime_error("Input error: Email is too large");
    const std::string_view text = _collector->text();
    std::unique_ptr<Email::Received> received;
    try
    {
        received = std::make_unique<Email::Received>(_loop->now(), text.data(), text.size());
    }
    catch (const std::exception &error)
    {
        throw std::runtime_error(std::string("Input error: ") + error.what());
    }
    // the local user who runs the program may steer delivery with "x-ks-" headers
    received->extract(true);
    // "mime" first, so that the members this submission adds follow it
    Norvander::JSON::Value record = received->json();
    record.set("cli", MetaData(_cli));
    record.set("envelope", _cli.envelope() ? Norvander::JSON::Value(_cli.envelope()->utf8) : received->envelope());

    auto publish = [this, &record](const Norvander::JSON::Value &recipient)
    {
        // a shallow copy per record: the members they share are only read from here on
        Norvander::JSON::Value copy = record.clone(false);
        copy.set("recipient", recipient);
        if (_publisher->toInbox(copy, static_cast<RabbitMQ::Caller *>(this))) ++_handed;
    };
    for (const auto &recipient : _cli.recipients())
        publish(Norvander::JSON::Value(recipient.utf8));
    if (_cli.extractRecipients()) received->recipients(publish);
}

void Interface::onError(Storage::Connection *connection, const char *message)
{
    (void)connection;
    if (!_failure) _failure = std::make_exception_ptr(std::runtime_error(std::string("NoSQL error: ") + message));
    stop();
    ev_break(_loop->loop(), EVBREAK_ONE);
}

void Interface::report(const char *message)
{
    std::lock_guard lock(_mutex);
    if (_reason.empty()) _reason = message;
}

} // namespace Cli
