#pragma once

// The texts of the channel fields: as the fields hold them, as the open file's model holds
// them, and the memo's two forms of the description.

#include <QList>
#include <QString>
#include <string>

class QLineEdit;
class QTextDocument;
class TControlFile;
namespace Ui {
class TFormMain;
}

// The memo shows every stored line break (LF, CR or CR LF) as one line of its own.
QString MemoText(const std::string& stored);
// The memo's whole text with its lines joined by CR LF and nothing after the last line. The
// raw text keeps characters such as no-break spaces that toPlainText() would alter.
QString MemoLines(const QTextDocument* document);

// The seven texts that Save copies into the model; the description with its lines joined
// by LF, as the memo shows them.
struct TChannelTexts {
    QString title, copyright, news, description, terms, preview, signup;
    bool operator==(const TChannelTexts&) const = default;
};

TChannelTexts ChannelTextsIn(const Ui::TFormMain& ui);
// Reads the values, which creates each missing channel element.
TChannelTexts ChannelTextsOf(const TControlFile& file);
void ApplyChannelTexts(Ui::TFormMain& ui, const TChannelTexts& texts);
// The one-line channel fields.
QList<QLineEdit*> ChannelFieldsOf(const Ui::TFormMain& ui);
