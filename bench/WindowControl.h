#pragma once

// Finding a control of the real window by its name, for the benchmarks that drive it.

#include <QString>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace bench {

// A benchmark without the control it measures has nothing to report: it stops at once.
template <typename T>
T* Control(QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "control %s not found\n", name);
        std::exit(2);
    }
    return found;
}

} // namespace bench
