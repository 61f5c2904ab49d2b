// Fuzz target: one whole call of the built plug-in through the host library,
// held to the plain model of the algorithm that the solver's tests use.
//
// For every input (see plugin_call_input.h for the layout):
// - the saves are the model's, in order; a call that fails an allocation
//   ends with the panic error after a prefix of them, and a text that does
//   not parse ends with it before the first;
// - every byte the plug-in took from the host allocator is returned, the
//   refusal errors are all released, the Challenge is left as laid out, and
//   (unless an allocation failed) the memory counters move by exactly the
//   text buffer the plug-in took over and released;
// - a second identical call charges the same fuel, mixes the same runtime
//   signature, moves the memory counters alike and reports the same saves.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "library/cnf_formula.h"
#include "library/plugin_library.h"
#include "library/solve_run.h"
#include "plugin_call_input.h"
#include "support/sat_varnel_model.h"

namespace {

constexpr const char *panic_message = "Panic occurred calling solve_challenge";
// A budget no call here comes near: exhaustion would end the fuzzer.
constexpr std::int64_t ample_fuel = INT64_MAX / 2;

zoq_host::plugin_library &plugin() {
    static zoq_host::plugin_library loaded(ZOQ_PLUGIN_PATH);
    return loaded;
}

std::string as_text(const std::vector<std::uint8_t> &save) {
    std::string text;
    for (const std::uint8_t value : save) text.push_back(value == 0 ? '0' : value == 1 ? '1' : '?');
    return text;
}

// One call, with what the host saw of the counters around it.
struct observed_call {
    zoq_host::solve_outcome outcome;
    std::vector<std::string> saves;
    std::int64_t fuel_used = 0;
    std::uint64_t signature_mixed = 0;  // XOR of the signature before and after
    std::int64_t memory_moved = 0;      // change of __curr_memory_usage
};

observed_call call_plugin(const zoq_host::solve_request &request) {
    const zoq_host::plugin_counters before = plugin().read_counters();
    observed_call call;
    call.outcome = zoq_host::solve_in_process(plugin(), request);
    ZOQ_FUZZ_CHECK(call.outcome.counters.has_value());
    const zoq_host::plugin_counters &after = *call.outcome.counters;
    for (const auto &save : call.outcome.saves) call.saves.push_back(as_text(save));
    call.fuel_used = ample_fuel - after.fuel_remaining;
    call.signature_mixed = before.runtime_signature ^ after.runtime_signature;
    call.memory_moved = after.curr_memory_usage - before.curr_memory_usage;
    return call;
}

bool is_prefix(const std::vector<std::string> &part, const std::vector<std::string> &whole) {
    if (part.size() > whole.size()) return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (part[i] != whole[i]) return false;
    return true;
}

void check_reports(const zoq_fuzz::plugin_call &input, const observed_call &call) {
    const auto &outcome = call.outcome;
    std::uint8_t seed[32];
    for (std::size_t i = 0; i < 32; ++i) seed[i] = input.seed[i];
    const sat_varnel_model::model_result model =
        sat_varnel_model::model_solve(input.num_variables, input.clauses, seed);

    const bool text_parses = input.text_choice != 3;
    const bool failed_allocation = outcome.allocator.injected_failures != 0;
    if (!text_parses && !failed_allocation) {
        ZOQ_FUZZ_CHECK(outcome.status == zoq_host::solve_status::error);
        ZOQ_FUZZ_CHECK(call.saves.empty(), "%zu saves", call.saves.size());
    } else if (failed_allocation) {
        ZOQ_FUZZ_CHECK(outcome.allocator.injected_failures == 1);
        ZOQ_FUZZ_CHECK(outcome.allocator.handled_failures == 1);
        ZOQ_FUZZ_CHECK(outcome.status == zoq_host::solve_status::error);
        ZOQ_FUZZ_CHECK(is_prefix(call.saves, model.saves), "%zu saves, the model made %zu",
                       call.saves.size(), model.saves.size());
    } else if (model.end == "fault") {
        ZOQ_FUZZ_CHECK(outcome.status == zoq_host::solve_status::error);
        ZOQ_FUZZ_CHECK(call.saves == model.saves);
    } else {
        ZOQ_FUZZ_CHECK(outcome.status == zoq_host::solve_status::ok, "%s",
                       outcome.error_message.c_str());
        ZOQ_FUZZ_CHECK(call.saves == model.saves, "%zu saves, the model made %zu (%s)",
                       call.saves.size(), model.saves.size(), model.end.c_str());
    }
    if (outcome.status == zoq_host::solve_status::error)
        ZOQ_FUZZ_CHECK(outcome.error_message == panic_message, "%s", outcome.error_message.c_str());
}

void check_resources(const zoq_fuzz::plugin_call &input, const observed_call &call) {
    const auto &outcome = call.outcome;
    ZOQ_FUZZ_CHECK(outcome.bytes_left_allocated == 0, "%lld bytes not returned",
                   static_cast<long long>(outcome.bytes_left_allocated));
    ZOQ_FUZZ_CHECK(outcome.challenge_intact);
    ZOQ_FUZZ_CHECK(
        outcome.refused_saves_released == (input.refuse_saves ? outcome.saves.size() : 0),
        "%llu of %zu refusals released",
        static_cast<unsigned long long>(outcome.refused_saves_released), outcome.saves.size());
    // A failed request stays counted though it never held memory, so only
    // calls without one balance exactly.
    if (outcome.allocator.injected_failures != 0) return;
    const auto &text = zoq_fuzz::texts[input.text_choice];
    const std::int64_t handed_over = text ? static_cast<std::int64_t>(text->size()) : 0;
    ZOQ_FUZZ_CHECK(call.memory_moved == -handed_over, "memory counter moved by %lld",
                   static_cast<long long>(call.memory_moved));
}

}  // namespace

// The plug-in is loaded before fuzzing starts, so that libFuzzer counts its
// coverage (the whole tree is compiled with it) from the first input on.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    plugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const zoq_fuzz::plugin_call input = zoq_fuzz::decode(data, size);
    const zoq_host::cnf_formula formula{input.num_variables, input.clauses};
    zoq_host::solve_request request;
    request.formula = &formula;
    for (std::size_t i = 0; i < 32; ++i) request.seed[i] = input.seed[i];
    request.fuel_budget = ample_fuel;
    request.hyperparameters = zoq_fuzz::texts[input.text_choice];
    request.reply =
        input.refuse_saves ? zoq_host::save_reply::refuse : zoq_host::save_reply::accept;
    request.fail_nth_allocation = input.fail_nth_allocation;

    const observed_call first = call_plugin(request);
    check_reports(input, first);
    check_resources(input, first);

    const observed_call second = call_plugin(request);
    ZOQ_FUZZ_CHECK(second.outcome.status == first.outcome.status);
    ZOQ_FUZZ_CHECK(second.saves == first.saves);
    ZOQ_FUZZ_CHECK(second.fuel_used == first.fuel_used, "fuel %lld, then %lld",
                   static_cast<long long>(first.fuel_used),
                   static_cast<long long>(second.fuel_used));
    ZOQ_FUZZ_CHECK(second.signature_mixed == first.signature_mixed);
    ZOQ_FUZZ_CHECK(second.memory_moved == first.memory_moved);
    check_resources(input, second);
    return 0;
}
