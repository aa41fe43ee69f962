#pragma once
#include "nosql/store.h"

#include <sys/types.h>

#include <string>

namespace Norvander::NoSql::Detail
{

/**
 * Entries as files: the SHA-256 of the key in hexadecimal names the file, below two
 * levels of directories named by its first two byte pairs (root/ab/cd/abcd...). A
 * file holds the line "<expiry> <key length>", the key and a line feed, then the
 * value. A value is written to a temporary file beside its place, synced, renamed
 * over it and the directory synced, so a stored value survives a crash and a reader
 * never sees half of one. New files and directories belong to uid and gid.
 */
class DirectoryStore : public Store
{
public:
    DirectoryStore(std::string root, uid_t uid, gid_t gid) : _root(std::move(root)), _uid(uid), _gid(gid) {}

    void open() override;
    std::optional<std::string> get(const std::string &key, int64_t now) override;
    void set(const std::string &key, std::string_view value, int64_t expiry) override;
    bool remove(const std::string &key) override;
    /// Also drops temporary files that a crash left behind for more than an hour.
    void purge(int64_t now) override;

private:
    /// The directory of the file and the file's name in it.
    std::pair<std::string, std::string> place(const std::string &key) const;
    /// Makes the directory when missing, and syncs its parent then; throws when it cannot.
    void directory(const std::string &path) const;
    void own(int fd, const std::string &path) const;

    std::string _root;
    uid_t _uid;
    gid_t _gid;
};

} // namespace Norvander::NoSql::Detail
