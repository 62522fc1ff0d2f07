/*
 * Drives the window's page stack through the host item that `attach` finds, calling its QML
 * methods pushPage, replacePage and popPage, and opens popups made from QML components. `push` and
 * `openSheet` are coroutines that wait on a local SignalRelay until the page or popup closes. They
 * then take the result that `pop` or `closeSheet` stored in m_results under the object's address.
 * m_closing maps each awaited page to its relay, so `pop` knows whether anyone is waiting. The
 * message bar keeps one text, one action label and one callback, and the serial changes with every
 * message shown.
 */
#include "navigator.h"

#include <QCoro/QCoroSignal>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

// Joins the file name onto the module's resource prefix, so "Feed.qml" becomes
// qrc:/qt/qml/Lumbrel/Feed.qml.
QUrl pageUrl(QLatin1StringView file)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/") + file);
}

void Navigator::attach(QQuickItem* stack)
{
    m_stack = stack;
    // The item that pushes and pops for us: the nearest ancestor offering it,
    // whatever wraps the stack (zoom, placements).
    m_host = nullptr;
    // The search starts at the stack's parent and stops at the first match. If nothing offers
    // pushPage, m_host stays null, and then push and replace do nothing.
    for (QQuickItem* item = stack ? stack->parentItem() : nullptr; item && !m_host; item = item->parentItem())
        if (item->metaObject()->indexOfMethod("pushPage(QVariant,QVariant,QVariant)") >= 0)
            m_host = item;
}

int Navigator::depth() const
{
    // Gives 0 before attach or once the stack is gone, so canPop is false then.
    return m_stack ? m_stack->property("depth").toInt() : 0;
}

bool Navigator::canPop() const
{
    // Depth 1 means only the bottom page is left, and that page is never popped.
    return depth() > 1;
}

QCoro::Task<QVariant> Navigator::push(QUrl page, QVariantMap properties, Transition transition)
{
    if (!m_stack || !m_host)
        co_return QVariant();
    QVariant pushed;
    // The transition goes to QML as a bool: true for Fade, false for Slide. pushPage hands back
    // the item it created.
    QMetaObject::invokeMethod(m_host, "pushPage", Q_RETURN_ARG(QVariant, pushed),
                              Q_ARG(QVariant, page), Q_ARG(QVariant, properties),
                              Q_ARG(QVariant, transition == Fade));
    QPointer<QObject> item = pushed.value<QObject*>();
    if (!item)
        co_return QVariant();
    // The page ends when it is popped, or when it goes in any other way.
    QObject* key = item.data();
    // The relay lives in this coroutine's frame until the wait ends. Both pop and the page's
    // destruction fire it, queued, so the coroutine resumes from the event loop and not inside pop
    // or a destructor.
    SignalRelay closed;
    m_closing.insert(key, &closed);
    connect(key, &QObject::destroyed, &closed, &SignalRelay::fired, Qt::QueuedConnection);
    // The navigator may be destroyed while the page is open. In that case neither hash is touched
    // after resuming.
    QPointer<Navigator> self(this);
    co_await qCoro(&closed, &SignalRelay::fired);
    if (!self)
        co_return QVariant();
    m_closing.remove(key);
    // take removes the stored entry. The result is an invalid QVariant when the page went without
    // a pop that stored one.
    co_return m_results.take(key);
}

void Navigator::replace(QUrl page, QVariantMap properties)
{
    // Needs a depth above 1, so the bottom page is never replaced.
    if (m_stack && m_host && canPop())
        QMetaObject::invokeMethod(m_host, "replacePage", Q_ARG(QVariant, page), Q_ARG(QVariant, properties));
}

void Navigator::pop(const QVariant& result)
{
    if (!canPop())
        return;
    // The top page is read before popPage runs, while it is still the current item.
    auto* top = m_stack->property("currentItem").value<QObject*>();
    // Kept only for whoever waits: a page that took another's place has
    // nobody, and its result would outlive it.
    if (top && m_closing.contains(top))
        m_results.insert(top, result);
    QMetaObject::invokeMethod(m_host, "popPage");
    // Whoever pushed the page carries on from the event loop.
    if (SignalRelay* closing = m_closing.value(top))
        QMetaObject::invokeMethod(closing, &SignalRelay::fired, Qt::QueuedConnection);
}

QCoro::Task<QVariant> Navigator::openSheet(QUrl sheet, QVariantMap properties)
{
    if (!m_stack || !m_stack->window())
        co_return QVariant();
    QQmlEngine* engine = qmlEngine(m_stack);
    QQmlComponent component(engine, sheet);
    // Qt 6.4 crashes creating from a component that failed to load.
    if (!component.isReady()) {
        qWarning("%s", qPrintable(component.errorString()));
        co_return QVariant();
    }
    // The popup is parented to the window's content item so that it lies over the whole window.
    properties.insert(QStringLiteral("parent"), QVariant::fromValue(m_stack->window()->contentItem()));
    QPointer<QObject> popup = component.createWithInitialProperties(properties, qmlContext(m_stack));
    if (!popup) {
        qWarning("%s", qPrintable(component.errorString()));
        co_return QVariant();
    }
    QObject* key = popup.data();
    SignalRelay closed;
    // This is a string-based connection because `closed` belongs to the popup's QML type and is
    // known only by name.
    connect(key, SIGNAL(closed()), &closed, SIGNAL(fired()));
    QMetaObject::invokeMethod(popup, "open");
    QPointer<Navigator> self(this);
    co_await qCoro(&closed, &SignalRelay::fired);
    // The popup is freed only after it has closed. The guard covers a popup that is already gone.
    if (popup)
        popup->deleteLater();
    if (!self)
        co_return QVariant();
    // Only the address is used as the key here, so this lookup still works after the popup has
    // been deleted.
    co_return m_results.take(key);
}

void Navigator::closeSheet(QObject* sheet, const QVariant& result)
{
    if (!sheet)
        return;
    // The result is stored before close, so it is already there whenever `closed` resumes the
    // waiting openSheet.
    m_results.insert(sheet, result);
    QMetaObject::invokeMethod(sheet, "close");
}

void Navigator::showMessage(const QString& text)
{
    // An empty action and no callback make a plain message.
    showMessage(text, QString(), {});
}

void Navigator::showMessage(const QString& text, const QString& action, std::function<void()> onAction)
{
    m_message = text;
    m_messageAction = action;
    m_onMessageAction = std::move(onAction);
    // The serial changes on every call, so repeating the same text still gives a new value.
    ++m_messageSerial;
    Q_EMIT messageChanged();
}

void Navigator::pressMessageAction()
{
    // The callback is taken out before dismissing, then run last. A callback that shows a new
    // message therefore keeps that message and its action.
    const auto onAction = std::exchange(m_onMessageAction, {});
    dismissMessage();
    if (onAction)
        onAction();
}

void Navigator::dismissMessage()
{
    // Drops any pending callback, so a later press runs nothing.
    m_onMessageAction = {};
    Q_EMIT messageClosed();
}
