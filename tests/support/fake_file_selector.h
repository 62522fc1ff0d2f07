#pragma once

#include <lumbrel_plugins/file_selector.h>
#include <lumbrel_plugins/plugin_lookup.h>

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>

// The file selector of tests: answers each request, a turn of the event loop
// later, with the next scripted choice (none: the member cancelled), and
// records what it was asked.
class FakeFileSelector : public QObject, public FileSelectorInterface {
    Q_OBJECT
    Q_INTERFACES(FileSelectorInterface)

public:
    struct Answer {
        QStringList paths;
        QString error;
    };
    QList<Answer> answers;
    QList<FileSelectorRequest> requests;

    void openFiles(const FileSelectorRequest& request, Done done) override
    {
        requests.append(request);
        const Answer answer = answers.isEmpty() ? Answer{} : answers.takeFirst();
        QTimer::singleShot(0, this, [done = std::move(done), answer] { done(answer.paths, answer.error); });
    }
    void publishOn(QQmlEngine* engine)
    {
        engine->setProperty(lumbrel::plugins::publishedPropertyName(pluginName).constData(),
                            QVariant::fromValue<QObject*>(this));
    }
};
