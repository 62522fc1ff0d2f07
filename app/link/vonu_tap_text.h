#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One piece of a text: either plain words or a web address.
struct LinkPiece {
    QString text;
    bool isLink = false;
    bool operator==(const LinkPiece&) const = default;
};

// The text cut into plain pieces and web addresses; joined, the pieces give
// back the whole text. Punctuation closing a sentence stays out of a link.
QList<LinkPiece> vonuLinkPieces(const QString& text);

// A text whose web addresses are underlined and open in the browser. The
// paragraph is styled text made only of escaped pieces; a link's href is the
// index of its address, so no address is ever read back from markup.
class VonuTapTextController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Each element a map: "text" (required), "bold", "color" (both optional).
    Q_PROPERTY(QVariantList leading READ leading WRITE setLeading NOTIFY leadingChanged)
    Q_PROPERTY(QString styledText READ styledText NOTIFY styledTextChanged)
    Q_PROPERTY(QStringList links READ links NOTIFY styledTextChanged)

public:
    using QObject::QObject;

    QString text() const { return m_text; }
    void setText(const QString& text);
    QVariantList leading() const { return m_leading; }
    void setLeading(const QVariantList& leading);
    QString styledText() const { return m_styledText; }
    QStringList links() const { return m_links; }

    // Opens the link behind an href of the styled text.
    Q_INVOKABLE void activate(const QString& href);
    // Opens an address in the browser; anything but http(s) does nothing.
    Q_INVOKABLE void open(const QString& address);

Q_SIGNALS:
    void textChanged();
    void leadingChanged();
    void styledTextChanged();

private:
    void rebuild();

    QString m_text;
    QVariantList m_leading;
    QString m_styledText;
    QStringList m_links;
};
