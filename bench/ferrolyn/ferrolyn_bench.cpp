// Checksums and block compression of the record files, each beside its reference in the same run: zlib's crc32
// on the same 1 MiB, and Debian's `lz4 -b9 -B6` (HC level 9 on independent 1 MiB blocks, what level 0 selects in
// liblz4) on the same data file of attempt-like records. Writing and reading record files of those records,
// beside LZ4_compress_HC and LZ4_decompress_safe alone on the same blocks, and the file's size beside
// `lz4 -9 -B6` of the record stream.
#include "dynamic/function.h"
#include "ferrolyn/buffer.h"
#include "ferrolyn/crc32.h"
#include "ferrolyn/fastrecord.h"
#include "ferrolyn/input.h"
#include "ferrolyn/library.h"
#include "ferrolyn/output.h"
#include "ferrolyn/record.h"
#include "foundation/filter/zlib.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// The block size on every side of the comparisons: the -B6 of the lz4 commands and the second
// value of Settings in writeFile() are 1 MiB too. Changing one alone makes the figures
// incomparable. Output buffers have this size as well.
constexpr size_t block = 1 << 20;
// A lower limit: attemptRecords() adds records until their sizes, with 4 bytes counted on top of
// each, reach it.
constexpr size_t fileSize = 16 << 20;

// 1 MiB of arbitrary bytes, 8-byte aligned as the record files hand blocks to the checksum.
const std::vector<uint64_t> &megabyte()
{
    static const std::vector<uint64_t> data = []
    {
        // A fixed seed, so every run and every checksum function sees the same bytes.
        std::mt19937_64 random(81);
        std::vector<uint64_t> words(block / 8);
        for (auto &word : words)
            word = random();
        return words;
    }();
    return data;
}

// Besides the mean rate, the rate of the fastest pass: on a shared machine the other passes mostly measure the
// neighbours.
template <typename Checksum> void checksum(benchmark::State &state, Checksum function)
{
    const auto &data = megabyte();
    // Larger than any real pass, so the first one replaces it.
    double best = 1e9;
    for (auto _ : state)
    {
        // Each pass is timed separately because the library reports only the mean. The clock calls
        // are part of that mean, but a pass over 1 MiB is long beside them.
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(function(data.data(), block));
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * block));
    // Decimal gigabytes: 1,048,576 bytes in 100 us give 10.49.
    state.counters["best GB/s"] = double(block) / best / 1e9;
}

// This and the next two benchmarks differ only in the function called: the same buffer, length and
// starting value 0, so their rates compare directly.
void Crc32Fast(benchmark::State &state)
{
    checksum(state, [](const void *data, size_t size) { return Ferrolyn::crc32_fast(data, size, 0); });
}
BENCHMARK(Crc32Fast)->MinTime(2);

void Crc32Sixteen(benchmark::State &state)
{
    checksum(state, [](const void *data, size_t size) { return Ferrolyn::crc32_16bytes(data, size, 0); });
}
BENCHMARK(Crc32Sixteen)->MinTime(2);

void Crc32OneByte(benchmark::State &state)
{
    checksum(state, [](const void *data, size_t size) { return Ferrolyn::crc32_1byte(data, size, 0); });
}
BENCHMARK(Crc32OneByte)->MinTime(2);

void ZlibCrc32(benchmark::State &state)
{
    // Looked up in the zlib library once, before the timed loop. Being static, it can be used by
    // the lambda below without a capture.
    static const Norvander::Dynamic::Function<unsigned long(unsigned long, const unsigned char *, unsigned int)> crc32(
        Norvander::Zlib::library(), "crc32");
    // zlib takes the starting value first and the length as an unsigned int; the lambda brings
    // that into the form checksum() calls.
    checksum(state, [](const void *data, size_t size)
             { return crc32(0, static_cast<const unsigned char *>(data), unsigned(size)); });
}
BENCHMARK(ZlibCrc32)->MinTime(2);

