#pragma once
#include "foundation/event/filewatcher.h"

#include <memory>
#include <string>

namespace Ferrolyn
{
class Output;
}
namespace Norvander::Event
{
class Loop;
}

namespace Log
{

class Owner;

/**
 * The record file of one writer, continued when it exists, and opened again at its path when rotation moves or
 * deletes it. Lives on the writer's thread; only construction may throw.
 */
class OutputFile : private Norvander::Event::FileHandler
{
public:
    /// Record files of 10 MiB splits and 1 MiB blocks.
    static constexpr uint64_t splitSize = 10485760;
    static constexpr uint64_t blockSize = 1048576;

    /// Throws the record file's errors, the watcher's, and "unable to watch file: <path>"; moves nothing aside.
    OutputFile(Norvander::Event::Loop *loop, const std::string &path, const Owner &owner);
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile() override;

    /// Null while the binary log is disabled (the file could not be opened again).
    Ferrolyn::Output *output() const { return _output.get(); }

    /// Closes the file and opens the path again; a file there that is no record file is renamed to ".bad".
    void open();

private:
    void onDeleted(const std::string &path) override;
    void onMoved(const std::string &path) override;
    void onMetadataChanged(const std::string &path) override;

    Norvander::Event::Loop *_loop;
    std::string _path;
    std::unique_ptr<Ferrolyn::Output> _output;
    Norvander::Event::FileWatcher _watcher;
};

} // namespace Log
