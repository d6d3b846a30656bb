// Image commands of the main window: Add, Edit, Delete and their validation.
#include "FrmMain.h"

void TFormMain::bnAddClick() {}
void TFormMain::bnEditClick() {}
void TFormMain::bnDeleteClick() {}
uint8_t TFormMain::ValidateImage() { return 0; }
