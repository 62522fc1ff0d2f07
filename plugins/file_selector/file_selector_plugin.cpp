/*
 * Implements FileSelectorInterface with a Qt Quick Dialogs FileDialog created from inline QML.
 * openFiles creates the dialog through a cached QQmlComponent, opens it, and keeps both the dialog
 * and the callback until the dialog's accepted or rejected signal arrives. finish then schedules
 * the dialog's deletion and runs the callback. Errors raised before a dialog exists are sent
 * through a zero-delay timer, so the callback still runs after openFiles returns.
 * FileSelectorPluginRegister creates a plug-in object and publishes it to the registrar.
 */
#include "file_selector_plugin.h"

#include "lumbrel_engine_plugin.h"
#include "lumbrel_plugins/file_selector.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QVariant>

namespace {

// QFileDialog would need Qt Widgets and a QApplication, while the engine runs
// a QGuiApplication. Qt Quick Dialogs' FileDialog needs neither: it uses the
// platform's own dialog where the platform theme offers one (GTK, the desktop
// portal, Windows) and otherwise Qt Quick's, drawn inside the application's
// window.
constexpr char dialogSource[] = "import QtQuick.Dialogs\nFileDialog {}\n";

class FileSelectorPlugin : public QObject, public FileSelectorInterface
{
    Q_OBJECT
    Q_INTERFACES(FileSelectorInterface)

public:
    explicit FileSelectorPlugin(LumbrelPluginRegistrarRef registrar)
        : m_registrar(registrar)
    {
    }

    void openFiles(const FileSelectorRequest& request, Done done) override
    {
        // A set m_dialog marks a selector as open; finish clears it.
        if (m_dialog) {
            answerLater(std::move(done), QStringLiteral("the file selector is already open"));
            return;
        }
        QQuickWindow* window = LumbrelPluginRegistrarGetWindow(m_registrar);
        if (!window) {
            answerLater(std::move(done), QStringLiteral("there is no window to show the file selector in"));
            return;
        }
        QString error;
        QObject* dialog = createDialog(window, request, &error);
        if (!dialog) {
            answerLater(std::move(done), error);
            return;
        }
        m_dialog = dialog;
        m_done = std::move(done);
        // String-based connections, since the dialog's type is known only at run time from QML.
        connect(dialog, SIGNAL(accepted()), this, SLOT(onAccepted()));
        connect(dialog, SIGNAL(rejected()), this, SLOT(onRejected()));
        QMetaObject::invokeMethod(dialog, "open");
    }

private slots:
    void onAccepted()
    {
        QStringList paths;
        // selectedFiles holds URLs; a non-local one is passed on as its URL text.
        const auto urls = m_dialog->property("selectedFiles").value<QList<QUrl>>();
        for (const QUrl& url : urls) {
            paths.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
        }
        finish(paths);
    }

    void onRejected() { finish({}); }

private:
    QObject* createDialog(QQuickWindow* window, const FileSelectorRequest& request, QString* error)
    {
        QQmlEngine* engine = LumbrelPluginRegistrarGetQmlEngine(m_registrar);
        // The component is made on first use and reused for each later dialog.
        if (!m_component) {
            // A local URL: under any other scheme the engine would resolve the
            // import remotely, and so asynchronously.
            m_component = new QQmlComponent(engine, this);
            m_component->setData(dialogSource, QUrl(QStringLiteral("qrc:/lumbrel/file_selector/FileSelectorDialog.qml")));
        }
        if (!m_component->isReady()) {
            *error = m_component->isError() ? m_component->errorString().trimmed()
                                            : QStringLiteral("the file selector is not ready");
            return nullptr;
        }
        QVariantMap properties{
            {QStringLiteral("parentWindow"), QVariant::fromValue<QWindow*>(window)},
            {QStringLiteral("title"), request.title},
            {QStringLiteral("fileMode"), request.multiple ? 1 : 0}, // FileDialog.OpenFiles : OpenFile
        };
        if (!request.nameFilters.isEmpty()) {
            properties.insert(QStringLiteral("nameFilters"), request.nameFilters);
        }
        QObject* dialog = m_component->createWithInitialProperties(properties);
        if (!dialog) {
            *error = QStringLiteral("the file selector could not be created: %1").arg(m_component->errorString().trimmed());
            return nullptr;
        }
        // Parenting to the plug-in ties the dialog's life to it; finish deletes it sooner.
        dialog->setParent(this);
        dialog->setObjectName(QStringLiteral("lumbrelFileSelectorDialog"));
        return dialog;
    }

    void finish(const QStringList& paths)
    {
        // The callback is moved out and both members are cleared before it runs, so a callback
        // that opens a new selector finds none open.
        Done done = std::move(m_done);
        m_done = nullptr;
        // deleteLater, because finish runs inside the dialog's own signal.
        m_dialog->deleteLater();
        m_dialog = nullptr;
        if (done) {
            done(paths, QString());
        }
    }

    void answerLater(Done done, const QString& error)
    {
        if (!done) {
            return;
        }
        // The zero delay keeps the promise that done runs after openFiles returns. With this as
        // context, the call is dropped if the plug-in is destroyed first.
        QTimer::singleShot(0, this, [done = std::move(done), error] { done({}, error); });
    }

    LumbrelPluginRegistrarRef m_registrar;
    QQmlComponent* m_component = nullptr;
    QPointer<QObject> m_dialog;
    Done m_done;
};

} // namespace

void FileSelectorPluginRegister(LumbrelPluginRegistrarRef registrar)
{
    LumbrelPluginRegistrarPublish(registrar, new FileSelectorPlugin(registrar));
}

#include "file_selector_plugin.moc"
