// Entry of the Channel Administrator. It reads no command line.
#include "app/Application.h"

#include <exception>
#include <iostream>

int main(int argc, char* argv[])
{
    try {
        TApplication::PrepareToolkit();
        TApplication app(argc, argv);
        return RunApplication(app);
    } catch (const std::exception& failure) {
        // Before the loop runs there is no failure box to show it in.
        std::cerr << kApplicationTitle << ": " << failure.what() << '\n';
        return 1;
    }
}
