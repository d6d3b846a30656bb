// Entry of the Channel Administrator: `channel-administrator [FILE]`.
#include "app/Application.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
#define NIMRA_LEAK_CHECK_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIMRA_LEAK_CHECK_AT_EXIT 1
#endif
#endif

int main(int argc, char* argv[])
{
    int code = 1;
    try {
        code = RunProgram(argc, argv);
    } catch (const std::exception& failure) {
        // Before the loop runs there is no failure box to show it in.
        std::cerr << kApplicationTitle << ": " << failure.what() << '\n';
    }
#ifdef NIMRA_LEAK_CHECK_AT_EXIT
    return code;
#else
    // Everything of the editor's own is released, written and closed by now. What a normal
    // exit would still run are the libraries' exit-time destructors, above all the browser
    // engine's teardown of its threads and helper processes: a third of a second after a
    // start, seconds after long use, for a process that is over anyway. Its helpers end by
    // themselves when their connection to this process closes.
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(code);
#endif
}