// Attempt-like records as the attempt log writes them (14 scalars, 200 to 400 bytes): times, message and queue
// ids, addresses of a few hundred domains, pools and IPs, SMTP answers from a small set.
const std::vector<Ferrolyn::Record> &attemptRecords()
{
    // Built once with a fixed seed, so writing, reading and compressing all work on the same
    // records.
    static const std::vector<Ferrolyn::Record> records = []
    {
        std::vector<Ferrolyn::Record> list;
        size_t total = 0;
        std::mt19937 random(1000);
        // A number from 0 to n - 1.
        auto pick = [&](size_t n) { return size_t(random() % n); };
        const char *answers[] = {
            "250 2.0.0 Ok: queued as 4F2A71C03E",
            "250 2.6.0 <message> Queued mail for delivery",
            "421 4.7.0 Try again later, closing connection.",
            "450 4.2.1 The user you are trying to contact is receiving mail too quickly.",
            "550 5.1.1 The email account that you tried to reach does not exist.",
            "451 4.7.1 Greylisted, please try again in 300 seconds",
        };
        const char *states[] = {"delivered", "deferred", "failed", "expired"};
        const char *names[] = {"anna", "bob", "carla", "dmitri", "emma", "farid", "greta", "hiro", "ines", "jonas"};
        double time = 1798000000.0;
        for (unsigned i = 0; total < fileSize; ++i)
        {
            // Two of the three outcomes of pick(3) are not zero, so about two thirds of the
            // domains end in .com.
            std::string domain = "domain" + std::to_string(pick(300)) + (pick(3) ? ".com" : ".example.org");
            std::string recipient = names[pick(10)] + std::string(".") + std::to_string(pick(100000)) + "@" + domain;
            char id[40];
            snprintf(id, sizeof id, "%08x-%04x-%04x-%012llx", unsigned(random()), unsigned(pick(65536)),
                     unsigned(pick(65536)), (unsigned long long)random() * random());
            // Each step is 0 to 0.999 s, so times never go back from one record to the next.
            time += double(pick(1000)) / 1000.0;
            // One draw decides three fields together. Answers 0 and 1 give "delivered" with code
            // 250, answer 4 gives "failed", and the others "deferred" or "failed" at random; the
            // code of every answer but the first two is drawn from 400 to 599.
            size_t answer = pick(6);
            Ferrolyn::Record record(1000);
            record.add(time)
                .add(std::string(id))
                .add("news@sender.example.com")
                .add(recipient)
                .add("pool-" + std::to_string(pick(4)))
                .add("192.0.2." + std::to_string(pick(16)))
                .add("mx" + std::to_string(pick(3)) + "." + domain)
                .add("198.51.100." + std::to_string(pick(256)))
                .add(states[answer < 2    ? 0
                            : answer == 4 ? 2
                                          : pick(2) + 1])
                .add(answers[answer])
                .add(int64_t(answer < 2 ? 250 : 400 + pick(200)))
                .add(int64_t(i))
                .add(pick(2) ? "tls" : static_cast<const char *>(nullptr))
                .add(time + double(pick(5000)) / 1000.0);
            total += record.size() + 4;
            // The size has been added to the total before this, as the record must not be used
            // once it has been moved.
            list.push_back(std::move(record));
        }
        return list;
    }();
    return records;
}

// Their encoding with checksums, as the blocks of a record file hold them.
std::string attempts()
{
    std::string data;
    Ferrolyn::Buffer buffer;
    for (const auto &record : attemptRecords())
    {
        // The buffer is reused for all records; without the clear, each append to `data` would
        // repeat the earlier ones.
        buffer.clear();
        buffer.append(record, true);
        data.append(buffer.data(), buffer.length());
    }
    return data;
}

const std::string &dataFile()
{
    // The file is written on the first call only, and later calls return the same path. That lets
    // our compressor and the lz4 commands work on identical bytes.
    static const std::string path = []
    {
        std::string data = attempts();
        // mkstemp replaces the six X's in place, so this must be a writable array, and it holds
        // the real name afterwards.
        char name[] = "/tmp/ferrolyn-bench-XXXXXX";
        int fd = mkstemp(name);
        // A short write counts as a failure too, since a truncated file would silently change
        // every result based on it.
        if (fd < 0 || write(fd, data.data(), data.size()) != ssize_t(data.size()))
            throw std::runtime_error("cannot write the data file");
        close(fd);
        return std::string(name);
    }();
    // Registered after `path` is complete, so at exit the handler runs before `path` is destroyed
    // and can still use it. The static makes sure it is registered only once.
    static const int removal = std::atexit([] { unlink(dataFile().c_str()); });
    (void)removal;
    return path;
}

