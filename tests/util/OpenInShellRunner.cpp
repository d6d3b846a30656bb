// Hands each argument to OpenInShell under whatever platform the environment names, so
// that a test can see what the desktop's real opener receives.

#include <QGuiApplication>

#include "util/uGlobals.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        OpenInShell(argv[i]);
    return argc > 1 ? 0 : 2;
}
