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

    /// After a watch event: opens the path again when it no longer exists, and renews the watch.
    void swap();

private:
    void onDeleted(const std::string &) override { swap(); }
    void onMoved(const std::string &) override { swap(); }
    void onMetadataChanged(const std::string &) override { swap(); }

    Norvander::Event::Loop *_loop;
    std::shared_ptr<File> _file;
    Tessarin::Template _template;
    Norvander::Event::FileWatcher _watcher;
};

} // namespace Log
