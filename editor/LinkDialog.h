#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// The address a link may have, from what the author typed: a web address (http or https,
// "www." taken as http), a mail address (mailto, or a bare name@host) or a news address,
// which the editor opens when the link is clicked. Returned in its encoded form (ASCII,
// which every RTF reader takes); an empty string and `problem` set when it is refused.
QString LinkAddress(const QString& typed, QString* problem);

// Insert > Link: the text to show and the address. OK checks the address and stays open
// with a message when it is refused; an empty address, or Remove Link, takes the link away.
class TLinkDlg : public QDialog
{
    Q_OBJECT
public:
    // done() with this when the author chose Remove Link.
    static constexpr int RemoveResult = 2;

    explicit TLinkDlg(QWidget* parent = nullptr);

    // Fills the fields; `editing` enables Remove Link.
    void SetLink(const QString& text, const QString& address, bool editing);
    QString Text() const;
    // The checked address after OK (empty: no link).
    QString Address() const { return m_address; }

    QLineEdit* TextEdit;
    QLineEdit* AddressEdit;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* RemoveLinkBtn;

    void OKBtnClick();

private:
    QString m_address;
};
