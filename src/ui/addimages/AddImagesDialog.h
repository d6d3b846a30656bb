#pragma once

// "Add Images": a batch of new images from a list of addresses, one row each, checked as Add
// checks its fields, with every address asked at once. The ready rows are what the caller
// adds; Cancel, Esc and closing the dialog add nothing and end every request at once.

#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "ui/addimages/AddImagesModel.h"
#include "util/uGlobals.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TAddressAnswers;
class TPictureColours;

class TAddImagesDialog : public QDialog {
    Q_OBJECT

public:
    static const QString kCaption;

    TAddImagesDialog(const QStringList& addresses, TAddImagesModel::Listed listed,
                     const TProbeTimeouts& timeouts, QWidget* parent = nullptr);
    ~TAddImagesDialog() override;

    // The rows to add once the dialog was accepted, in their order.
    const std::vector<TNewImage>& Accepted() const { return FAccepted; }
    TAddImagesModel& Rows() const { return *FModel; }

    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyThumbnailRule();
    void ApplyColourRule();
    void ShowPatternPreview();
    void ShowCounts();
    void CopyLeftOut();

    TAddressAnswers* FChecks;
    TPictureColours* FColours;
    TAddImagesModel* FModel;
    QComboBox* FRule;
    QLineEdit* FPattern;
    QLabel* FPreview;
    QLineEdit* FBackground;
    QLineEdit* FFont;
    QComboBox* FColourRule;
    QTableView* FTable;
    QLabel* FSummary;
    QPushButton* FAdd;
    QPushButton* FCancel;
    QPushButton* FCopyLeftOut;
    QLabel* FCopied;
    QTimer FCopiedShown;
    std::vector<TNewImage> FAccepted;
};
