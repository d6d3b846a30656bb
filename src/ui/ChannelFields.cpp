/*
 * Carries the channel's texts between the control file and the form's fields as one TChannelTexts.
 * The description has bare \n line ends whether it is read from the file or from the form;
 * MemoLines gives a document's text with \r\n instead.
 */
#include "ui/ChannelFields.h"

#include "ui/TextConvert.h"
#include "model/uControlFile.h"
#include "ui_FrmMain.h"

#include <QTextDocument>

QString MemoText(const std::string& stored)
{
    // Pairs go first: the other way round, "a\r\nb" would become "a\n\nb".
    QString text = FromStd(stored);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString MemoLines(const QTextDocument* document)
{
    // toRawText keeps no-break spaces, which toPlainText would turn into plain ones, but it ends
    // paragraphs with U+2029.
    QString text = document->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return text;
}

TChannelTexts ChannelTextsIn(const Ui::TFormMain& ui)
{
    QString description = ui.mChannelDescription->document()->toRawText();
    description.replace(QChar::ParagraphSeparator, u'\n');
    return {ui.edChannelTitle->text(),          ui.edChannelCopyright->text(),
            ui.edChannelNewsURL->text(),        description,
            ui.edChannelTermsURL->text(),       ui.edChannelPreviewURL->text(),
            ui.edChannelSubscriptionURL->text()};
}

TChannelTexts ChannelTextsOf(const TControlFile& file)
{
    // Filled by position, so the order has to match ChannelTextsIn.
    return {FromStd(file.Title()),          FromStd(file.Copyright()), FromStd(file.NewsURL()),
            MemoText(file.Description()),   FromStd(file.TermsURL()),  FromStd(file.PreviewURL()),
            FromStd(file.SubscriptionURL())};
}

void ApplyChannelTexts(Ui::TFormMain& ui, const TChannelTexts& texts)
{
    ui.edChannelTitle->setText(texts.title);
    ui.edChannelCopyright->setText(texts.copyright);
    ui.edChannelNewsURL->setText(texts.news);
    ui.mChannelDescription->setPlainText(texts.description);
    ui.edChannelTermsURL->setText(texts.terms);
    ui.edChannelPreviewURL->setText(texts.preview);
    ui.edChannelSubscriptionURL->setText(texts.signup);
}

QList<QLineEdit*> ChannelFieldsOf(const Ui::TFormMain& ui)
{
    // The description is missing because its field is no QLineEdit.
    return {ui.edChannelTitle,    ui.edChannelCopyright,  ui.edChannelNewsURL,
            ui.edChannelTermsURL, ui.edChannelPreviewURL, ui.edChannelSubscriptionURL};
}
