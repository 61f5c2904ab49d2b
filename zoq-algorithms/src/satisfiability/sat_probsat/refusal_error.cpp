/*
 * Puts an error value and the text of its message into one host allocation, so that the release
 * function stored in it can give everything back in a single call, with the size and alignment it
 * was allocated with.
 */
#include "satisfiability/sat_probsat/refusal_error.h"

#include <cstring>

#include "memory/host_allocation.h"
#include "satisfiability/sat_probsat/search_parameters.h"

namespace zoq_algorithms::satisfiability::sat_probsat {

namespace {

struct refusal {
    zoq_error base;  // first, so that the handle is the object's address
    char text[parameter_reading::message_capacity];
};

void release_refusal(zoq_error *error) noexcept {
    zoq::memory::deallocate(error, sizeof(refusal), alignof(refusal));
}

}  // namespace

zoq_error *make_refusal_error(const char *message) {
    auto *error = static_cast<refusal *>(zoq::memory::allocate(sizeof(refusal), alignof(refusal)));
    std::size_t length = std::strlen(message);
    // Cuts a longer message so that its terminating NUL still fits.
    if (length > sizeof error->text - 1) length = sizeof error->text - 1;
    std::memcpy(error->text, message, length);
    error->text[length] = '\0';
    error->base.release = &release_refusal;
    // The message points into the error's own block, so it ends with the release.
    error->base.message = error->text;
    return &error->base;
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
