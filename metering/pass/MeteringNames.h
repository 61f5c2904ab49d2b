//===- MeteringNames.h - Names the pass and the runtime agree on -*- C++
//-*-===//
#pragma once

namespace zoq_metering {

// The pass's name in pipelines and the prefix of its diagnostics.
constexpr char PassName[] = "zoq-metering";

// Named metadata that marks a module as instrumented, so that a second run
// of the pass (for example in an LTO back end) changes nothing.
constexpr char MeteredMarker[] = "zoq.metered";

// The runtime's symbols (metering/runtime.cpp, zoq/plugin_abi.h).
constexpr char FuelAccumulatorName[] = "__thread_local_fuel_used";
constexpr char SignatureAccumulatorName[] = "__thread_local_runtime_signature";
constexpr char CommitName[] = "__commit_tls";
constexpr char CheckFuelName[] = "__check_fuel";
constexpr char FuelRemainingName[] = "__fuel_remaining";
constexpr char CurrentUsageName[] = "__curr_memory_usage";
constexpr char TotalUsageName[] = "__total_memory_usage";
constexpr char PeakUsageName[] = "__max_memory_usage";

} // namespace zoq_metering
