#pragma once
#include "foundation/event/loop.h"
#include "foundation/logging/log.h"

#include <functional>
#include <string>

namespace Norvander::Logging
{

/**
 * Base of every destination. A concrete listener calls add() as the last step
 * of its constructor and remove() as the first step of its destructor, so no
 * message reaches a listener that is not whole; its write() runs only on the
 * log's thread.
 */
class Listener : public Writer, public Preprocessor
{
public:
    /// Does not register; a null preprocessor writes every message unchanged.
    explicit Listener(Log &log, Preprocessor *preprocessor = nullptr)
        : _log(log), _preprocessor(preprocessor ? preprocessor : this)
    {
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    virtual ~Listener() = default;

    void write(const priority &level, const std::string &text) override = 0;
    void preprocess(Writer *writer, const priority &level, const std::string &text) override
    {
        writer->write(level, text);
    }

    /// The log's thread: one message through this listener's preprocessor.
    void report(const priority &level, const std::string &text) { _preprocessor->preprocess(this, level, text); }

    void add() { _log.add(this); }
    void remove() { _log.remove(this); }

    /// Runs work on the log's thread with the log's loop and returns once it has run.
    void loop(const std::function<void(Event::Loop *)> &work)
    {
        _log.execute([&] { work(_log.loop()); }, true);
    }

protected:
    Log &_log;
    Preprocessor *_preprocessor;
};

} // namespace Norvander::Logging
