/*
 * Drives the browser through a Python child process by exchanging numbered files. The constructor
 * starts the driver and waits for its `pids` file; command() then writes one request and waits for
 * the result of the same number, and the page methods only build the JSON for it. command() and
 * quit() draw from the same counter, so no number is used twice. quit() asks the driver to end and
 * then stops the listed processes that are still alive.
 */
#include "e2e/chromium.h"

#include "fixtures/command.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace E2e
{

namespace
{

/// Whether the process exists and is no zombie (one that ended and waits for init to collect it).
bool alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // last one is looked for; the state letter comes two characters later. In "41 (a) b) Z 1" that
    // finds Z, a zombie, and the result is false.
    const size_t end = line.rfind(')');
    return end != std::string::npos && line.size() > end + 2 && line[end + 2] != 'Z';
}

} // namespace

std::string quoted(const std::string &text)
{
    // Characters go through escaped() one by one so that a tab can be turned into \t first. The
    // quotes are part of the result, so callers must not add their own.
    std::string result = "\"";
    for (char c : text)
        if (c == '\t')
            result += "\\t";
        else
            result += escaped(std::string(1, c));
    return result + "\"";
}

Chromium::Chromium(std::string directory) : _directory(std::move(directory))
{
    // Must come before the start: a `pids` file left from an earlier run would pass for this
    // browser's, and an old results/1.json for the answer to the first command.
    std::filesystem::remove_all(_directory);
    std::filesystem::create_directories(_directory);
    _driver.start({"/usr/bin/python3", std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/e2e-browser.py", _directory},
                  _directory + "/browser.log");
    const std::string pids = _directory + "/pids";
    // The wait also ends when the driver dies, to spare the full 90 seconds. It returns true in
    // that case too, so the file is checked once more.
    if (!waitFor([&] { return std::filesystem::exists(pids) || !_driver.running(); }, 90) ||
        !std::filesystem::exists(pids))
    {
        error = "the browser did not start: " + Fixtures::readFile(_directory + "/browser.log");
        return;
    }
    // Reads pairs of a name and a pid, and stops at the first pair that does not parse.
    std::istringstream lines(Fixtures::readFile(pids));
    std::string name;
    for (pid_t pid; lines >> name >> pid;)
        _pids.push_back(pid);
}

Norvander::JSON::Value Chromium::command(const std::string &json, double seconds)
{
    // After a failed start every command gives null without a further test failure; the reason
    // stays in `error`.
    if (!error.empty()) return Norvander::JSON::Value();
    // A fresh number for each command keeps a late answer to one that timed out from being taken
    // for the next one's.
    const std::string number = std::to_string(++_number);
    Fixtures::writeFile(_directory + "/commands/" + number + ".new", json);
    // The rename makes the command appear under its .json name in one step, never half written.
    std::filesystem::rename(_directory + "/commands/" + number + ".new", _directory + "/commands/" + number + ".json");
    const std::string result = _directory + "/results/" + number + ".json";
    if (!waitFor([&] { return std::filesystem::exists(result) || !_driver.running(); }, seconds) ||
        !std::filesystem::exists(result))
    {
        ADD_FAILURE() << "no answer to " << json << "\n" << Fixtures::readFile(_directory + "/browser.log");
        return Norvander::JSON::Value();
    }
    const Norvander::JSON::Value answer = Norvander::JSON::parse(Fixtures::readFile(result).c_str());
    if (!answer.get("ok").boolean())
    {
        ADD_FAILURE() << json << ": " << answer.get("error").str();
        return Norvander::JSON::Value();
    }
    return answer.get("value");
}

void Chromium::get(const std::string &url)
{
    command(R"({"op":"get","url":)" + quoted(url) + "}");
}

void Chromium::refresh()
{
    command(R"({"op":"refresh"})");
}

Norvander::JSON::Value Chromium::script(const std::string &code)
{
    return command(R"({"op":"script","code":)" + quoted(code) + "}");
}

bool Chromium::wait(const std::string &code, double seconds)
{
    if (!error.empty()) return false;
    const std::string json =
        R"({"op":"wait","seconds":)" + std::to_string(seconds) + R"(,"code":)" + quoted(code) + "}";
    // The 30 extra seconds let the driver report that its own wait ran out before command() gives
    // up and records a failure: a wait of 20 seconds gets 50 here.
    const Norvander::JSON::Value value = command(json, seconds + 30);
    // Null also comes back when the command itself failed, so false covers both cases.
    return value.type() != fjson_type_null;
}

void Chromium::click(const std::string &css)
{
    command(R"({"op":"click","css":)" + quoted(css) + "}");
}

void Chromium::type(const std::string &css, const std::string &text)
{
    command(R"({"op":"type","css":)" + quoted(css) + R"(,"text":)" + quoted(text) + "}");
}

void Chromium::choose(const std::string &css, const std::string &text)
{
    command(R"({"op":"choose","css":)" + quoted(css) + R"(,"text":)" + quoted(text) + "}");
}

std::string Chromium::text(const std::string &css)
{
    const Norvander::JSON::Value value =
        script("const node = document.querySelector(" + quoted(css) + "); return node ? node.textContent.trim() : '';");
    // A failed command gives null, which becomes "" just like an element that is not there.
    return value.type() == fjson_type_string ? value.str() : "";
}

void Chromium::screenshot(const std::string &path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    command(R"({"op":"screenshot","path":)" + quoted(path) + "}");
}

std::vector<std::string> Chromium::logs()
{
    std::vector<std::string> result;
    const Norvander::JSON::Value entries = command(R"({"op":"logs"})");
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const Norvander::JSON::Value entry = entries.get(static_cast<int>(i));
        result.push_back(entry.get("level").str() + " " + entry.get("message").str());
    }
    return result;
}

Norvander::JSON::Value Chromium::responses()
{
    return command(R"({"op":"responses"})");
}

Norvander::JSON::Value Chromium::cookies()
{
    return command(R"({"op":"cookies"})");
}

Norvander::JSON::Value Chromium::downloads()
{
    return command(R"({"op":"downloads"})");
}

void Chromium::quit()
{
    if (_driver.running())
    {
        // The files are written here and not through command(), which does nothing once `error` is
        // set, although the driver may still be running after a slow start. What is awaited is the
        // end of the process, not a result file.
        const std::string number = std::to_string(++_number);
        Fixtures::writeFile(_directory + "/commands/" + number + ".new", R"({"op":"quit"})");
        std::filesystem::rename(_directory + "/commands/" + number + ".new",
                                _directory + "/commands/" + number + ".json");
        if (!_driver.wait(30)) ADD_FAILURE() << "the browser did not quit";
        _driver.stop();
    }
    // what an orderly quit left behind, by the pids the script named
    for (pid_t pid : _pids)
    {
        // Zombies count as gone, since a signal has no effect on them.
        if (!alive(pid)) continue;
        kill(pid, SIGTERM);
        // SIGTERM gets 10 seconds before SIGKILL follows, and the check below allows 10 more, so a
        // stubborn process can take about 20 seconds.
        if (!waitFor([pid] { return !alive(pid); }, 10)) kill(pid, SIGKILL);
        EXPECT_TRUE(waitFor([pid] { return !alive(pid); }, 10)) << "pid " << pid << " stays";
    }
    // The destructor calls quit() again; with the list empty it cannot signal a pid that the
    // system has since given to another process.
    _pids.clear();
}

} // namespace E2e
