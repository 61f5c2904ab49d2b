// Fuzz target: the DIMACS reader on files as they come, plain or compressed
// (gzip, xz, bzip2: the first bytes tell).
//
// Any input either reads or raises input_error naming the file, never
// anything else, under a small memory limit that bounds the decompressed
// text too; and when it reads, the bytes handed to the caller's hash are
// the file's, every one, in order.
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "fuzz_check.h"
#include "library/dimacs_reader.h"
#include "library/input_error.h"

namespace {

// Small, so that a bomb in a few hundred bytes meets the text's bound.
constexpr std::uint64_t memory_limit = 1 << 16;

struct descriptor {
    int fd;
    ~descriptor() { close(fd); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const descriptor file{memfd_create("fuzz.cnf", MFD_CLOEXEC)};
    ZOQ_FUZZ_CHECK(file.fd >= 0, "memfd_create failed");
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = write(file.fd, data + done, size - done);
        ZOQ_FUZZ_CHECK(wrote > 0, "cannot write the memfd");
        done += static_cast<std::size_t>(wrote);
    }
    ZOQ_FUZZ_CHECK(lseek(file.fd, 0, SEEK_SET) == 0, "cannot rewind the memfd");
    std::string seen;
    try {
        zoq_host::read_dimacs_descriptor(file.fd, "fuzz.cnf", memory_limit,
                                         [&](std::string_view bytes) { seen += bytes; });
    } catch (const zoq_host::input_error &error) {
        ZOQ_FUZZ_CHECK(std::string_view(error.what()).starts_with("fuzz.cnf"),
                       "an error that does not name the file: %s", error.what());
        return 0;
    }
    ZOQ_FUZZ_CHECK(seen == std::string_view(reinterpret_cast<const char *>(data), size),
                   "the hashed bytes are not the file's (%zu of %zu)", seen.size(), size);
    return 0;
}
