// JSON values as the hyperparameter reader builds them.
//
// An object is an ordered map: members sorted by byte-wise key comparison,
// one member per key (a key read again replaces the earlier value).
// Interface sketch; the reader's author completes it.
#pragma once

#include <cstdint>

#include "containers/vec.h"

namespace zoq::json {

class value;

class object {
public:
    // Number of members.
    std::uint64_t size() const noexcept;
    // The value stored under `key`, or null when there is none.
    const value *find(const std::uint8_t *key, std::uint64_t key_length) const;
};

}  // namespace zoq::json
