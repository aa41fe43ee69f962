// The main of a fuzz target's replay program (the test build's stand-in for
// libFuzzer): feeds the target each file below the directories (or the files)
// it is given, one input per file in the order of their paths, the way
// libFuzzer runs a corpus. A crash, a sanitizer report or an input that takes
// longer than the bound fails the program and names the input.
//   <target>_replay [--timeout=SECONDS] CORPUS...
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// only some targets prepare the process first
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace
{

std::atomic<const char *> current{nullptr};
std::atomic<bool> named{false};
unsigned bound = 10;

void say(const char *text)
{
    (void)!write(STDERR_FILENO, text, strlen(text));
}

/// Once, from a signal handler or a sanitizer's end: which input failed.
void name(const char *why)
{
    const char *input = current.load();
    if (input == nullptr || named.exchange(true)) return;
    say("replay: input ");
    say(input);
    say(" failed: ");
    say(why);
    say("\n");
}

void onDeath()
{
    name("sanitizer report");
}

void onSignal(int number)
{
    if (number == SIGALRM)
    {
        name("took longer than the bound of --timeout seconds");
        _exit(124);
    }
    name(sigdescr_np(number));
    signal(number, SIG_DFL);
    raise(number);
}

/**
 * Asks every sanitizer runtime in the process to name the input before it ends the program; true when there is
 * one, which then reports faults itself. Each shared runtime (gcc links AddressSanitizer's and
 * UndefinedBehaviorSanitizer's apart) keeps a callback of its own, so each is asked through its own symbol.
 */
bool hookSanitizers()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data)
        {
            void *handle = dlopen(info->dlpi_name[0] != '\0' ? info->dlpi_name : nullptr, RTLD_NOW | RTLD_NOLOAD);
            if (handle == nullptr) return 0;
            using Setter = void (*)(void (*)());
            if (auto set = reinterpret_cast<Setter>(dlsym(handle, "__sanitizer_set_death_callback")); set != nullptr)
            {
                set(onDeath);
                *static_cast<bool *>(data) = true;
            }
            dlclose(handle);
            return 0;
        },
        &found);
    return found;
}

std::vector<std::string> inputs(const std::string &where)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    if (fs::is_regular_file(where))
        found.push_back(where);
    else
        for (const auto &entry : fs::recursive_directory_iterator(where))
            if (entry.is_regular_file()) found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> files;
    std::vector<std::string> corpora;
    for (int k = 1; k < argc; ++k)
    {
        const std::string argument = argv[k];
        if (argument.starts_with("--timeout="))
            bound = static_cast<unsigned>(std::stoul(argument.substr(10)));
        else
            corpora.push_back(argument);
    }
    for (const std::string &corpus : corpora)
    {
        std::vector<std::string> found;
        try
        {
            found = inputs(corpus);
        }
        catch (const std::filesystem::filesystem_error &failure)
        {
            fprintf(stderr, "replay: %s\n", failure.what());
            return 2;
        }
        // a corpus that moved or went empty would otherwise pass unnoticed
        if (found.empty())
        {
            fprintf(stderr, "replay: no inputs in %s\n", corpus.c_str());
            return 2;
        }
        files.insert(files.end(), found.begin(), found.end());
    }
    if (files.empty())
    {
        fprintf(stderr, "usage: %s [--timeout=SECONDS] CORPUS...\n", argv[0]);
        return 2;
    }
    if (!hookSanitizers())
        for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            signal(number, onSignal);
    for (int number : {SIGABRT, SIGALRM})
        signal(number, onSignal);

    for (const std::string &file : files)
    {
        std::ifstream stream(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        if (!stream.eof() && stream.fail())
        {
            fprintf(stderr, "replay: cannot read %s\n", file.c_str());
            return 2;
        }
        // a buffer of exactly the input's size, as libFuzzer passes, so reads past its end are caught
        const auto copy = std::make_unique<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), copy.get());
        current = file.c_str();
        alarm(bound);
        LLVMFuzzerTestOneInput(copy.get(), bytes.size());
        alarm(0);
        current = nullptr;
    }
    fprintf(stderr, "replay: %zu inputs passed\n", files.size());
    return 0;
}
