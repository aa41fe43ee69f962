#pragma once
// Precompiled template libraries built at test time: the C text of a template goes
// through gcc into a shared object in a temporary directory.
#include "tessarin/source.h"

#include "fixtures/command.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Libraries
{

class LibrarySource : public Tessarin::Source
{
public:
    explicit LibrarySource(std::string path) : Source(2), _path(std::move(path)) {}
    const char *name() const override { return _path.c_str(); }
    bool library() const override { return true; }
    const char *data() const override { return ""; }
    size_t size() const override { return 0; }

private:
    std::string _path;
};

/// Builds each C text into a shared object with gcc, all at once; returns their paths in order.
inline std::vector<std::string> build(const Fixtures::TempDir &dir, const std::vector<std::string> &texts,
                                      const std::string &flags)
{
    std::vector<std::string> objects;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        // Appended rather than "t" + ...: GCC 12 warns falsely on that form at -O3.
        std::string name = "t";
        name += std::to_string(i);
        Fixtures::writeFile(dir / (name + ".c"), texts[i]);
        objects.push_back(dir / (name + ".so"));
    }
    Fixtures::run("cd " + dir.path.string() + " && ls *.c | sed 's/\\.c$//' | xargs -P 8 -I{} gcc -shared -fPIC " +
                  flags + " -I" TESSARIN_HEADERS " -o {}.so {}.c 2>&1");
    return objects;
}

inline std::string build(const Fixtures::TempDir &dir, const std::string &text, const std::string &flags = "")
{
    const Fixtures::TempDir one("tessarin-library");
    const std::string object = build(one, std::vector<std::string>{text}, flags).front();
    std::string name = "l";
    name += std::to_string(std::hash<std::string>()(text + flags));
    const std::string kept = dir / (name + ".so");
    std::filesystem::copy_file(object, kept);
    return kept;
}

} // namespace Libraries
