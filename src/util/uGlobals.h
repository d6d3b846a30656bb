#pragma once

// Helpers the main window shares: colour text, the HTTP probe of an address, and handing
// a text to the desktop to open.

#include "net/Timeouts.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// A colour value: red in bits 0-7, green in 8-15, blue in 16-23, bits 24-31 zero.
using TColourValue = uint32_t;

// Each argument is taken as its low 8 bits.
TColourValue MakeColourValue(uint32_t low, uint32_t middle, uint32_t high);
// "#RRGGBB", upper-case digits; byte 3 is ignored.
std::string ColourToHex(TColourValue colour);
// Accepts "#RRGGBB" and the looser forms; on failure sets error and returns 0 (black).
TColourValue HexToColour(const std::string& text, bool& error);

// One HTTP HEAD request, on the process's network engine so that no caller blocks while a
// server takes its time: done(true) only for a final 2xx without Location, done(false) for
// anything else, a cancel included. done runs once, on the engine's worker thread. Gives
// the request's id, which a caller that gives up hands to http::Engine::Cancel. Never throws.
std::uint64_t URLExists(const std::string& url, const TProbeTimeouts& timeouts,
                        const std::function<void(bool found)>& done);

// Hands the text to the desktop's opener. Reports nothing.
void OpenInShell(const std::string& text);
