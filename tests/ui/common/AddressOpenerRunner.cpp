// Opens its one argument with AddressOpener under whatever platform the environment names and
// prints what came back: "opened", or "failed: " and the reason.
#include "ui/common/AddressOpener.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString address = QString::fromLocal8Bit(argv[1]);
    // From inside the loop: an answer that comes at once must still end it.
    QTimer::singleShot(0, &app, [&app, address] {
        AddressOpener::Open(address, &app, [](const QString& reason) {
            const QByteArray line =
                reason.isEmpty() ? QByteArray("opened") : "failed: " + reason.toLocal8Bit();
            std::printf("%s\n", line.constData());
            std::fflush(stdout);
            QApplication::quit();
        });
    });
    return app.exec();
}
