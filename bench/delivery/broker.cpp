/*
 * Accounts for what a RabbitMQ node did during a benchmark, from Erlang code evaluated inside the
 * node and from /proc figures of its process. begin() notes the CPU time and the reductions of
 * each process and starts the node's thread accounting; end() reads them again, subtracts and
 * returns a text report. They are called in that order on one object, which carries the first
 * readings between them. The Erlang snippets print plain lines, which processes() splits into
 * process figures and lines passed on to the report. queueVersion() stands apart and prepares the
 * node through the same command helper.
 */
#include "broker.h"

#include "fixtures/command.h"
#include "fixtures/rabbitmq.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace Bench
{

namespace
{

/// Every process: its pid, reductions and what it is (a queue by name, else its registered name or its module).
const char *listing = R"(
Names = maps:from_list([{amqqueue:get_pid(Q), element(4, amqqueue:get_name(Q))} || Q <- rabbit_amqqueue:list()]),
lists:foreach(fun(P) ->
    case erlang:process_info(P, [reductions, registered_name]) of
        [{reductions, R}, {registered_name, Reg}] ->
            Label = case maps:find(P, Names) of
                {ok, N} -> ["queue ", N];
                error when Reg =/= [] -> atom_to_list(Reg);
                error -> case proc_lib:translate_initial_call(P) of {M, _, _} -> atom_to_list(M); _ -> "other" end
            end,
            io:format("~s ~b ~s~n", [pid_to_list(P), R, Label]);
        _ -> ok
    end end, erlang:processes()),
)";

/// Each kind of thread: how busy, and the states its busy time went to, in percent.
const char *threads = R"(
msacc:stop(),
Stats = msacc:stats(),
lists:foreach(fun(T) ->
    Cs = [C || #{type := T2, counters := C} <- Stats, T2 =:= T],
    Sum = lists:foldl(fun(C, A0) -> maps:fold(fun(K, V, A) -> maps:update_with(K, fun(X) -> X + V end, V, A) end,
                                             A0, C) end, #{}, Cs),
    Total = max(1, lists:sum(maps:values(Sum))),
    Busy = max(1, Total - maps:get(sleep, Sum, 0)),
    States = lists:reverse(lists:keysort(2, [{K, V} || {K, V} <- maps:to_list(Sum), K =/= sleep, V * 100 >= Busy])),
    io:format("threads ~s: ~b, busy ~.1f %~s~n", [T, length(Cs), 100 * (Total - maps:get(sleep, Sum, 0)) / Total,
        [io_lib:format(", ~s ~b", [K, round(100 * V / Busy)]) || {K, V} <- States]])
    end, lists:usort([T || #{type := T} <- Stats])),
Number = fun(X) when is_integer(X) -> X; (_) -> 0 end,
lists:foreach(fun(Q) ->
    [{messages, M0}, {memory, B0}, {message_bytes_persistent, P0}, {backing_queue_status, S}] =
        rabbit_amqqueue:info(Q, [messages, memory, message_bytes_persistent, backing_queue_status]),
    {M, B, P} = {Number(M0), Number(B0), Number(P0)},
    case M > 0 orelse B > 100000 of
        true -> io:format("held ~s: ~b messages (~b bytes persistent), ~b bytes of memory, version or type ~p~n",
                          [element(4, amqqueue:get_name(Q)), M, P, B,
                           case is_list(S) of true -> proplists:get_value(version, S); false -> amqqueue:get_type(Q) end]);
        false -> ok
    end end, rabbit_amqqueue:list()),
)";

// The arguments go into the shell line as they are, so callers quote them themselves and may add
// redirections such as >/dev/null.
std::string ctl(E2e::Harness &harness, const std::string &arguments)
{
    return Fixtures::run(Fixtures::RabbitMQ::script() + " ctl '" + harness.broker().dir + "' " + arguments);
}

// The code must end with a comma, as both snippets do, because "ok." is added to close the
// sequence. It travels through a file since it contains both kinds of quotes; inside "$(cat ...)"
// the shell passes it on as one argument without interpreting it. The file name is fixed, so two
// calls for one node must not overlap.
std::string eval(E2e::Harness &harness, const std::string &code)
{
    std::string file = harness.broker().dir + "/probe.erl";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the command reads it.
    std::ofstream(file) << code << "ok.\n" << std::flush;
    return ctl(harness, "eval \"$(cat '" + file + "')\"");
}

// 1 of 8 gives "12.5 %"; a whole of zero gives "0.0 %" instead of a division by zero.
std::string percent(double part, double whole)
{
    char text[32];
    snprintf(text, sizeof text, "%.1f %%", whole > 0 ? 100 * part / whole : 0);
    return text;
}

} // namespace

// The version is put into the JSON without quotes, so it has to be a number: "2" yields
// {"queue-version":2}.
void queueVersion(E2e::Harness &harness, const std::string &version)
{
    // the machine's disk is shared with builds that fill it for moments: a disk alarm would block the feeders
    // (they give up after 10 s) and stall the drain, which measures nothing of either system
    ctl(harness, "set_disk_free_limit 1MB >/dev/null");
    // the same policy scripts/run sets on its node: every classic queue, the existing ones converted in place
    ctl(harness, "set_policy --apply-to queues --priority 0 kestrom-queue-version '.*' '{\"queue-version\":" + version +
                     "}' >/dev/null");
}

BrokerProbe::BrokerProbe(E2e::Harness &harness, pid_t beam) : _harness(harness), _beam(beam) {}

// The argument works both ways: it brings the whole output in and is left with the lines that are
// not process figures. "<0.123.0> 4567 queue orders" becomes the key <0.123.0> with 4567 and
// "queue orders". The closing "ok" of eval() and empty lines are dropped.
std::map<std::string, std::pair<long long, std::string>> BrokerProbe::processes(std::string &rest)
{
    std::map<std::string, std::pair<long long, std::string>> found;
    std::istringstream lines(rest);
    rest.clear();
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        std::string pid, label;
        long long reductions = 0;
        // The label is read to the end of the line because it can contain spaces.
        if (line.rfind("<", 0) == 0 && fields >> pid >> reductions && std::getline(fields >> std::ws, label))
            found[pid] = {reductions, label};
        else if (!line.empty() && line != "ok")
            rest += line + "\n";
    }
    return found;
}

// User and system CPU seconds of the process since its start, or 0 if the text is too short to
// hold them.
double BrokerProbe::cpu() const
{
    std::string stat = Fixtures::readFile("/proc/" + std::to_string(_beam) + "/stat");
    // The program name stands in brackets and may itself contain spaces or brackets, so counting
    // starts after the last one.
    size_t name = stat.rfind(')');
    if (name == std::string::npos) return 0;
    std::istringstream fields(stat.substr(name + 2));
    std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
    if (field.size() <= 12) return 0;
    // The list starts at the third field of stat, so 11 and 12 are the 14th and 15th, utime and
    // stime in clock ticks. With 100 ticks a second, 250 + 50 ticks are 3 s.
    return double(std::stoll(field[11]) + std::stoll(field[12])) / double(sysconf(_SC_CLK_TCK));
}

void BrokerProbe::begin()
{
    // Cleared first, so that after a failed probe no figures of an earlier run remain; end() then
    // counts every process from zero.
    _begun.clear();
    _cpu = cpu();
    try
    {
        std::string text = eval(_harness, std::string("msacc:start(),\n") + listing);
        _begun = processes(text);
    }
    catch (const std::exception &failure)
    {
        // A failed probe is reported but not passed on, so the benchmark itself goes on.
        fprintf(stderr, "the broker's account did not begin: %s\n", failure.what());
    }
}

std::string BrokerProbe::end()
{
    // Read before the node is questioned, which keeps the cost of the closing listing out of the
    // CPU figure.
    const double used = cpu() - _cpu;
    std::string rest;
    try
    {
        rest = eval(_harness, std::string(listing) + threads);
    }
    catch (const std::exception &failure)
    {
        return std::string("  broker: no account (") + failure.what() + ")\n";
    }
    // Takes the process lines out of rest, leaving those about threads and held messages for the
    // end of the report.
    auto ended = processes(rest);
    std::map<std::string, long long> byLabel;
    long long total = 0;
    for (const auto &[pid, figures] : ended)
    {
        auto before = _begun.find(pid);
        // A process that started in between has no earlier figure and counts in full; one that
        // went from 1,500 to 4,000 counts 2,500. Those that ended before this listing do not
        // appear.
        long long done = figures.first - (before == _begun.end() ? 0 : before->second.first);
        // the kinds of many processes: one line per kind, the queues one line each
        std::string label = figures.second;
        // A prefix is enough, so "rabbit_channel_sup" is added to "rabbit_channel" too.
        for (const char *kind : {"rabbit_channel", "rabbit_reader", "rabbit_writer"})
            if (label.rfind(kind, 0) == 0) label = kind;
        byLabel[label] += done;
        total += done;
    }
    std::vector<std::pair<long long, std::string>> ranked;
    for (const auto &[label, done] : byLabel)
        ranked.emplace_back(done, label);
    // Sorting through reverse iterators puts the largest count first.
    std::sort(ranked.rbegin(), ranked.rend());
    char head[160];
    snprintf(head, sizeof head, "  broker: %.1f CPU s (beam.smp), %.1f M reductions; by process:", used,
             double(total) / 1e6);
    std::string text = head;
    // Eight labels at most are shown, but the shares are of the total over all processes, so they
    // may add up to less than 100 %.
    for (size_t index = 0; index < ranked.size() && index < 8; ++index)
        text += (index == 0 ? " " : ", ") + ranked[index].second + " " +
                percent(double(ranked[index].first), double(total));
    text += "\n";
    std::istringstream lines(rest);
    for (std::string line; std::getline(lines, line);)
        text += "  broker " + line + "\n";
    // what holding the queues costs the node: its resident memory, and its data directory on disk
    std::string status = Fixtures::readFile("/proc/" + std::to_string(_beam) + "/status");
    // The figure after "VmRSS:" is in kB, and stoll skips the blanks before it and stops at the
    // unit: 2097152 kB prints as 2048 MB. du -sk also counts in units of 1,024 bytes, hence the
    // same division.
    size_t rss = status.find("VmRSS:");
    std::string disk = Fixtures::run("du -sk '" + _harness.broker().dir + "/mnesia' | cut -f1");
    snprintf(head, sizeof head, "  broker node: %.0f MB resident, %.0f MB of data on disk\n",
             rss == std::string::npos ? 0.0 : double(std::stoll(status.substr(rss + 6))) / 1024,
             double(std::stoll(disk)) / 1024);
    return text + head;
}

} // namespace Bench
