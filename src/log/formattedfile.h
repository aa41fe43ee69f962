#pragma once
#include "foundation/event/filewatcher.h"
#include "tessarin/template.h"

#include <memory>
#include <string>

namespace Tessarin
{
class Source;
}
namespace Norvander::Event
{
class Loop;
}

namespace Log
{

class File;
class Owner;
class Record;

/**
 * One writer's side of a text log: its compiled line template and its own watch of the shared file, which it
 * reopens when rotation takes the file away. Lives on the writer's thread; only construction may throw.
 */
class FormattedFile : private Norvander::Event::FileHandler
{
public:
    /// Throws the template's compile error, "file does not exist" for an empty file, "unable to watch file: <path>".
    FormattedFile(Norvander::Event::Loop *loop, const std::shared_ptr<File> &file, const Owner &owner,
                  const Tessarin::Source &format);
    FormattedFile(const FormattedFile &) = delete;
    FormattedFile &operator=(const FormattedFile &) = delete;
    ~FormattedFile() override;

    /// One line; a line whose template fails is left out with a warning.
    void write(const Record &record);
    /// One line for the next `flush`, which writes what was added since in one go (also when the block grows big).
    void add(const Record &record);
    void flush();

    /// After a watch event: opens the path again when the open stream is no longer the file there; renews the watch.
    void swap();

private:
    /// The rendered line; false (with the warning) when the template fails.
    bool render(const Record &record, std::string &text) const;

    void onDeleted(const std::string &) override { swap(); }
    void onMoved(const std::string &) override { swap(); }
    void onMetadataChanged(const std::string &) override { swap(); }

    Norvander::Event::Loop *_loop;
    std::shared_ptr<File> _file;
    Tessarin::Template _template;
    Norvander::Event::FileWatcher _watcher;
    /// Lines added and not yet written, each with its newline.
    std::string _pending;
};

} // namespace Log
