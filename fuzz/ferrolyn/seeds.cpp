// Writes the seed record files of ferrolyn_fuzz into the directory given: the
// writer's own forms (every scalar type, several splits, a record larger than a
// block, a compressible block, removed records), so that mutation starts from
// real headers, blocks and trailers.
#include "ferrolyn/identifier.h"
#include "ferrolyn/output.h"
#include "ferrolyn/rawremoved.h"
#include "ferrolyn/record.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace Ferrolyn;

namespace
{

Record sample(uint32_t n)
{
    Record record(n);
    record.add(int32_t(n)).add(int64_t(n) << 40).add(1.5 * n).add("a field").add(Scalar());
    return record;
}

void write(const std::string &path, const Settings &settings, uint32_t count, size_t large = 0)
{
    std::filesystem::remove(path);
    Output output(path.c_str(), settings);
    for (uint32_t n = 0; n < count; ++n)
        output.add(sample(n));
    if (large > 0)
    {
        Record record(count);
        record.add(std::string(large, 'x'));
        output.add(record);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    write(dir + "/one-record", Settings(1064, 1024), 1);
    write(dir + "/blocks", Settings(4096, 256), 12);
    write(dir + "/splits", Settings(1064, 512), 40);
    write(dir + "/larger-than-block", Settings(8192, 256), 2, 1500);
    write(dir + "/compressed", Settings(8192, 4096), 0, 3000);
    write(dir + "/removed", Settings(1064, 512), 20);
    FILE *file = fopen((dir + "/removed").c_str(), "r+b");
    if (file == nullptr) return 1;
    RawRemoved removed(file);
    removed.add(file, Identifier(uint32_t(0), uint32_t(1)));
    removed.add(file, Identifier(uint32_t(1), uint32_t(0)));
    fclose(file);
    return 0;
}
