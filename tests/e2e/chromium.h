#pragma once
/*
 * A real browser for the console's pages: headless chromium under chromedriver, driven by python3-selenium in a
 * child process (tests/fixtures/e2e-browser.py) that takes one command at a time through files of its directory.
 * One browser serves a whole binary; chromium and chromedriver are stopped by their pids when it ends.
 */
#include "e2e/harness.h"
#include "foundation/json/value.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace E2e
{

class Chromium
{
public:
    /// Starts the browser with its files under `directory`; `error` tells why it did not come up.
    explicit Chromium(std::string directory);
    Chromium(const Chromium &) = delete;
    Chromium &operator=(const Chromium &) = delete;
    ~Chromium() { quit(); }

    std::string error;

    /// The answer of one command (a JSON object with "op" and its members): its "value", or null with a test
    /// failure when the browser refused or did not answer within `seconds`.
    Norvander::JSON::Value command(const std::string &json, double seconds = 60);

    void get(const std::string &url);
    /// Reloads the page and waits for its load.
    void refresh();
    /// The value `code` (a function body) returns.
    Norvander::JSON::Value script(const std::string &code);
    /// Whether `code` returns something truthy within `seconds`, polled in the browser.
    bool wait(const std::string &code, double seconds = 20);
    void click(const std::string &css);
    void type(const std::string &css, const std::string &text);
    void choose(const std::string &css, const std::string &text);
    /// The trimmed textContent of the first element that `css` selects ("" when there is none).
    std::string text(const std::string &css);
    void screenshot(const std::string &path);
    /// The console entries since the last call, "LEVEL message" each.
    std::vector<std::string> logs();
    /// The responses since the last call (objects with "url", "status", "mimeType").
    Norvander::JSON::Value responses();
    Norvander::JSON::Value cookies();
    /// The finished downloads (objects with "name" and "text").
    Norvander::JSON::Value downloads();

    /// Ends the browser, then whatever is left of chromium and chromedriver by pid.
    void quit();

private:
    std::string _directory;
    Child _driver;
    std::vector<pid_t> _pids;
    int _number = 0;
};

/// `text` as a JSON string, quotes included.
std::string quoted(const std::string &text);

} // namespace E2e
