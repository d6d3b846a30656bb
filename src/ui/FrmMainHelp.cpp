// Context help, address tests and colour pickers of the main window.
#include "FrmMain.h"

#include <QEvent>

void TFormMain::sbTestNewsClick() {}
void TFormMain::sbTestTermsClick() {}
void TFormMain::sbTestPreviewClick() {}
void TFormMain::sbTestSubscriptionClick() {}
void TFormMain::sbTestImageURLClick() {}
void TFormMain::sbTestThumbURLClick() {}
void TFormMain::sbBGColourClick() {}
void TFormMain::sbFGColourClick() {}
void TFormMain::edChannelTitleEnter(QWidget*) {}
void TFormMain::ShowHelp(int) {}
void TFormMain::TestURL(QLineEdit*) {}
void TFormMain::PickColour(QLineEdit*) {}
bool TFormMain::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }
