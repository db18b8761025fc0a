// Do not depend on directly: the CPU profile as viewers read it, made from
// what the sampler recorded.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "cliframe/prof/internal/cpu/cpu_sampler.hpp"

namespace cliframe::prof::internal::cpu {

// The profile.proto form (profile_builder.hpp) of recording: each stack a
// sample counting `samples/count` (the sampling periods it stands for) and
// `cpu/nanoseconds` (those periods' time), labelled with its thread's name
// ("thread") and labels; a stack whose unwinding stopped early ends in a
// frame named by the reason. duration is how long it recorded.
std::string CpuProfileProto(const Recording& recording, int64_t periodNanos, std::chrono::nanoseconds duration);

}  // namespace cliframe::prof::internal::cpu