std::string contents(const std::string &path)
{
    std::string data;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot read the data file");
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;)
        data.append(chunk, n);
    fclose(file);
    return data;
}

void Compress(benchmark::State &state)
{
    std::string data = contents(dataFile());
    std::vector<char> out(block);
    size_t packed = 0, blocks = 0;
    double best = 1e9;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        // Reset in each pass, so that after the loop it holds the packed size of one pass, which
        // is what the ratio needs.
        packed = 0;
        for (size_t at = 0; at < data.size(); at += block)
        {
            // The last block may be shorter than 1 MiB.
            size_t size = std::min(block, data.size() - at);
            // The output may be no larger than the input, so a block that would grow yields no
            // positive result and is reported as an error.
            int result = Ferrolyn::compress(data.data() + at, out.data(), size, size, 0);
            if (result <= 0) state.SkipWithError("a block did not compress");
            packed += size_t(result);
        }
        ++blocks;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Original size over packed size, the same way round as in the lz4 tool's output: 16 MB packed
    // into 4 MB gives 4.
    state.counters["ratio"] = double(data.size()) / double(packed);
    // lz4 -b reports its fastest pass as well.
    state.counters["best MB/s"] = double(data.size()) / best / 1e6;
    // The counter is given bytes, and kIsRate divides them by the measured time; the best rate
    // above is already scaled to millions.
    state.counters["MB/s"] = benchmark::Counter(double(data.size()) * double(blocks), benchmark::Counter::kIsRate);
}
BENCHMARK(Compress)->Unit(benchmark::kMillisecond)->MinTime(3);

void Uncompress(benchmark::State &state)
{
    std::string data = contents(dataFile());
    std::vector<std::string> packed;
    std::vector<char> out(block);
    // Compressing happens before the loop, so only uncompressing is timed.
    for (size_t at = 0; at < data.size(); at += block)
    {
        size_t size = std::min(block, data.size() - at);
        int result = Ferrolyn::compress(data.data() + at, out.data(), size, size, 0);
        // A failed compression leaves an empty piece, as a negative result must not be turned into
        // a length.
        packed.emplace_back(out.data(), size_t(result > 0 ? result : 0));
    }
    size_t rounds = 0;
    double best = 1e9;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (const auto &piece : packed)
            if (Ferrolyn::uncompress(piece.data(), out.data(), piece.size(), block) <= 0)
                state.SkipWithError("a block did not uncompress");
        ++rounds;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["best MB/s"] = double(data.size()) / best / 1e6;
    state.counters["MB/s"] = benchmark::Counter(double(data.size()) * double(rounds), benchmark::Counter::kIsRate);
}
BENCHMARK(Uncompress)->Unit(benchmark::kMillisecond);

// Debian's tool on the same file, once: its own timing loop prints "in -> out (ratio), C MB/s ,D MB/s".
void Lz4Tool(benchmark::State &state)
{
    // Standard error is merged into the pipe, so the figures are caught whichever stream the tool
    // prints them on.
    std::string command = "lz4 -b9 -B6 " + dataFile() + " 2>&1";
    std::string output;
    for (auto _ : state)
    {
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe)
        {
            state.SkipWithError("cannot run lz4");
            return;
        }
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            output.append(chunk, n);
        pclose(pipe);
    }
    std::smatch match;
    static const std::regex line(R"(\(([0-9.]+)\),\s*([0-9.]+) MB/s\s*,\s*([0-9.]+) MB/s)");
    std::string last;
    // The tool may print several interim results, so this walks through all matches and keeps the
    // last. Each search begins where the previous match ended.
    for (auto at = output.cbegin(); std::regex_search(at, output.cend(), match, line); at = match.suffix().first)
        last = match.str();
    // Searched again because the failed search that ended the loop left no groups in `match`. The
    // groups now point into `last`, which lives to the end of the function. From "(3.5), 40.0 MB/s
    // ,2900.0 MB/s" they are 3.5, 40.0 and 2900.0.
    if (!std::regex_search(last, match, line))
    {
        state.SkipWithError(("no result from lz4: " + output).c_str());
        return;
    }
    state.counters["ratio"] = std::stod(match[1]);
    state.counters["compress MB/s"] = std::stod(match[2]);
    state.counters["uncompress MB/s"] = std::stod(match[3]);
}
// Once is enough, as the tool repeats and times its work itself.
BENCHMARK(Lz4Tool)->Iterations(1)->Unit(benchmark::kSecond);

