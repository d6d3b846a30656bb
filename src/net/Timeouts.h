#pragma once

#include <chrono>

// Bounds on one transfer, so that a silent server cannot hold the editor forever.
struct TProbeTimeouts {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds total{30000};
};
