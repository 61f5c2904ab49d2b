// Fuzz target: the hyperparameter JSON reader.
//
// Any input either parses or faults.  Every number of a parsed object reads
// as the double strtod gives, and as a whole number that agrees with it.  A
// parsed object, printed back as JSON and read again, gives the same tree; and once the trees are released,
// every byte the reader took from the host allocator has been returned,
// whether the parse succeeded or faulted half-way.  Each input is read a
// second time with one of the allocations the first read made failing
// (which one depends on the input): that read faults, and returns every
// byte too.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fault.h"
#include "fuzz_check.h"
#include "json/number.h"
#include "json/reader.h"
#include "json/value.h"
#include "library/host_allocator.h"

namespace {

namespace json = zoq::json;

void print_string(const zoq::vec<std::uint8_t> &bytes, std::string &out) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const std::uint8_t byte : bytes) {
        if (byte == '"' || byte == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(byte));
        } else if (byte < 0x20) {
            out += "\\u00";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        } else {
            out.push_back(static_cast<char>(byte));  // the reader checked the UTF-8
        }
    }
    out.push_back('"');
}

void print_value(const json::value &item, std::string &out);

void print_object(const json::object &members, std::string &out) {
    out.push_back('{');
    bool first = true;
    for (const json::member &member : members) {
        if (!first) out.push_back(',');
        first = false;
        print_string(member.key, out);
        out.push_back(':');
        print_value(member.item, out);
    }
    out.push_back('}');
}

void print_value(const json::value &item, std::string &out) {
    switch (item.kind()) {
        case json::kind::null: out += "null"; return;
        case json::kind::boolean: out += item.as_boolean() ? "true" : "false"; return;
        case json::kind::number:
            out.append(item.number_text().begin(), item.number_text().end());
            return;
        case json::kind::string: print_string(item.string_bytes(), out); return;
        case json::kind::array: {
            out.push_back('[');
            bool first = true;
            for (const json::value &element : item.array_items()) {
                if (!first) out.push_back(',');
                first = false;
                print_value(element, out);
            }
            out.push_back(']');
            return;
        }
        case json::kind::object: print_object(item.object_members(), out); return;
    }
}

bool same_bytes(const zoq::vec<std::uint8_t> &a, const zoq::vec<std::uint8_t> &b) {
    if (a.size() != b.size()) return false;
    for (std::uint64_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool same_object(const json::object &a, const json::object &b);

bool same_value(const json::value &a, const json::value &b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case json::kind::null: return true;
        case json::kind::boolean: return a.as_boolean() == b.as_boolean();
        case json::kind::number: return same_bytes(a.number_text(), b.number_text());
        case json::kind::string: return same_bytes(a.string_bytes(), b.string_bytes());
        case json::kind::array: {
            const auto &x = a.array_items();
            const auto &y = b.array_items();
            if (x.size() != y.size()) return false;
            for (std::uint64_t i = 0; i < x.size(); ++i)
                if (!same_value(x[i], y[i])) return false;
            return true;
        }
        case json::kind::object: return same_object(a.object_members(), b.object_members());
    }
    return false;
}

bool same_object(const json::object &a, const json::object &b) {
    if (a.size() != b.size()) return false;
    const json::member *y = b.begin();
    for (const json::member &x : a) {
        if (!same_bytes(x.key, y->key) || !same_value(x.item, y->item)) return false;
        ++y;
    }
    return true;
}

void check_numbers(const json::value &item) {
    switch (item.kind()) {
        case json::kind::number: {
            const std::string text(item.number_text().begin(), item.number_text().end());
            const double nearest = json::nearest_double(item);
            const double expected = std::strtod(text.c_str(), nullptr);  // the C locale's
            ZOQ_FUZZ_CHECK(std::memcmp(&nearest, &expected, sizeof nearest) == 0,
                           "%s reads as %a, strtod gives %a", text.c_str(), nearest, expected);
            const json::whole_number whole = json::whole_value(item);
            // Below 2^53 a whole number is a double exactly.
            if (whole.whole && !whole.above_64_bits && whole.magnitude < (std::uint64_t{1} << 53))
                ZOQ_FUZZ_CHECK(std::fabs(nearest) == static_cast<double>(whole.magnitude) &&
                                   (whole.negative == (nearest < 0)),
                               "%s is whole as %s%llu but reads as %a", text.c_str(),
                               whole.negative ? "-" : "",
                               static_cast<unsigned long long>(whole.magnitude), nearest);
            if (!whole.whole) ZOQ_FUZZ_CHECK(!whole.negative || nearest <= 0, "%s", text.c_str());
            return;
        }
        case json::kind::array:
            for (const json::value &element : item.array_items()) check_numbers(element);
            return;
        case json::kind::object:
            for (const json::member &member : item.object_members()) check_numbers(member.item);
            return;
        default: return;
    }
}

// The parsed object, or nothing when the reader faulted (its own report
// went to the fault hook).
std::optional<json::object> parse(const std::uint8_t *text, std::uint64_t length) {
    try {
        return json::parse_object_or_fault(text, length);
    } catch (const zoq::fault &) {
        return std::nullopt;
    }
}

void check_reprint(const json::object &tree) {
    std::string printed;
    print_object(tree, printed);
    const std::optional<json::object> again =
        parse(reinterpret_cast<const std::uint8_t *>(printed.data()), printed.size());
    ZOQ_FUZZ_CHECK(again.has_value(), "the reprint does not parse: %s", printed.c_str());
    ZOQ_FUZZ_CHECK(same_object(tree, *again), "a different tree from: %s", printed.c_str());
}

std::uint64_t requests_made() {
    const zoq_host::allocation_statistics now = zoq_host::read_allocation_statistics();
    return now.allocations + now.reallocations;
}

// Host bytes the reader holds now beyond `before`.
std::int64_t held_since(std::int64_t before) {
    return zoq_host::read_allocation_statistics().live_bytes - before;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::int64_t live_before = zoq_host::read_allocation_statistics().live_bytes;
    {
        const std::optional<json::object> tree = parse(data, size);
        if (tree) {
            for (const json::member &member : *tree) check_numbers(member.item);
            check_reprint(*tree);
        }
    }
    ZOQ_FUZZ_CHECK(held_since(live_before) == 0, "%lld bytes not returned",
                   static_cast<long long>(held_since(live_before)));

    // The requests of one read alone (the reprint made some too), as the
    // failure injection counts them: allocations and reallocations.
    const std::uint64_t requests_before = requests_made();
    {
        const std::optional<json::object> tree = parse(data, size);
    }
    const std::uint64_t requests = requests_made() - requests_before;
    if (requests == 0) return 0;

    const std::uint64_t failures_before = zoq_host::read_allocation_statistics().injected_failures;
    zoq_host::fail_nth_allocation(1 + size % requests);
    const bool parsed = parse(data, size).has_value();
    zoq_host::fail_nth_allocation(0);
    ZOQ_FUZZ_CHECK(zoq_host::read_allocation_statistics().injected_failures == failures_before + 1,
                   "the chosen request was not made");
    ZOQ_FUZZ_CHECK(!parsed, "the read succeeded though a request failed");
    ZOQ_FUZZ_CHECK(held_since(live_before) == 0, "%lld bytes not returned after a failure",
                   static_cast<long long>(held_since(live_before)));
    return 0;
}
