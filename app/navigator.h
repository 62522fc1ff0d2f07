#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <functional>

// The address of a page, sheet or dialog of the module by its file name.
QUrl pageUrl(QLatin1StringView file);

// Turns a signal known only by name (of a private Qt class) into one that
// can be awaited.
class SignalRelay : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void fired();
};

// The one navigator over the window's page stack, and its one transient
// message bar. A pushed page or an opened sheet completes with the result it
// was closed with (an invalid QVariant when it gave none).
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The navigator is owned by the application root")
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(int messageSerial READ messageSerial NOTIFY messageChanged)
    // The button of the message on show; empty for a plain message.
    Q_PROPERTY(QString messageAction READ messageAction NOTIFY messageChanged)

public:
    using QObject::QObject;

    // Called once by the application root with its StackView.
    Q_INVOKABLE void attach(QQuickItem* stack);

    enum Transition { Slide, Fade };
    QCoro::Task<QVariant> push(QUrl page, QVariantMap properties = {}, Transition transition = Slide);
    // Opens a popup (a dialog or a bottom sheet) over the window.
    QCoro::Task<QVariant> openSheet(QUrl sheet, QVariantMap properties = {});

    // Puts `page` in place of the top page, which ends as if closed with no
    // result; the new page is nobody's to wait for.
    void replace(QUrl page, QVariantMap properties = {});
    // Closes the top page, handing `result` to whoever pushed it.
    Q_INVOKABLE void pop(const QVariant& result = {});
    // Closes `sheet`, handing `result` to whoever opened it.
    Q_INVOKABLE void closeSheet(QObject* sheet, const QVariant& result = {});
    Q_INVOKABLE bool canPop() const;
    int depth() const;

    // Shows one line at the bottom of the window for a few seconds.
    Q_INVOKABLE void showMessage(const QString& text);
    // Shows a message with a button that runs `onAction`. It stays until the
    // button is pressed, the member dismisses it or another message comes.
    void showMessage(const QString& text, const QString& action, std::function<void()> onAction);
    Q_INVOKABLE void pressMessageAction();
    Q_INVOKABLE void dismissMessage();
    QString message() const { return m_message; }
    int messageSerial() const { return m_messageSerial; }
    QString messageAction() const { return m_messageAction; }

Q_SIGNALS:
    void messageChanged();
    // The message with a button was answered: the bar goes.
    void messageClosed();

private:
    QPointer<QQuickItem> m_stack;
    QPointer<QQuickItem> m_host;
    QHash<QObject*, QVariant> m_results;
    QHash<QObject*, QPointer<SignalRelay>> m_closing;
    QString m_message;
    int m_messageSerial = 0;
    QString m_messageAction;
    std::function<void()> m_onMessageAction;
};
