// Entry of the Channel Administrator: `channel-administrator [FILE]`.
#include "app/Application.h"

#include <exception>
#include <iostream>

int main(int argc, char* argv[])
{
    try {
        return RunProgram(argc, argv);
    } catch (const std::exception& failure) {
        // Before the loop runs there is no failure box to show it in.
        std::cerr << kApplicationTitle << ": " << failure.what() << '\n';
        return 1;
    }
}
