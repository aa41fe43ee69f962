#pragma once
/*
 * The main of a benchmark that measures against the private database servers: the
 * servers run for the whole run and are stopped by pid whatever the benchmarks throw.
 */
#include "servers.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>

namespace SqlTest
{

/// The address of `engine`'s database: `sqlite` for SQLite, else the private server's ("postgresql" or MariaDB).
inline std::string address(const std::string &engine, const std::string &sqlite)
{
    if (engine == "sqlite") return sqlite;
    const auto &server = engine == "postgresql" ? postgresql() : mariadb();
    if (!server.error.empty()) throw std::runtime_error(server.error);
    return server.address;
}

/// Starts the servers, lets `registerAll` prepare the data and register the benchmarks, runs them and
/// stops the servers; returns main's exit status.
inline int runBenchmarks(int argc, char **argv, const std::function<void()> &registerAll)
{
    benchmark::Initialize(&argc, argv);
    start();
    int status = 0;
    try
    {
        registerAll();
        benchmark::RunSpecifiedBenchmarks();
    }
    catch (const std::exception &error)
    {
        std::cerr << error.what() << std::endl;
        status = 1;
    }
    benchmark::Shutdown();
    stop();
    return status;
}

} // namespace SqlTest
