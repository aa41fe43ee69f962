#pragma once
/*
 * The lock file that keeps a second server from starting: the process id as
 * decimal text and a line end. Taken on the start thread before the
 * application is built, with the rights the process started with, and removed
 * when the object goes, by then usually as the run-as user who owns it.
 *
 * The default place is a world-writable directory, so the file is never
 * followed through a symbolic link, never changed unless it is a regular file
 * with no other name, and only changed through the descriptor that was checked.
 */
#include <string>

class Lock
{
public:
    /**
     * A null path takes no lock and touches nothing. With a user the file is
     * handed to that user and its primary group. Throws std::runtime_error
     * when a process other than this one has the recorded id, the user is
     * unknown, or the file cannot be opened, written or given away; a file it
     * made is then gone.
     */
    Lock(const char *path, const char *user);
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    /// Removes the file; a failure is ignored.
    virtual ~Lock();

    /// Empty when no lock file is used.
    const std::string &path() const { return _path; }

private:
    std::string _path;
};
