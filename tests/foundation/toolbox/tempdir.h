/*
 * Gives a test its own directory under the system's temporary path, with helpers to name and write
 * files in it.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

// A private directory that is removed with everything in it.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrom-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        _path = pattern;
    }
    ~TempDir()
    {
        // With an error code a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }

    std::string path(const std::string &name) const { return (_path / name).string(); }

    std::string write(const std::string &name, const std::string &contents) const
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned. Binary mode keeps line endings as given.
        std::ofstream(path(name), std::ios::binary) << contents;
        return path(name);
    }

private:
    std::filesystem::path _path;
};
