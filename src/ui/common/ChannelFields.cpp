/*
 * Carries the channel texts between the form, the model and a struct that can be compared. Both
 * readers bring the description to LF line ends, so a different style of line break alone does not
 * make two structs unequal. MemoLines gives the CR LF form instead.
 */
#include "ui/common/ChannelFields.h"

#include "ui/common/TextConvert.h"
#include "model/uControlFile.h"
#include "ui_FrmMain.h"

#include <QTextDocument>

QString MemoText(const std::string& stored)
{
    QString text = FromStd(stored);
    // The pair goes first: were the single CR replaced before it, "a", CR LF, "b" would show an
    // empty line between a and b.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString MemoLines(const QTextDocument* document)
{
    QString text = document->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return text;
}

TChannelTexts ChannelTextsIn(const Ui::TFormMain& ui)
{
    QString description = ui.mChannelDescription->document()->toRawText();
    description.replace(QChar::ParagraphSeparator, u'\n');
    // Filled by place, so this order must stay that of the members in TChannelTexts; all are
    // QString, and the compiler would not notice a swap.
    return {ui.edChannelTitle->text(),          ui.edChannelCopyright->text(),
            ui.edChannelNewsURL->text(),        description,
            ui.edChannelTermsURL->text(),       ui.edChannelPreviewURL->text(),
            ui.edChannelSubscriptionURL->text()};
}

TChannelTexts ChannelTextsOf(const TControlFile& file)
{
    // Read in the order of the window's display, which creates missing elements in that order.
    TChannelTexts texts;
    texts.title = FromStd(file.Title());
    texts.copyright = FromStd(file.Copyright());
    texts.news = FromStd(file.NewsURL());
    texts.signup = FromStd(file.SubscriptionURL());
    texts.description = MemoText(file.Description());
    texts.terms = FromStd(file.TermsURL());
    texts.preview = FromStd(file.PreviewURL());
    return texts;
}

void ApplyChannelTexts(Ui::TFormMain& ui, const TChannelTexts& texts)
{
    ui.edChannelTitle->setText(texts.title);
    ui.edChannelCopyright->setText(texts.copyright);
    ui.edChannelNewsURL->setText(texts.news);
    // setPlainText also clears the memo's undo history, so undo does not bring back the former
    // description.
    ui.mChannelDescription->setPlainText(texts.description);
    ui.edChannelTermsURL->setText(texts.terms);
    ui.edChannelPreviewURL->setText(texts.preview);
    ui.edChannelSubscriptionURL->setText(texts.signup);
}

QList<QLineEdit*> ChannelFieldsOf(const Ui::TFormMain& ui)
{
    return {ui.edChannelTitle,    ui.edChannelCopyright,  ui.edChannelNewsURL,
            ui.edChannelTermsURL, ui.edChannelPreviewURL, ui.edChannelSubscriptionURL};
}
