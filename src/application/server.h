#pragma once
/*
 * The server process: takes the lock file, builds the application with the
 * rights the process was started with, switches to the run-as user, tells a
 * waiting parent (the starting process of the daemon fork) that start-up
 * succeeded, and runs the application until it stops. Called once, on the
 * start thread, after every start-up check of main has passed.
 */

namespace Config
{
class File;
}
namespace Daemon
{
class Parent;
}
class User;

/**
 * Runs the server with the configuration, the run-as user (null: none) and
 * the parent to report to (null in the foreground). Returns 1 when a component
 * failed while running, else 0. A start-up error always leaves the lock file
 * removed: with a parent it is logged at critical priority between two empty
 * messages, the parent is told -1 and -1 is returned; without one the error is
 * thrown on to the caller.
 */
int server(const Config::File &config, const User *user, Daemon::Parent *parent);