// The record file as the logs write it, 10 MiB splits of 1 MiB blocks, flushed every `every` records or, with 0,
// every 30 s (which, in a run this short, is only the close).
void writeFile(const std::string &path, size_t every)
{
    // Starts without a file, so every call writes the same records into a new one.
    unlink(path.c_str());
    // UncompressBlocks steps through the file in splits of the same 10485760 bytes; the two
    // numbers must change together.
    Ferrolyn::Output output(path.c_str(), Ferrolyn::Settings(10485760, 1048576));
    auto last = std::chrono::steady_clock::now();
    size_t n = 0;
    for (const auto &record : attemptRecords())
    {
        if (!output.add(record)) throw std::runtime_error("a record was refused");
        // With `every` at 1000 this flushes after records 1000, 2000 and so on. The test for zero
        // comes first because it guards the modulo.
        if (every > 0 && ++n % every == 0) output.flush();
        // In this mode the clock is read once per record, which is part of the measured time.
        if (every == 0 && std::chrono::steady_clock::now() - last > std::chrono::seconds(30))
        {
            output.flush();
            last = std::chrono::steady_clock::now();
        }
    }
}

const std::string &recordFile()
{
    static const std::string path = []
    {
        std::string name = dataFile() + ".records";
        // Written with the timed flushing, so the readers and FileSize see the file that Write/0
        // measures, without extra flushes between.
        writeFile(name, 0);
        return name;
    }();
    // The handler is registered once `path` exists and so runs before its destruction, as in
    // dataFile().
    static const int removal = std::atexit([] { unlink(recordFile().c_str()); });
    (void)removal;
    return path;
}

// Call this after the timed loop, since attempts() encodes all records again. The bytes are those
// of the uncompressed encoding, not of the file, so the MB/s of writing, reading and block
// compression share one scale.
void perRecord(benchmark::State &state, size_t rounds)
{
    size_t bytes = attempts().size();
    size_t records = attemptRecords().size();
    state.counters["records/s"] = benchmark::Counter(double(records) * double(rounds), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(double(bytes) * double(rounds), benchmark::Counter::kIsRate);
}

void Write(benchmark::State &state)
{
    // Makes the records now; otherwise the first round would also time their generation.
    attemptRecords();
    std::string path = dataFile() + ".write";
    size_t rounds = 0;
    for (auto _ : state)
    {
        writeFile(path, size_t(state.range(0)));
        ++rounds;
    }
    // The file of the last round is still there: each round replaces the one before, and the
    // removal comes after this.
    struct stat info;
    if (stat(path.c_str(), &info) == 0) state.counters["file bytes"] = double(info.st_size);
    unlink(path.c_str());
    perRecord(state, rounds);
}
BENCHMARK(Write)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3);

// The blocks the writer makes: runs of whole records up to 1 MiB.
std::vector<std::string> writerBlocks()
{
    // Begins with one empty block, so that back() is valid for the first record.
    std::vector<std::string> blocks(1);
    Ferrolyn::Buffer buffer;
    for (const auto &record : attemptRecords())
    {
        buffer.clear();
        buffer.append(record, true);
        // A record that would pass the limit opens a new block and is not divided: with 1,048,400
        // bytes in the block, a record of 300 would make 1,048,700, above 1,048,576.
        if (blocks.back().size() + buffer.length() > block) blocks.emplace_back();
        blocks.back().append(buffer.data(), buffer.length());
    }
    return blocks;
}

// LZ4_compress_HC alone on the writer's blocks, once each.
void CompressBlocks(benchmark::State &state)
{
    // Prepared before the loop, so encoding and dividing the records are left out of the time. No
    // block exceeds 1 MiB as long as no single record does.
    auto blocks = writerBlocks();
    std::vector<char> out(block);
    size_t rounds = 0;
    for (auto _ : state)
    {
        for (const auto &data : blocks)
            benchmark::DoNotOptimize(Ferrolyn::compress(data.data(), out.data(), data.size(), data.size(), 0));
        ++rounds;
    }
    perRecord(state, rounds);
}
BENCHMARK(CompressBlocks)->Unit(benchmark::kMillisecond)->MinTime(3);

