#pragma once

// Helpers the main window shares: colour text, the HTTP probe of an address, and handing
// a text to the desktop to open.

#include <chrono>
#include <cstdint>
#include <string>

// A colour value: red in bits 0-7, green in 8-15, blue in 16-23, bits 24-31 zero.
using TColourValue = uint32_t;

// Each argument is taken as its low 8 bits.
TColourValue MakeColourValue(uint32_t low, uint32_t middle, uint32_t high);
// "#RRGGBB", upper-case digits; byte 3 is ignored.
std::string ColourToHex(TColourValue colour);
// Accepts "#RRGGBB" and the looser forms; on failure sets error and returns 0 (black).
TColourValue HexToColour(const std::string& text, bool& error);

// Bounds on one probe, so that a silent server cannot hold the editor forever.
struct TProbeTimeouts {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds total{30000};
};

// One HTTP HEAD request; true only for a final 2xx without Location. Never throws.
bool URLExists(const std::string& url, const TProbeTimeouts& timeouts = {});

// Hands the text to the desktop's opener. Reports nothing.
void OpenInShell(const std::string& text);
