// libFuzzer target over record files that others wrote or cut: the reader
// walks every record (whole file, then its first half), the lazy views must
// read the same records as the copying reader, the split count and the
// backwards reader walk the splits, and the writer continues the file, which
// must then read again. Bad files may only throw std::runtime_error.
#include "ferrolyn/errors.h"
#include "ferrolyn/fastrecord.h"
#include "ferrolyn/input.h"
#include "ferrolyn/metadata.h"
#include "ferrolyn/output.h"
#include "ferrolyn/record.h"
#include "ferrolyn/reverse.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Ferrolyn;

namespace
{

// A bound on the records taken from one file, so that a file of empty records stays quick.
constexpr size_t most = 20000;

std::vector<Record> forwards(const std::string &path)
{
    std::vector<Record> records;
    try
    {
        Input input(path);
        for (const Record &record : input)
        {
            (void)record.verify();
            records.push_back(record);
            if (records.size() == most) break;
        }
    }
    catch (const std::runtime_error &)
    {
    }
    return records;
}

// Compared by their bytes: a damaged double may read as NaN, which equals nothing.
std::string encoded(const Record &record)
{
    std::string bytes(record.size() + 8, '\0');
    bytes.resize(record.dump(bytes.data(), false));
    return bytes;
}

// The views read what the copying reader read, up to where either stopped.
void views(const std::string &path, const std::vector<Record> &records)
{
    try
    {
        Input input(path);
        for (size_t i = 0; i < records.size(); ++i)
        {
            FastRecord view(input);
            while (view.removed())
                view = FastRecord(input);
            for (size_t field = 0; field < view.count(); ++field)
                (void)view.field(field);
            std::vector<char> out(view.size() + 4);
            (void)view.dump(out.data(), true);
            if (encoded(Record(view)) != encoded(records[i])) abort();
        }
    }
    catch (const std::runtime_error &)
    {
    }
}

void backwards(const std::string &path)
{
    try
    {
        uint64_t splits = Metadata(path.c_str()).splits();
        if (splits == 0) return;
        Reverse<Input, Record> reverse(path, splits - 1, 0);
        Record record;
        for (size_t taken = 0; taken < most && reverse.take(record); ++taken)
            (void)record.count();
    }
    catch (const std::runtime_error &)
    {
    }
    try
    {
        Input last(path, -1, 1);
        (void)last.seek();
    }
    catch (const std::runtime_error &)
    {
    }
}

void read(const std::string &path)
{
    std::vector<Record> records = forwards(path);
    views(path, records);
    backwards(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memfd_create("records", 0);
    if (fd < 0) abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (write(fd, data, size) != ssize_t(size)) abort();
    read(path);
    if (ftruncate(fd, off_t(size / 2)) != 0) abort();
    read(path);
    if (ftruncate(fd, off_t(size)) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) abort();
    try
    {
        {
            Output output(path.c_str(), Settings(4096, 1024));
            Record record(7);
            record.add(int64_t(42)).add("continued");
            (void)output.add(record);
        }
        read(path);
    }
    catch (const std::runtime_error &)
    {
    }
    close(fd);
    return 0;
}