// Every record of the file, each read into the one object R (a copying Record or a lazy FastRecord).
template <typename R> void readFile(benchmark::State &state)
{
    // Fetched before the loop, because the first call writes the file.
    const auto &path = recordFile();
    size_t rounds = 0, n = 0;
    for (auto _ : state)
    {
        // Opened again in every round to start from the first record, so opening is part of the
        // time.
        Ferrolyn::Input input(path);
        R record(0u);
        // The count starts over in each round; the check after the loop sees that of the last one.
        for (n = 0; input.reader().valid(); ++n)
            record.next(input.reader());
        ++rounds;
    }
    // Rates are computed from the full number of records, so they would be wrong if the reader had
    // stopped early.
    if (n != attemptRecords().size()) state.SkipWithError("records missing");
    perRecord(state, rounds);
}

void ReadRecords(benchmark::State &state)
{
    readFile<Ferrolyn::Record>(state);
}
BENCHMARK(ReadRecords)->Unit(benchmark::kMillisecond)->MinTime(3);

// Neither reader looks at a field of the records. The gap to ReadRecords is therefore what copying
// costs over stepping from view to view.
void ReadViews(benchmark::State &state)
{
    readFile<Ferrolyn::FastRecord>(state);
}
BENCHMARK(ReadViews)->Unit(benchmark::kMillisecond)->MinTime(3);

// LZ4_decompress_safe alone on the compressed blocks of the same file.
void UncompressBlocks(benchmark::State &state)
{
    std::string file = contents(recordFile());
    std::vector<std::string> packed;
    // Every split starts at a multiple of 10485760 and has 24 bytes before its first block.
    for (size_t split = 0; split + 24 <= file.size(); split += 10485760)
    {
        for (size_t at = split + 24; at + 8 <= file.size();)
        {
            uint32_t word;
            // Copied instead of read through a pointer, because block lengths vary and `at` need
            // not be aligned.
            memcpy(&word, file.data() + at, 4);
            // This word marks the end of the blocks in a split; the outer loop then goes on at the
            // next split.
            if (word == 0xFFFFFFFF) break;
            // The low 31 bits are the length and the top bit marks a block stored uncompressed,
            // which is passed over here. A word of 0x80000100 is such a block of 256 bytes, and
            // the next word follows 264 bytes further on: 4 for the word, 256 of data and 4 after
            // it.
            uint32_t length = word & 0x7FFFFFFF;
            if ((word >> 31) == 0) packed.emplace_back(file.data() + at + 4, length);
            at += 8 + length;
        }
    }
    // Room for one full block, the most that uncompress() is allowed to write below.
    std::vector<char> out(block);
    size_t rounds = 0;
    for (auto _ : state)
    {
        for (const auto &piece : packed)
            benchmark::DoNotOptimize(Ferrolyn::uncompress(piece.data(), out.data(), piece.size(), block));
        ++rounds;
    }
    perRecord(state, rounds);
}
BENCHMARK(UncompressBlocks)->Unit(benchmark::kMillisecond)->MinTime(3);

// The size of the record file against Debian's lz4 -9 -B6 on the uncompressed record stream.
void FileSize(benchmark::State &state)
{
    // The packed stream goes straight to wc, so no second file is left behind and the pipe
    // delivers a single number.
    std::string command = "lz4 -q -9 -B6 -c " + dataFile() + " | wc -c";
    size_t lz4 = 0;
    for (auto _ : state)
    {
        FILE *pipe = popen(command.c_str(), "r");
        // The null test comes first, so fscanf is not called without a pipe.
        if (!pipe || fscanf(pipe, "%zu", &lz4) != 1) state.SkipWithError("cannot run lz4");
        if (pipe) pclose(pipe);
    }
    struct stat info;
    if (stat(recordFile().c_str(), &info) != 0) state.SkipWithError("no record file");
    state.counters["file bytes"] = double(info.st_size);
    state.counters["lz4 bytes"] = double(lz4);
    // The other way round than in Compress: below 1 the record file is the smaller of the two, so
    // 9 MB beside 10 MB gives 0.9.
    state.counters["ratio"] = double(info.st_size) / double(lz4);
}
BENCHMARK(FileSize)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
