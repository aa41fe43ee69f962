#pragma once
/*
 * What a server started in the foreground tells the person at the terminal:
 * once it is up, where it listens, what it consumes and publishes, and where
 * its settings and logs are (`announcement`); while it runs, the warnings and
 * critical entries of the application log on standard error (`TerminalLog`),
 * when that is a terminal that no configured destination writes to already.
 * The configured destinations are never changed.
 */
#include "foundation/logging/listener.h"

#include <string>

namespace Config
{
class File;
}
namespace Norvander::Logging
{
class Options;
}

/// The lines that say where the server runs, each ended by a newline, without a secret of any address.
std::string announcement(const Config::File &config);

/// Writes a text to standard output, whole unless the output fails.
void announce(const std::string &text);

/// Warnings and critical entries to standard error, in the stream destinations' line form; info entries are left out.
class TerminalLog : public Norvander::Logging::Listener
{
public:
    /**
     * Whether a foreground run wants one: standard error is a terminal, and neither a "stderr" destination nor the
     * standard output destination (which every terminal on standard output gets) writes to that terminal already.
     */
    static bool wanted(const Norvander::Logging::Options &options);

    /// Registers with the log.
    explicit TerminalLog(Norvander::Logging::Log &log);
    ~TerminalLog() override;

    void write(const Norvander::Logging::priority &level, const std::string &text) override;
};
