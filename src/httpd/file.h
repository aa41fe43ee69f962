#pragma once
#include <string>
#include <vector>

namespace Norvander::Httpd
{

class Connection;
class Features;
class Directory;
class Realpath;

/// One file to answer with: whole content, MD5 entity tag, modification date and type.
class File
{
public:
    explicit File(const Realpath &path) : _path(path) {}
    virtual ~File() = default;
    /// Writes the whole response and finalizes it; throws std::runtime_error when the file cannot be read.
    void sendto(Connection *connection, const Features &features, const std::vector<std::string> &headers);

    /**
     * The worker-thread part of serving `path`: resolves, checks it against the
     * directory's root (when given) and answers, 404 with the reason on failure.
     */
    static void serve(Connection *connection, const Features &features, const std::string &path,
                      const Directory *directory);

private:
    const Realpath &_path;
};

/// The entity tag of a content: the quoted lowercase hexadecimal MD5 digest.
std::string ETag(const std::string &content);

} // namespace Norvander::Httpd
